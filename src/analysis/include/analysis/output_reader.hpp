#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "analysis/batch_summary.hpp"

namespace marlune {

// Reads the yearly counts of every run back from a batch's output file: the run rows of runs
// 1..n, years 1..`years` each (the batch's horizon), then the mean rows, each of which must read
// exactly as the batch would have written it for those runs. Anything else is a RunError whose
// message names the file and the line ("out.txt line 7: ..."). Line ends may be CR LF or LF.
// A run that comes back after a year at 0 is refused unless `revivals`: only a batch with
// supplements can write one.
std::vector<YearCounts> ReadOutputFile(const std::string& path, int32_t years = MAX_YEARS,
                                       bool revivals = false);
std::vector<YearCounts> ParseOutputText(std::string_view text, const std::string& name,
                                        int32_t years = MAX_YEARS, bool revivals = false);

}  // namespace marlune
