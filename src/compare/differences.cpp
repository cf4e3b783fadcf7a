/*
 * Reduces the runs of two batches to one extinction flag, one smallest count and one last count
 * per run, then compares the batches as B minus A with 95 % intervals. FiguresOf does the
 * reduction, and Compare takes two such results. Compare fills in the estimates and the unpaired
 * bounds on every call, and adds the paired bounds only on request. Proportions end in
 * ScoreDifference, which combines two Wilson intervals, and means end in TInterval, which needs a
 * standard error and degrees of freedom.
 */
#include "compare/differences.hpp"

#include <algorithm>
#include <cmath>

#include "model/distributions.hpp"
#include "model/error.hpp"
#include "model/proportion.hpp"

namespace marlune {

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// sqrt of a sum of squares less a cross term; rounding can take a sum that is 0 in exact
// arithmetic (phi = 1, equal arms) a hair below it.
double Root(double x, double y, double phi) {
  return std::sqrt(std::max(0.0, x * x - 2 * phi * x * y + y * y));
}

// Newcombe's bounds of p1 - p2 from the Wilson intervals of the two proportions.
Interval ScoreDifference(const Proportion& one, const Proportion& two, double phi) {
  // The bounds start as NaN, so an early return with an empty sample reports no interval.
  Interval d;
  d.estimate = one.p - two.p;
  if (one.n <= 0 || two.n <= 0) return d;
  // The difference is smallest when p1 is low and p2 high, so the lower bound joins the lower arm
  // of one with the upper arm of two; the upper bound mirrors this. The clamps keep both within -1
  // to 1, the range a difference of proportions can have.
  d.lower = std::max(-1.0, d.estimate - Root(one.p - one.lower, two.upper - two.p, phi));
  d.upper = std::min(1.0, d.estimate + Root(one.upper - one.p, two.p - two.lower, phi));
  return d;
}

// estimate ± t(df) se; a standard error of 0 (every value alike) gives the point itself.
Interval TInterval(double estimate, double se, double df) {
  Interval d;
  d.estimate = estimate;
  if (std::isnan(se)) return d;
  // Testing se first matters: when both samples are constant, the Welch degrees of freedom are 0 /
  // 0, and this branch never passes that NaN to the quantile.
  const double half = se == 0 ? 0.0 : TQuantile975(df) * se;
  d.lower = estimate - half;
  d.upper = estimate + half;
  return d;
}

}  // namespace

double TQuantile975(double df) {
  if (std::isinf(df)) return kWilsonZ;
  // P(|T| > t) = I_x(df/2, 1/2) with x = df / (df + t^2): x is the beta quantile of 0.05.
  const double x = distributions::BetaQuantile(df / 2, 0.5, 0.05);
  // Solves x = df / (df + t^2) for t. The two-sided tail of 0.05 leaves 0.025 above t, hence the
  // 0.975 quantile. For df = 1, x is about 0.00616 and t about 12.706.
  return std::sqrt(df * (1 - x) / x);
}

// Entry i of all three vectors belongs to run i, which the pairing in Compare relies on. Each run
// needs at least one count, since back() and the dereferenced minimum have no value to read in an
// empty one.
RunFigures FiguresOf(const std::vector<YearCounts>& runs) {
  RunFigures f;
  for (const YearCounts& counts : runs) {
    f.extinct.push_back(counts.back() == 0 ? 1 : 0);
    f.minimum.push_back(*std::min_element(counts.begin(), counts.end()));
    f.final.push_back(counts.back());
  }
  return f;
}

Interval PairedProportionDifference(int32_t both, int32_t first_only, int32_t second_only,
                                    int32_t neither) {
  const int32_t n = both + first_only + second_only + neither;
  const Proportion one = WilsonProportion(both + first_only, n);
  const Proportion two = WilsonProportion(both + second_only, n);
  // The correlation of the two members' events over the pairs.
  const double margins = static_cast<double>(both + first_only) * (second_only + neither) *
                         (both + second_only) * (first_only + neither);
  // An empty margin would make this 0 / 0, so phi is 0 there. With both = 3, first_only = 2,
  // second_only = 1 and neither = 4, margins is 5 * 5 * 4 * 6 = 600 and phi is (12 - 2) / 24.49,
  // about 0.41. The casts make the products double, so large counts do not overflow int32_t.
  const double phi =
      margins == 0
          ? 0.0
          : (static_cast<double>(both) * neither - static_cast<double>(first_only) * second_only) /
                std::sqrt(margins);
  return ScoreDifference(one, two, phi);
}

Interval ProportionDifference(int32_t k1, int32_t n1, int32_t k2, int32_t n2) {
  return ScoreDifference(WilsonProportion(k1, n1), WilsonProportion(k2, n2), 0);
}

// Reduces the pairs to one sample of differences. x2 is indexed by the length of x1, so it must be
// at least as long.
Interval PairedMeanDifference(const std::vector<double>& x1, const std::vector<double>& x2) {
  std::vector<double> d(x1.size());
  for (size_t i = 0; i < d.size(); ++i) d[i] = x1[i] - x2[i];
  const SampleMoments m = MomentsOf(d);
  const double n = static_cast<double>(d.size());
  Interval i = TInterval(m.mean, std::sqrt(m.variance / n), n - 1);
  // Without pairs there is no mean, so the estimate becomes NaN whatever the moments of an empty
  // sample are.
  if (d.empty()) i.estimate = kNaN;
  return i;
}

Interval MeanDifference(const std::vector<double>& x1, const std::vector<double>& x2) {
  const SampleMoments m1 = MomentsOf(x1), m2 = MomentsOf(x2);
  const double n1 = static_cast<double>(x1.size()), n2 = static_cast<double>(x2.size());
  const double v1 = m1.variance / n1, v2 = m2.variance / n2;
  // Two samples of 10 with v1 = v2 = 1 give 4 / (1/9 + 1/9) = 18, the pooled n1 + n2 - 2; unequal
  // variances give fewer.
  const double df = (v1 + v2) * (v1 + v2) / (v1 * v1 / (n1 - 1) + v2 * v2 / (n2 - 1));
  return TInterval(m1.mean - m2.mean, std::sqrt(v1 + v2), df);
}

Differences Compare(const RunFigures& a, const RunFigures& b, bool paired) {
  const auto n_a = static_cast<int32_t>(a.extinct.size());
  const auto n_b = static_cast<int32_t>(b.extinct.size());
  // Checked before any work, because the paired steps below index b by the run numbers of a.
  if (paired && n_a != n_b) {
    throw RunError("paired runs: " + std::to_string(n_a) + " and " + std::to_string(n_b));
  }
  Differences d;
  const auto fill = [](Difference& to, const Interval& unpaired, double value_a, double value_b) {
    to.a = value_a;
    to.b = value_b;
    to.difference = unpaired.estimate;
    to.unpaired_lower = unpaired.lower;
    to.unpaired_upper = unpaired.upper;
  };
  int32_t k_a = 0, k_b = 0;
  for (const int32_t e : a.extinct) k_a += e;
  for (const int32_t e : b.extinct) k_b += e;
  const Proportion p_a = WilsonProportion(k_a, n_a), p_b = WilsonProportion(k_b, n_b);
  // B goes first in these calls because the helpers return first minus second, while fill still
  // takes the values in the order a, b.
  fill(d.extinction, ProportionDifference(k_b, n_b, k_a, n_a), p_a.p, p_b.p);
  fill(d.minimum, MeanDifference(b.minimum, a.minimum), MomentsOf(a.minimum).mean,
       MomentsOf(b.minimum).mean);
  fill(d.final, MeanDifference(b.final, a.final), MomentsOf(a.final).mean, MomentsOf(b.final).mean);
  if (!paired) return d;

  int32_t both = 0, b_only = 0, a_only = 0, neither = 0;
  for (int32_t i = 0; i < n_a; ++i) {
    const auto r = static_cast<size_t>(i);
    // The bitwise operations count correctly only because every flag is exactly 0 or 1. Each run
    // adds 1 to exactly one of the four counters, so they sum to n_a.
    both += a.extinct[r] & b.extinct[r];
    b_only += b.extinct[r] & (1 - a.extinct[r]);
    a_only += a.extinct[r] & (1 - b.extinct[r]);
    neither += (1 - a.extinct[r]) & (1 - b.extinct[r]);
  }
  // Only the bounds are copied; the estimate stays the one fill stored.
  const auto set = [](Difference& to, const Interval& interval) {
    to.paired_lower = interval.lower;
    to.paired_upper = interval.upper;
  };
  set(d.extinction, PairedProportionDifference(both, b_only, a_only, neither));
  set(d.minimum, PairedMeanDifference(b.minimum, a.minimum));
  set(d.final, PairedMeanDifference(b.final, a.final));
  return d;
}

}  // namespace marlune
