#pragma once

#include <cstdint>
#include <limits>
#include <vector>

#include "analysis/batch_summary.hpp"

namespace marlune {

// The difference B - A of one figure between two batches, with a 95 % interval that uses the
// pairing of their runs (run i of A with run i of B) and one that treats the batches as
// independent samples. An interval a figure cannot have (too few runs; no pairing) is NaN.
struct Difference {
  double a = 0, b = 0;    // the figure of each batch
  double difference = 0;  // b - a
  double paired_lower = std::numeric_limits<double>::quiet_NaN();
  double paired_upper = std::numeric_limits<double>::quiet_NaN();
  double unpaired_lower = std::numeric_limits<double>::quiet_NaN();
  double unpaired_upper = std::numeric_limits<double>::quiet_NaN();
};

// What is compared of every run: whether it is extinct at the horizon (its last count is 0, as
// in the batch summary), its smallest count over the horizon and its last count. Every run has
// a count for each year of a horizon of 1 year or more.
struct RunFigures {
  std::vector<int32_t> extinct;  // 1 or 0
  std::vector<double> minimum;
  std::vector<double> final;
};
RunFigures FiguresOf(const std::vector<YearCounts>& runs);

// The three differences of two batches: extinction probability, expected minimum abundance
// (the mean over the runs of each run's smallest count) and mean final size. With `paired`,
// the batches must have the same number of runs; run i of one is matched with run i of the
// other.
struct Differences {
  Difference extinction, minimum, final;
};
Differences Compare(const RunFigures& a, const RunFigures& b, bool paired);

// An estimate with its 95 % interval; NaN bounds where there is none.
struct Interval {
  double estimate = 0;
  double lower = std::numeric_limits<double>::quiet_NaN();
  double upper = std::numeric_limits<double>::quiet_NaN();
};

// The intervals behind Compare, at 95 %.
//
// Difference p1 - p2 of two proportions of the same n pairs, by Newcombe's score method for
// paired proportions (his method 10): `both` pairs have the event in both members, `first_only`
// in the first only, `second_only` in the second only, `neither` in none. With the Wilson
// intervals (l1, u1) of p1 and (l2, u2) of p2 and phi the correlation of the 2x2 table (0 when a
// margin is empty), the bounds are
//   p1 - p2 - sqrt((p1 - l1)^2 - 2 phi (p1 - l1)(u2 - p2) + (u2 - p2)^2)
//   p1 - p2 + sqrt((u1 - p1)^2 - 2 phi (u1 - p1)(p2 - l2) + (p2 - l2)^2).
Interval PairedProportionDifference(int32_t both, int32_t first_only, int32_t second_only,
                                    int32_t neither);
// Difference k1/n1 - k2/n2 of two independent proportions by Newcombe's hybrid score method
// (method 10 for independent samples): the paired bounds with phi = 0.
Interval ProportionDifference(int32_t k1, int32_t n1, int32_t k2, int32_t n2);
// Mean of the differences d_i = x1_i - x2_i with the t interval of n - 1 degrees of freedom.
Interval PairedMeanDifference(const std::vector<double>& x1, const std::vector<double>& x2);
// Mean of x1 less mean of x2 with Welch's interval (the Welch-Satterthwaite degrees of freedom).
Interval MeanDifference(const std::vector<double>& x1, const std::vector<double>& x2);

// The 0.975 quantile of Student's t distribution with `df` degrees of freedom (df > 0, not
// necessarily whole); the normal quantile for infinite df.
double TQuantile975(double df);

}  // namespace marlune
