#include "sensitivity/estimators.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <numeric>
#include <random>

namespace marlune {

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// A whole number below `bound` (bound >= 1), every one equally likely.
uint64_t DrawIndex(std::mt19937_64& generator, uint64_t bound) {
  // 2^64 mod bound, computed without 2^64.
  const uint64_t reject = (0 - bound) % bound;
  uint64_t draw = generator();
  while (draw < reject) draw = generator();
  return draw % bound;
}

// The Sobol' indices of every factor from the rows `picks` (row numbers, repeats allowed).
// The responses of B are centred by the mean of the picked rows of A and B: the first-order
// product f(B) (f(AB_i) - f(A)) has expectation V_i whatever the mean, but a variance that
// grows with (mean / SD)^2, so that without the centring an offset alone swamps the index.
void SobolOnRows(const std::vector<double>& a, const std::vector<double>& b,
                 const std::vector<std::vector<double>>& ab, const std::vector<size_t>& picks,
                 std::vector<double>& s1, std::vector<double>& st) {
  const double n = static_cast<double>(picks.size());
  double sum = 0;
  for (size_t j : picks) sum += a[j] + b[j];
  const double mean = sum / (2 * n);
  double squares = 0;
  for (size_t j : picks) {
    squares += (a[j] - mean) * (a[j] - mean) + (b[j] - mean) * (b[j] - mean);
  }
  const double variance = squares / (2 * n - 1);
  // The first order's own scale: the same product with B in place of AB_i, an estimate of V
  // whose error goes with the numerator's. The ratio is 0 exactly for a factor the response
  // ignores (AB_i is then A row by row) and 1 exactly for a response that is the factor alone
  // (AB_i is then B).
  double scale = 0;
  for (size_t j : picks) scale += (b[j] - mean) * (b[j] - a[j]);
  for (size_t i = 0; i < ab.size(); ++i) {
    double first = 0;
    double total = 0;
    for (size_t j : picks) {
      first += (b[j] - mean) * (ab[i][j] - a[j]);
      total += (a[j] - ab[i][j]) * (a[j] - ab[i][j]);
    }
    // A response that never changes has no variance to share out.
    // (A resample of few rows may give the scale either sign; for a response that is the
    // factor, the numerator is the scale itself, and the index is still 1.)
    s1[i] = variance > 0 && scale != 0 ? first / scale : kNaN;
    st[i] = variance > 0 ? total / n / (2 * variance) : kNaN;
  }
}

// What is left of `v` after its least-squares fit on the orthonormal `basis`.
std::vector<double> Residual(std::vector<double> v, const std::vector<std::vector<double>>& basis) {
  for (const std::vector<double>& q : basis) {
    const double dot = std::inner_product(v.begin(), v.end(), q.begin(), 0.0);
    for (size_t j = 0; j < v.size(); ++j) v[j] -= dot * q[j];
  }
  return v;
}

}  // namespace

MorrisIndices MorrisStatistics(const std::vector<double>& effects) {
  MorrisIndices indices;
  indices.effects = static_cast<int64_t>(effects.size());
  if (effects.empty()) return {kNaN, kNaN, kNaN, 0};
  double sum = 0;
  double absolute = 0;
  for (double e : effects) {
    sum += e;
    absolute += std::fabs(e);
  }
  const double n = static_cast<double>(effects.size());
  indices.mu = sum / n;
  indices.mu_star = absolute / n;
  if (effects.size() < 2) {
    indices.sigma = kNaN;
  } else {
    double squares = 0;
    for (double e : effects) squares += (e - indices.mu) * (e - indices.mu);
    indices.sigma = std::sqrt(squares / (n - 1));
  }
  return indices;
}

std::vector<MorrisIndices> MorrisAnalysis(const std::vector<std::string>& factors,
                                          const std::vector<MorrisRow>& rows,
                                          const std::vector<double>& responses, double delta) {
  std::map<std::string, std::vector<double>> effects;
  for (size_t r = 1; r < rows.size() && r < responses.size(); ++r) {
    const MorrisRow& row = rows[r];
    if (row.step == 0 || rows[r - 1].trajectory != row.trajectory) continue;
    if (std::isnan(responses[r]) || std::isnan(responses[r - 1])) continue;
    effects[row.factor].push_back(row.direction * (responses[r] - responses[r - 1]) / delta);
  }
  std::vector<MorrisIndices> indices;
  for (const std::string& factor : factors) indices.push_back(MorrisStatistics(effects[factor]));
  return indices;
}

std::vector<SobolIndices> SobolAnalysis(const std::vector<double>& a, const std::vector<double>& b,
                                        const std::vector<std::vector<double>>& ab,
                                        int64_t resamples, uint64_t seed) {
  const size_t k = ab.size();
  const size_t n = a.size();
  std::vector<SobolIndices> indices(k);
  if (n < 2) {
    for (SobolIndices& index : indices) index = {{kNaN, kNaN, kNaN}, {kNaN, kNaN, kNaN}};
    return indices;
  }
  std::vector<size_t> picks(n);
  std::iota(picks.begin(), picks.end(), size_t{0});
  std::vector<double> s1(k), st(k);
  SobolOnRows(a, b, ab, picks, s1, st);
  for (size_t i = 0; i < k; ++i) {
    indices[i].s1.value = s1[i];
    indices[i].st.value = st[i];
  }

  std::vector<std::vector<double>> boot_s1(k), boot_st(k);
  std::mt19937_64 generator(seed);
  for (int64_t draw = 0; draw < resamples; ++draw) {
    for (size_t& pick : picks) pick = DrawIndex(generator, n);
    SobolOnRows(a, b, ab, picks, s1, st);
    for (size_t i = 0; i < k; ++i) {
      boot_s1[i].push_back(s1[i]);
      boot_st[i].push_back(st[i]);
    }
  }
  const auto interval = [resamples](std::vector<double>& values, IndexValue& index) {
    // A resample whose responses all agree has no index; the interval is then not defined.
    if (resamples < 1 ||
        std::any_of(values.begin(), values.end(), [](double v) { return std::isnan(v); })) {
      index.lower = index.upper = kNaN;
      return;
    }
    std::sort(values.begin(), values.end());
    const auto count = static_cast<size_t>(resamples);
    const size_t low = count * 25 / 1000;
    const size_t high = (count * 975 + 999) / 1000 - 1;
    index.lower = values[low];
    index.upper = values[std::min(high, count - 1)];
  };
  for (size_t i = 0; i < k; ++i) {
    interval(boot_s1[i], indices[i].s1);
    interval(boot_st[i], indices[i].st);
  }
  return indices;
}

std::vector<double> AverageRanks(const std::vector<double>& values) {
  std::vector<size_t> order(values.size());
  std::iota(order.begin(), order.end(), size_t{0});
  std::stable_sort(order.begin(), order.end(),
                   [&values](size_t x, size_t y) { return values[x] < values[y]; });
  std::vector<double> ranks(values.size());
  for (size_t first = 0; first < order.size();) {
    size_t last = first + 1;
    while (last < order.size() && values[order[last]] == values[order[first]]) ++last;
    // Ranks first+1 .. last, shared equally.
    const double rank = (static_cast<double>(first + 1) + static_cast<double>(last)) / 2;
    for (size_t j = first; j < last; ++j) ranks[order[j]] = rank;
    first = last;
  }
  return ranks;
}

std::vector<double> PartialRankCorrelations(const std::vector<std::vector<double>>& columns,
                                            const std::vector<double>& responses) {
  const size_t n = responses.size();
  std::vector<std::vector<double>> ranks;
  for (const std::vector<double>& column : columns) ranks.push_back(AverageRanks(column));
  const std::vector<double> response_ranks = AverageRanks(responses);

  std::vector<double> coefficients;
  for (size_t i = 0; i < columns.size(); ++i) {
    // An orthonormal basis of the intercept and the other factors' ranks (modified
    // Gram-Schmidt); a column the others already span adds nothing.
    std::vector<std::vector<double>> basis;
    std::vector<double> ones(n, n > 0 ? 1 / std::sqrt(static_cast<double>(n)) : 0);
    basis.push_back(ones);
    for (size_t j = 0; j < columns.size(); ++j) {
      if (j == i) continue;
      std::vector<double> q = Residual(ranks[j], basis);
      const double norm = std::sqrt(std::inner_product(q.begin(), q.end(), q.begin(), 0.0));
      if (norm <= 1e-9 * static_cast<double>(n)) continue;
      for (double& v : q) v /= norm;
      basis.push_back(std::move(q));
    }
    const std::vector<double> x = Residual(ranks[i], basis);
    const std::vector<double> y = Residual(response_ranks, basis);
    const double xy = std::inner_product(x.begin(), x.end(), y.begin(), 0.0);
    const double xx = std::inner_product(x.begin(), x.end(), x.begin(), 0.0);
    const double yy = std::inner_product(y.begin(), y.end(), y.begin(), 0.0);
    const double scale =
        1e-18 * static_cast<double>(n) * static_cast<double>(n) * static_cast<double>(n);
    coefficients.push_back(
        xx <= scale || yy <= scale ? kNaN : std::clamp(xy / std::sqrt(xx * yy), -1.0, 1.0));
  }
  return coefficients;
}

}  // namespace marlune
