#pragma once

#include "model/batch.hpp"
#include "ui/display.hpp"

namespace marlune {

// Shows a batch on the window's charts and memo: turns the batch's events into the display's
// drawing operations and message points. It draws the rate curves as they are evaluated; each
// run clears the current run's line and adds a point a year, raising the stored upper bound
// (and handling messages) when the run's largest count passes it; at the end of a run it draws
// the run anew, then the averages, then the extinction probability in the memo.
//
// The output file, when there is one, is written between the memo and the run's last message
// point, so the adapter carries it: every event reaches it at its place in that order.
class DisplayAdapter : public BatchObserver {
 public:
  explicit DisplayAdapter(Display& display, BatchObserver* output = nullptr)
      : display_(display), output_(output) {}

  void RateCurvesEvaluated(const RateCurveSet& curves) override;
  void BatchStarted(const Batch& batch) override;
  void RunStarted(int32_t run) override;
  void YearEnded(const YearView& view) override;
  void RunEnded(const RunCounts& counts) override;
  void BatchEnded(const Batch& batch) override;

 private:
  Display& display_;
  BatchObserver* output_;
};

// Clears the six rate series and fills each with its points, at densities 1, 2, ...
void DrawRateCurves(Display& display, const RateCurveSet& curves);

}  // namespace marlune
