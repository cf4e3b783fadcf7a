#pragma once

#include <array>
#include <cstdint>
#include <limits>
#include <optional>
#include <vector>

#include "analysis/habitat_use.hpp"
#include "analysis/patches.hpp"
#include "model/observer.hpp"
#include "model/proportion.hpp"

namespace marlune {

// The yearly counts of one run, years 1..n of the batch's horizon at indices 0..n-1.
using YearCounts = std::vector<int32_t>;

// The counts of a run, from the table of counts by year the batch keeps.
YearCounts CountsOf(const YearTable& POP_SIZE);

// Keeps the counts of every run of a batch and where its animals lived, for the summary at its
// end; front ends add their progress report in RunRecorded.
class BatchRecorder : public BatchObserver {
 public:
  void YearEnded(const YearView& view) override { habitat_.YearEnded(view); }
  void RunEnded(const RunCounts& counts) override {
    runs_.push_back(CountsOf(counts.POP_SIZE));
    RunRecorded(counts);
  }

  const std::vector<YearCounts>& runs() const { return runs_; }
  const HabitatUse& habitat_use() const { return habitat_.use(); }

 protected:
  virtual void RunRecorded(const RunCounts& counts) { (void)counts; }

 private:
  std::vector<YearCounts> runs_;
  HabitatUseRecorder habitat_;
};

// Statistics of the year in which an event happened, over the runs it happened in; NaN (and 0
// for the bounds) when it happened in none. For a fall below a threshold it is the first such
// year; for extinction the first year of the run's last fall to 0 (supplements may bring back a
// run that died out).
struct PassageTimes {
  int32_t runs = 0;
  double mean = 0, median = 0;
  int32_t min = 0, max = 0;
};

// The figures of one year over the runs of a batch. Standard deviations use the divisor n - 1
// and are NaN below two values; percentiles are R's type 7.
struct YearFigures {
  int32_t year = 0;
  double mean = 0, sd = 0;
  int32_t extant = 0;  // runs with a count above 0
  double extant_mean = 0, extant_sd = 0;
  std::array<double, 5> percentiles{};  // 5th, 25th, 50th, 75th, 95th
  Proportion extinct;                   // runs extinct by this year
  Proportion quasi;                     // runs that fell below the threshold by this year
};
inline constexpr std::array<double, 5> kPercentileLevels = {0.05, 0.25, 0.5, 0.75, 0.95};

// ln(N(t+1)/N(t)) over the year pairs of every run in which both counts are above 0.
struct GrowthRate {
  int64_t pairs = 0;
  double mean = 0, sd = 0, se = 0;
};

// The expected minimum abundance: each run's smallest count over years 1..horizon of the batch
// (the counts written to the output file; the start count before year 1 is not among them),
// their mean over the runs, its standard deviation and a normal 95 % interval, mean +- z·sd/√n
// with the z of the Wilson interval. The mean is NaN without runs, the rest below two runs.
struct MinimumAbundance {
  int32_t runs = 0;
  double mean = 0, sd = 0, lower = 0, upper = 0;
};

// How low the runs of a batch fell: for thresholds from 0 up to the largest count any run had,
// the runs whose count fell below each (the comparison of --quasi: a count under the threshold)
// in some year up to a chosen year, with Wilson intervals. One curve per chosen year; the last
// curve is the horizon's. Computed from the counts alone, like the batch's summary, so a batch
// and the summary of its output file give the same curves.
struct RiskCurve {
  // The thresholds, rising (RiskThresholds): every whole number from 0 to kRiskEveryUpTo, then
  // kRiskSteps even steps up to the largest count, the last; none above the largest count.
  std::vector<int32_t> thresholds;
  int32_t largest_count = 0;  // over all runs and years of the horizon
  struct Curve {
    int32_t year = 0;
    std::vector<Proportion> below;  // one per threshold
  };
  std::vector<Curve> curves;  // chosen years rising, the horizon last
};
inline constexpr int32_t kRiskEveryUpTo = 100;
inline constexpr int32_t kRiskSteps = 100;

// The thresholds of a curve whose largest count is `largest`: 0..largest when it is at most
// kRiskEveryUpTo, else 0..kRiskEveryUpTo and kRiskEveryUpTo + floor((largest - kRiskEveryUpTo)
// * i / kRiskSteps) for i = 1..kRiskSteps, each once.
std::vector<int32_t> RiskThresholds(int32_t largest);

// The curves of runs of `years` years each for the chosen years (each 1..years; repeats and
// order do not matter) and the horizon. Throws RunError for a year outside 1..years.
RiskCurve RiskOf(const std::vector<YearCounts>& runs, const std::vector<int32_t>& chosen,
                 int32_t years);

// What a viability study reports of a batch. Every figure is a double computed in a fixed
// order from the counts alone, so the same counts give the same summary in every build,
// whether they were taken during the batch or read back from its output file. Where the
// animals lived is known only to whoever watched the batch run; it sets `habitat`.
struct BatchSummary {
  int32_t runs = 0;
  int32_t quasi_threshold = 0;  // 0: quasi-extinction is not assessed
  Proportion extinction;        // runs extinct at the last year
  PassageTimes extinction_time;
  Proportion quasi;  // runs with a count below the threshold in some year
  PassageTimes quasi_time;
  GrowthRate growth;
  std::vector<YearFigures> years;     // one entry per year of the horizon, year 1 first
  std::optional<HabitatUse> habitat;  // empty for an output file read back
  MinimumAbundance minimum;
  RiskCurve risk;
  // Where the animals persisted, for a batch asked for it (PatchRecorder).
  std::optional<PatchFigures> patches;

  const YearFigures& final_year() const { return years.back(); }
};

// The summary of runs of `years` years each (1 or more), with risk curves for the horizon and
// the years of `risk_years` (see RiskOf). Throws RunError for a negative threshold.
BatchSummary Summarize(const std::vector<YearCounts>& runs, int32_t quasi_threshold,
                       int32_t years = MAX_YEARS, const std::vector<int32_t>& risk_years = {});

// The mean, the variance (divisor n - 1) and the standard deviation of values, in two passes in
// their given order, so that every build gives the same bits: the mean NaN without values, the
// others NaN below two values.
struct SampleMoments {
  double mean = std::numeric_limits<double>::quiet_NaN();
  double variance = std::numeric_limits<double>::quiet_NaN();
  double sd = std::numeric_limits<double>::quiet_NaN();
};
SampleMoments MomentsOf(const std::vector<double>& values);

// R's quantile type 7 of ascending values: 1 + (n-1)q splits into an integer part j and a
// fraction h, and the result is (1-h)x[j] + h x[j+1]. NaN for no values.
double Percentile(const std::vector<double>& sorted, double q);

}  // namespace marlune
