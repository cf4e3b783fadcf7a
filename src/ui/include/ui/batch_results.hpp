#pragma once

#include <QString>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "analysis/batch_summary.hpp"
#include "analysis/report.hpp"
#include "model/parameters.hpp"

namespace marlune {

// A batch the window ran before another: what it was given and how it ended. The model keeps
// its grids from one batch to the next, so a batch after the first repeats only after the same
// batches before it.
struct EarlierBatch {
  std::optional<uint32_t> seed;  // none when it failed before drawing one
  ParameterTexts texts;
  std::string error;  // the located message it ended with; empty when it ran to its end
};

// What the window keeps of the last batch that ran to its end: the summary of its runs and
// what repeats it: its origin and, from the second batch since the window opened, its number
// and the batches before it.
struct BatchResults {
  BatchSummary summary;
  BatchOrigin origin;
  int32_t number = 1;
  std::vector<EarlierBatch> before;
};

// A few lines for the window: the extinction probability with its 95 % interval and the mean
// time to extinction.
QString SummaryText(const BatchSummary& summary);

// The report "Save results" writes: for the first batch since the window opened the command
// line's byte for byte, for a later one the same with "window_batch" after the seed, which
// tells its number, how to repeat it and the batches before it.
std::string ResultsReportText(const BatchResults& results);

// The files "Save results" writes: the report as JSON at `report_path`, and the per-year
// figures as CSV beside it, under the same name with ".csv" for ".json". Throws RunError when a
// file cannot be written.
QString TablePathFor(const QString& report_path);
void SaveResults(const BatchResults& results, const QString& report_path);

}  // namespace marlune
