/*
 * Turns a batch's events into drawing operations and hands each event on to the output observer,
 * when there is one. Years add points to the current run's line; the end of the run clears that
 * line and draws it again from the run's counts. Averages use sums over the runs so far, so they
 * are drawn only there.
 */
#include "ui/display_adapter.hpp"

#include "model/output_file.hpp"

namespace marlune {

void DrawRateCurves(Display& display, const RateCurveSet& curves) {
  static constexpr Series kSeries[6] = {Series::Chart2LineSeries1, Series::Chart2LineSeries2,
                                        Series::Chart2LineSeries3, Series::Chart2LineSeries4,
                                        Series::Chart2LineSeries5, Series::Chart2LineSeries6};
  for (Series s : kSeries) display.ClearSeries(s);
  // Element n of a curve belongs to density n + 1, and curve i goes to kSeries[i], so the set may
  // hold at most six curves.
  for (size_t i = 0; i < curves.size(); ++i) {
    for (size_t n = 0; n < curves[i].size(); ++n) {
      display.AppendPoint(kSeries[i], static_cast<double>(n + 1), curves[i][n]);
    }
  }
}

void DisplayAdapter::RateCurvesEvaluated(const RateCurveSet& curves) {
  DrawRateCurves(display_, curves);
  if (output_ != nullptr) output_->RateCurvesEvaluated(curves);
}

void DisplayAdapter::BatchStarted(const Batch& batch) {
  if (output_ != nullptr) output_->BatchStarted(batch);
}

void DisplayAdapter::RunStarted(int32_t run) {
  // Each run draws its own trajectory from year 1, not after the previous run's points.
  display_.ClearSeries(Series::Chart1LineSeries1);
  if (output_ != nullptr) output_->RunStarted(run);
}

void DisplayAdapter::YearEnded(const YearView& view) {
  // With a bound of 120, a largest count of 135 raises it and handles messages once; later counts
  // up to 135 do neither. The messages are handled before this year's point is added.
  if (view.MAX_POP_SIZE > display_.UpperBound()) {
    display_.SetUpperBound(view.MAX_POP_SIZE);
    display_.ProcessMessages();
  }
  display_.AppendPoint(Series::Chart1LineSeries1, view.year, view.count);
  display_.YearEnded(view);
  if (output_ != nullptr) output_->YearEnded(view);
}

void DisplayAdapter::RunEnded(const RunCounts& counts) {
  display_.ClearSeries(Series::Chart1LineSeries1);
  display_.ClearSeries(Series::Chart1LineSeries2);
  for (int32_t year = 1; year <= counts.years(); ++year) {
    display_.AppendPoint(Series::Chart1LineSeries1, year, counts.POP_SIZE[year]);
  }
  display_.ProcessMessages();
  // After a first run, or when all runs of the batch died out, the average's line stays cleared.
  if (counts.run > 1 && counts.runs > 1 && counts.N_EXTINT != counts.runs) {
    for (int32_t year = 1; year <= counts.years(); ++year) {
      // Before the last run every run so far may have died out by this year: no average.
      if (counts.N_SIM_NO_EXT[year] == 0) continue;
      // Divides by the runs counted for that year, not by all runs: a sum of 90 over 3 of 5 runs
      // gives 30.
      const Extended average = Extended(counts.SUM_POP_SIZE[year]) / counts.N_SIM_NO_EXT[year];
      display_.AppendPoint(Series::Chart1LineSeries2, year, static_cast<double>(average));
    }
  }
  display_.RunEnded(counts);
  display_.SetMemoText(FormatProbability(counts.N_EXTINT, counts.run));
  if (output_ != nullptr) output_->RunEnded(counts);
  display_.ProcessMessages();
}

void DisplayAdapter::BatchEnded(const Batch& batch) {
  if (output_ != nullptr) output_->BatchEnded(batch);
}

}  // namespace marlune
