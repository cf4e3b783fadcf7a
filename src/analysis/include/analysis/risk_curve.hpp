#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "analysis/batch_summary.hpp"

namespace marlune {

// The files of a batch's risk curves (BatchSummary::risk).

// The risk table of summary.risk: "threshold,year,runs_below,probability,ci95_lower,ci95_upper",
// the rows of each curve (year by year, thresholds rising) and, with a quasi-extinction threshold,
// the runs below it by every year of the horizon (the distribution of the time to quasi-extinction)
// among them: rows in order of year, then threshold, none twice.
std::string RiskCsv(const BatchSummary& summary);
inline constexpr const char* kRiskCsvHeader =
    "threshold,year,runs_below,probability,ci95_lower,ci95_upper\n";

// The risk curves drawn as an SVG picture: the share of runs below each threshold, one line per
// curve with its 95 % interval as a band, axis titles and a caption naming the runs and the
// seed (`seed_text` empty for a batch read back from its output file). Same curves, same bytes.
std::string RiskSvg(const RiskCurve& risk, int32_t runs, const std::string& seed_text);

// Reads a list of years for the risk curves, "10,50": whole numbers of 1 or more separated by
// commas, into `years`. False when the text is not such a list; an empty text is an empty list.
bool ParseRiskYears(const std::string& text, std::vector<int32_t>& years);

}  // namespace marlune
