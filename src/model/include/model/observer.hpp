#pragma once

#include <cstdint>
#include <vector>

#include "landscape.hpp"
#include "parameters.hpp"
#include "population.hpp"

namespace marlune {

class Batch;

// Counts by year, indexed 1..YEARS of the batch's parameters (index 0 unused).
using YearTable = std::vector<int32_t>;

// The landscape and the population as a year of a run left them, with where the batch stands.
// Valid only during the call that hands it out.
struct YearView {
  const Landscape& landscape;
  const Population& population;
  int32_t run;                // 1..runs
  int32_t runs;               // N_SIM; with a target width MAX_SIM, the most the batch makes
  int32_t year;               // 1..years
  int32_t count;              // the population's size at the end of the year
  int32_t MAX_POP_SIZE;       // the largest count of the run so far, this year's included
  int32_t years = MAX_YEARS;  // the years a run lasts
  // The year's environment and management; nullptr for a batch without events.
  const YearEvents* events = nullptr;
};

// A run just ended: its counts and the batch's statistics so far. Valid only during the call.
struct RunCounts {
  int32_t run;                    // 1..runs
  int32_t runs;                   // N_SIM; with a target width MAX_SIM, the most the batch makes
  const YearTable& POP_SIZE;      // this run's counts
  const YearTable& SUM_POP_SIZE;  // the counts summed over the runs so far
  const YearTable& N_SIM_NO_EXT;  // the runs so far not extinct by each year
  int32_t N_EXTINT;               // the runs so far extinct at their end
  // Whether the batch ends with this run. A batch with a target width knows it only once the
  // run has ended, and may end before `runs`.
  bool is_last = false;
  bool last() const { return is_last; }
  // The years a run lasts: the tables hold years 1..years().
  int32_t years() const { return static_cast<int32_t>(POP_SIZE.size()) - 1; }
};

// Something that follows a batch: a front end's display, a file of results, a recorder. A batch
// calls its observers in the order they were attached, at each event. The events are defined
// so that an observer need not know the others: the rate curves of the parameters are
// evaluated, the batch is about to start, the batch starts, a run starts, a year of it ends, the
// run ends, and the batch ends. An exception an observer throws stops the batch, as an error of
// the model does.
class BatchObserver {
 public:
  virtual ~BatchObserver() = default;
  // The rate curves, evaluated before the batch. When an evaluation failed, the curves hold the
  // points before it, and the batch then stops with that error.
  virtual void RateCurvesEvaluated(const RateCurveSet& curves) { (void)curves; }
  // The batch has its parameters and map and has checked them, and no observer has yet been
  // told that it starts: an observer that refuses the batch throws here, before any is (and so
  // before an output file is begun).
  virtual void BatchStarting(const Batch& batch) { (void)batch; }
  virtual void BatchStarted(const Batch& batch) { (void)batch; }
  virtual void RunStarted(int32_t run) { (void)run; }
  virtual void YearEnded(const YearView& view) { (void)view; }
  virtual void RunEnded(const RunCounts& counts) { (void)counts; }
  virtual void BatchEnded(const Batch& batch) { (void)batch; }
};

}  // namespace marlune
