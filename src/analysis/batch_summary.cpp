/*
 * Condenses a batch of simulated runs, each a list of yearly counts, into one set of statistics.
 * Summarize first checks that the runs are of equal length, then finds each run's extinction and
 * quasi-extinction year. Those years feed both the passage times and the yearly pass, which counts
 * how many runs have passed by each year. Growth rates and lowest counts are then pooled over the
 * runs. The small helpers hold no state, and years are numbered from 1 throughout, so that 0 can
 * mean "did not happen".
 */
#include "analysis/batch_summary.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>

#include "model/extended.hpp"

namespace marlune {

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Takes its own copy of the years because it sorts them, which both the median and the two ends
// need. With no passages the mean and median are NaN rather than a year that could be mistaken for
// a result.
PassageTimes PassageOf(std::vector<double> years) {
  PassageTimes t;
  t.runs = static_cast<int32_t>(years.size());
  if (years.empty()) {
    t.mean = t.median = kNaN;
    return t;
  }
  t.mean = MomentsOf(years).mean;
  std::sort(years.begin(), years.end());
  t.median = Percentile(years, 0.5);
  t.min = static_cast<int32_t>(years.front());
  t.max = static_cast<int32_t>(years.back());
  return t;
}

// The first year (1-based) in which the predicate holds, or 0.
template <typename Predicate>
int32_t FirstYear(const YearCounts& counts, Predicate holds) {
  for (size_t i = 0; i < counts.size(); ++i) {
    if (holds(counts[i])) return static_cast<int32_t>(i) + 1;
  }
  return 0;
}

// The last year (1-based) in which the predicate holds, or 0.
template <typename Predicate>
int32_t LastYear(const YearCounts& counts, Predicate holds) {
  for (size_t i = counts.size(); i > 0; --i) {
    if (holds(counts[i - 1])) return static_cast<int32_t>(i);
  }
  return 0;
}

}  // namespace

// The variance divides by n - 1, so a single value gives a mean but leaves variance and sd at
// their defaults: 2, 4 and 6 have mean 4, squares 8 and variance 8 / 2 = 4.
SampleMoments MomentsOf(const std::vector<double>& values) {
  SampleMoments m;
  if (values.empty()) return m;
  double sum = 0;
  for (const double v : values) sum += v;
  m.mean = sum / static_cast<double>(values.size());
  if (values.size() < 2) return m;
  double squares = 0;
  for (const double v : values) squares += (v - m.mean) * (v - m.mean);
  m.variance = squares / static_cast<double>(values.size() - 1);
  m.sd = std::sqrt(m.variance);
  return m;
}

// Drops the table's first element, so that index 0 of the result is year 1. The table must hold at
// least that one element.
YearCounts CountsOf(const YearTable& POP_SIZE) {
  return YearCounts(POP_SIZE.begin() + 1, POP_SIZE.end());
}

// Interpolates between neighbours at the 1-based position 1 + (n - 1)q; the values must already be
// in ascending order. For 1, 3, 8, 9 and q = 0.5 the position is 2.5, so h = 0.5, j = 1 and the
// result is 0.5 * 3 + 0.5 * 8 = 5.5. Equal neighbours are returned as they are, so that the
// weighted sum cannot add a rounding error.
double Percentile(const std::vector<double>& sorted, double q) {
  if (sorted.empty()) return kNaN;
  const double index = 1 + static_cast<double>(sorted.size() - 1) * q;
  const double lo = std::floor(index);
  const double h = index - lo;
  const auto j = static_cast<size_t>(lo) - 1;
  if (h == 0 || j + 1 >= sorted.size() || sorted[j + 1] == sorted[j]) return sorted[j];
  return (1 - h) * sorted[j] + h * sorted[j + 1];
}

BatchSummary Summarize(const std::vector<YearCounts>& runs, int32_t quasi_threshold, int32_t years,
                       const std::vector<int32_t>& risk_years) {
  if (quasi_threshold < 0) throw RunError("the quasi-extinction threshold must be 0 or more");
  // The loops below index every run up to `years` without a check of their own, so a run of
  // another length has to stop here.
  for (const YearCounts& counts : runs) {
    if (counts.size() != static_cast<size_t>(years)) {
      throw RunError("a run has " + std::to_string(counts.size()) + " yearly counts, not " +
                     std::to_string(years));
    }
  }
  BatchSummary s;
  s.runs = static_cast<int32_t>(runs.size());
  s.quasi_threshold = quasi_threshold;

  // First passage years, 0 for none.
  std::vector<int32_t> extinct_year(runs.size()), quasi_year(runs.size());
  // These hold the years of the runs that passed only, so their sizes are the numerators of the
  // proportions, while s.runs stays the denominator.
  std::vector<double> extinction_times, quasi_times;
  for (size_t r = 0; r < runs.size(); ++r) {
    if (runs[r].back() == 0) {
      // The year the run's last animals were lost: animals added to a run that had died out
      // (supplements) give it a later end than its first year at 0.
      extinct_year[r] = LastYear(runs[r], [](int32_t n) { return n > 0; }) + 1;
      extinction_times.push_back(extinct_year[r]);
    }
    // A threshold of 0 leaves every quasi_year at 0, since no count is below it. A run that drops
    // below the threshold counts from its first such year, even if it recovers.
    if (quasi_threshold > 0) {
      quasi_year[r] = FirstYear(runs[r], [&](int32_t n) { return n < quasi_threshold; });
      if (quasi_year[r] > 0) quasi_times.push_back(quasi_year[r]);
    }
  }
  s.extinction = WilsonProportion(static_cast<int32_t>(extinction_times.size()), s.runs);
  s.extinction_time = PassageOf(extinction_times);
  s.quasi = WilsonProportion(static_cast<int32_t>(quasi_times.size()), s.runs);
  s.quasi_time = PassageOf(quasi_times);

  std::vector<double> all, extant;
  all.reserve(runs.size());
  extant.reserve(runs.size());
  for (int32_t i = 0; i < years; ++i) {
    YearFigures y;
    y.year = i + 1;
    all.clear();
    extant.clear();
    int32_t extinct = 0, quasi = 0;
    for (size_t r = 0; r < runs.size(); ++r) {
      const int32_t n = runs[r][i];
      all.push_back(n);
      if (n > 0) extant.push_back(n);
      // For counts 5, 0, 3, 0 the extinction year is 4, so in year 2 this run is neither extant
      // nor extinct; the two figures need not add up to the number of runs.
      if (extinct_year[r] != 0 && extinct_year[r] <= y.year) ++extinct;
      if (quasi_year[r] != 0 && quasi_year[r] <= y.year) ++quasi;
    }
    const SampleMoments m_all = MomentsOf(all), m_extant = MomentsOf(extant);
    y.mean = m_all.mean;
    y.sd = m_all.sd;
    y.extant = static_cast<int32_t>(extant.size());
    y.extant_mean = m_extant.mean;
    y.extant_sd = m_extant.sd;
    // Percentile needs ascending order. `all` is refilled from the runs each year, so sorting it
    // here disturbs nothing later.
    std::sort(all.begin(), all.end());
    for (size_t p = 0; p < kPercentileLevels.size(); ++p) {
      y.percentiles[p] = Percentile(all, kPercentileLevels[p]);
    }
    y.extinct = WilsonProportion(extinct, s.runs);
    y.quasi = WilsonProportion(quasi, s.runs);
    s.years.push_back(y);
  }

  std::vector<double> rates;
  for (const YearCounts& counts : runs) {
    for (int32_t i = 0; i + 1 < years; ++i) {
      // A pair with a zero on either side has no finite log ratio and is skipped: 10, 12, 0, 4
      // gives one rate, the logarithm of 1.2.
      if (counts[i] > 0 && counts[i + 1] > 0) {
        // The quotient is an exactly rounded double everywhere; the logarithm comes from the
        // model's arithmetic, as the C library's differs in the last bit between platforms.
        const double ratio = static_cast<double>(counts[i + 1]) / counts[i];
        rates.push_back(static_cast<double>(Log(Extended(ratio))));
      }
    }
  }
  const SampleMoments m_rates = MomentsOf(rates);
  s.growth.pairs = static_cast<int64_t>(rates.size());
  s.growth.mean = m_rates.mean;
  s.growth.sd = m_rates.sd;
  s.growth.se = m_rates.sd / std::sqrt(static_cast<double>(rates.size()));

  std::vector<double> lowest;
  lowest.reserve(runs.size());
  for (const YearCounts& counts : runs) {
    lowest.push_back(counts.empty() ? kNaN : *std::min_element(counts.begin(), counts.end()));
  }
  const SampleMoments m_lowest = MomentsOf(lowest);
  s.minimum.runs = s.runs;
  s.minimum.mean = m_lowest.mean;
  s.minimum.sd = m_lowest.sd;
  // Half the width of a normal interval around the mean lowest count: kWilsonZ standard errors.
  // The lower end is not cut off at 0.
  const double half = kWilsonZ * m_lowest.sd / std::sqrt(static_cast<double>(lowest.size()));
  s.minimum.lower = m_lowest.mean - half;
  s.minimum.upper = m_lowest.mean + half;
  s.risk = RiskOf(runs, risk_years, years);
  return s;
}

}  // namespace marlune
