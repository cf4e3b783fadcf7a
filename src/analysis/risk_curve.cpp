/*
 * Turns the yearly counts of a batch's runs into the share of runs that fell below each threshold
 * by a given year, and writes those shares as CSV. RiskOf takes its thresholds from the largest
 * count through RiskThresholds, then builds one curve per year from each run's lowest count so
 * far. RiskCsv walks the curves beside the summary's years, so both must be in the same rising
 * order. ParseRiskYears reads a typed list of years and leaves sorting and duplicates to RiskOf.
 */
#include "analysis/risk_curve.hpp"

#include <algorithm>
#include <charconv>
#include <system_error>

#include "analysis/report.hpp"
#include "model/error.hpp"

namespace marlune {

std::vector<int32_t> RiskThresholds(int32_t largest) {
  std::vector<int32_t> thresholds;
  const int32_t every = std::min(largest, kRiskEveryUpTo);
  for (int32_t t = 0; t <= every; ++t) thresholds.push_back(t);
  if (largest <= kRiskEveryUpTo) return thresholds;
  // Whole-number arithmetic, so the steps are the same everywhere; a range shorter than the
  // steps repeats thresholds, which are kept once.
  const int64_t range = static_cast<int64_t>(largest) - kRiskEveryUpTo;
  // The last step gives exactly `largest`, so the list ends there. The 64-bit product keeps range
  // * i from overflowing.
  for (int64_t i = 1; i <= kRiskSteps; ++i) {
    const auto t = static_cast<int32_t>(kRiskEveryUpTo + range * i / kRiskSteps);
    if (t != thresholds.back()) thresholds.push_back(t);
  }
  return thresholds;
}

RiskCurve RiskOf(const std::vector<YearCounts>& runs, const std::vector<int32_t>& chosen,
                 int32_t years) {
  std::vector<int32_t> curve_years;
  for (const int32_t year : chosen) {
    if (year < 1 || year > years) {
      throw RunError("year " + std::to_string(year) + " lies outside the years 1.." +
                     std::to_string(years) + " of the runs");
    }
    curve_years.push_back(year);
  }
  // The last year has a curve even when none is chosen. With 50,10,50 chosen out of 100 years, the
  // curves are for 10, 50 and 100.
  curve_years.push_back(years);
  std::sort(curve_years.begin(), curve_years.end());
  curve_years.erase(std::unique(curve_years.begin(), curve_years.end()), curve_years.end());

  RiskCurve risk;
  for (const YearCounts& counts : runs) {
    for (const int32_t n : counts) risk.largest_count = std::max(risk.largest_count, n);
  }
  risk.thresholds = RiskThresholds(risk.largest_count);
  const auto n = static_cast<int32_t>(runs.size());
  // Each run's smallest count over years 1..year, kept from one curve's year to the next.
  std::vector<int32_t> lowest(runs.size(), INT32_MAX), sorted;
  int32_t done = 0;
  for (const int32_t year : curve_years) {
    for (size_t r = 0; r < runs.size(); ++r) {
      // Index i holds year i + 1, so going from year 10 to 50 reads indexes 10..49. This needs
      // rising years and runs of at least `years` counts.
      for (int32_t i = done; i < year; ++i) lowest[r] = std::min(lowest[r], runs[r][i]);
    }
    done = year;
    // A copy is sorted because `lowest` must stay in run order for the next year. For lowest
    // counts 0,3,3,8 one run lies below 3 and three lie below 4.
    sorted = lowest;
    std::sort(sorted.begin(), sorted.end());
    RiskCurve::Curve curve;
    curve.year = year;
    for (const int32_t t : risk.thresholds) {
      // A run fell below t when its smallest count is under t.
      const auto below = std::lower_bound(sorted.begin(), sorted.end(), t) - sorted.begin();
      curve.below.push_back(WilsonProportion(static_cast<int32_t>(below), n));
    }
    risk.curves.push_back(std::move(curve));
  }
  return risk;
}

std::string RiskCsv(const BatchSummary& summary) {
  const RiskCurve& risk = summary.risk;
  const auto row = [](int32_t threshold, int32_t year, const Proportion& p) {
    return std::to_string(threshold) + ',' + std::to_string(year) + ',' + std::to_string(p.k) +
           ',' + CsvNumber(p.p) + ',' + CsvNumber(p.lower) + ',' + CsvNumber(p.upper) + '\n';
  };
  const int32_t quasi = summary.quasi_threshold;
  std::string text = kRiskCsvHeader;
  size_t next = 0;  // the next curve
  for (const YearFigures& y : summary.years) {
    const RiskCurve::Curve* curve = nullptr;
    // `next` moves on only at a match; a year without a curve gets at most the quasi row.
    if (next < risk.curves.size() && risk.curves[next].year == y.year) curve = &risk.curves[next++];
    bool quasi_written = quasi == 0;
    for (size_t i = 0; curve && i < risk.thresholds.size(); ++i) {
      const int32_t t = risk.thresholds[i];
      // The quasi row goes in by rising threshold: 110 falls between 100 and 120. When it equals a
      // threshold, the curve's own row serves.
      if (!quasi_written && quasi < t) {
        text += row(quasi, y.year, y.quasi);
        quasi_written = true;
      }
      if (t == quasi) quasi_written = true;
      text += row(t, y.year, curve->below[i]);
    }
    if (!quasi_written) text += row(quasi, y.year, y.quasi);
  }
  return text;
}

bool ParseRiskYears(const std::string& text, std::vector<int32_t>& years) {
  years.clear();
  if (text.empty()) return true;
  size_t begin = 0;
  while (true) {
    const size_t end = std::min(text.find(',', begin), text.size());
    int32_t year = 0;
    const char* first = text.data() + begin;
    const char* last = text.data() + end;
    const auto [ptr, ec] = std::from_chars(first, last, year);
    // Refuses empty pieces, spaces, trailing characters and numbers too large, so "10,50" passes
    // but "10," does not. After a refusal `years` still holds the pieces read before it.
    if (first == last || ec != std::errc() || ptr != last || year < 1) return false;
    years.push_back(year);
    if (end == text.size()) return true;
    begin = end + 1;
  }
}

}  // namespace marlune
