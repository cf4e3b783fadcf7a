#pragma once

#include <QString>

#include "analysis/batch_summary.hpp"
#include "analysis/report.hpp"

namespace marlune {

// What the window keeps of the last batch that ran to its end: the summary of its runs and
// what repeats it.
struct BatchResults {
  BatchSummary summary;
  BatchOrigin origin;
};

// A few lines for the window: the extinction probability with its 95 % interval and the mean
// time to extinction.
QString SummaryText(const BatchSummary& summary);

// The files "Save results" writes: the report as JSON at `report_path`, and the per-year
// figures as CSV beside it, under the same name with ".csv" for ".json". Throws RunError when a
// file cannot be written.
QString TablePathFor(const QString& report_path);
void SaveResults(const BatchResults& results, const QString& report_path);

}  // namespace marlune
