#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace marlune {

// The sensitivity indices of a finished design, computed from the responses of its rows alone:
// no simulator, no files. Each function takes the responses in the design's row order and
// returns its indices; an index that the responses cannot give (a variance of 0, fewer than
// two effects) is NaN.

// A value with its 95 % interval; the interval is NaN for an index without one.
struct IndexValue {
  double value = 0;
  double lower = 0;
  double upper = 0;
};

// Morris screening of one factor from its elementary effects: their mean, the mean of their
// absolute values and their standard deviation (divisor n - 1).
struct MorrisIndices {
  double mu = 0;
  double mu_star = 0;
  double sigma = 0;
  int64_t effects = 0;
};

// What a row of a Morris design did: step `step` (0 for the start) of trajectory `trajectory`,
// moving `factor` by `direction` (+1 or -1) steps of the grid.
struct MorrisRow {
  int64_t trajectory = 0;
  int64_t step = 0;
  std::string factor;
  int direction = 0;
};

// The statistics of a factor's elementary effects.
MorrisIndices MorrisStatistics(const std::vector<double>& effects);

// The Morris indices of every factor, in the order of `factors`. Each row after a start gives
// the elementary effect EE = direction * (y(row) - y(previous row)) / delta of the factor it
// moved, delta being the step in the unit scale of the factor's range; an effect with a NaN
// response on either side is left out.
std::vector<MorrisIndices> MorrisAnalysis(const std::vector<std::string>& factors,
                                          const std::vector<MorrisRow>& rows,
                                          const std::vector<double>& responses, double delta);

// First-order and total Sobol' indices of one factor.
struct SobolIndices {
  IndexValue s1;
  IndexValue st;
};

// The Sobol' indices from the responses of the Saltelli blocks: f(A), f(B) and, for each
// factor i, f(AB_i), all of N rows (N >= 2). With V the variance (divisor 2N - 1) of the 2N
// responses of A and B together and m their mean:
//   S1_i = sum_j((f(B)_j - m) (f(AB_i)_j - f(A)_j)) / sum_j((f(B)_j - m) (f(B)_j - f(A)_j)),
//   ST_i = mean_j((f(A)_j - f(AB_i)_j)^2) / (2 V) (Jansen's form).
// The intervals are percentile bootstrap intervals over `resamples` resamples of the N rows:
// one std::mt19937_64 seeded with `seed` gives, for each resample in turn, N row numbers
// below N in order (each a whole number drawn as the designs draw them: draws below
// 2^64 mod N are rejected, the remainder taken); a resample recomputes V and every index from
// the rows drawn, m among them. With the values of an index sorted, the interval runs from the one
// at position floor(0.025 B) to the one at ceil(0.975 B) - 1 (from 0). Rows with a NaN response
// must be left out before the call.
std::vector<SobolIndices> SobolAnalysis(const std::vector<double>& a, const std::vector<double>& b,
                                        const std::vector<std::vector<double>>& ab,
                                        int64_t resamples, uint64_t seed);

// The ranks 1..n of the values, tied values taking the mean of the ranks they span.
std::vector<double> AverageRanks(const std::vector<double>& values);

// The partial rank correlation coefficient of the response with each factor: every column
// and the response are replaced by their ranks; the ranks of the factor and of the response
// are each regressed (least squares, with an intercept) on the ranks of the other factors;
// the index is the correlation of the two residuals. `columns` holds one vector per factor,
// each as long as `responses`.
std::vector<double> PartialRankCorrelations(const std::vector<std::vector<double>>& columns,
                                            const std::vector<double>& responses);

}  // namespace marlune
