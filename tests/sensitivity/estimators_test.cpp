// The estimators on responses whose indices are known in closed form: linear and additive
// models, the Ishigami function, monotone functions and hand-computed rank correlations.

#include "sensitivity/estimators.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <random>

#include "model/numtext.hpp"
#include "sweep/design.hpp"

namespace marlune {
namespace {

// Uniform draws on [0, 1), one generator per test so that every test stands alone.
std::vector<std::vector<double>> UniformColumns(size_t k, size_t n, uint64_t seed) {
  std::mt19937_64 generator(seed);
  std::vector<std::vector<double>> columns(k, std::vector<double>(n));
  for (size_t j = 0; j < n; ++j) {
    for (size_t i = 0; i < k; ++i) columns[i][j] = DrawUnit(generator);
  }
  return columns;
}

TEST(MorrisStatistics, MeansAbsoluteMeansAndSampleDeviation) {
  const MorrisIndices two = MorrisStatistics({1.0, -3.0});
  EXPECT_DOUBLE_EQ(two.mu, -1.0);
  EXPECT_DOUBLE_EQ(two.mu_star, 2.0);
  EXPECT_DOUBLE_EQ(two.sigma, std::sqrt(8.0));  // divisor n - 1
  EXPECT_EQ(two.effects, 2);
  const MorrisIndices one = MorrisStatistics({4.0});
  EXPECT_DOUBLE_EQ(one.mu_star, 4.0);
  EXPECT_TRUE(std::isnan(one.sigma));
  EXPECT_TRUE(std::isnan(MorrisStatistics({}).mu_star));
}

// On y = sum b_i u_i (u_i the factor in the unit scale of its range) every elementary effect
// of factor i is b_i, whatever the trajectory and direction: mu = b_i, mu* = |b_i|, sigma = 0.
TEST(MorrisAnalysis, LinearModelGivesItsCoefficients) {
  const std::vector<std::string> variables = {"rep-prob=0:1", "sink=0:2", "alphas=1:5"};
  const std::vector<double> from = {0, 0, 1}, width = {1, 2, 4}, b = {2.5, -4, 0};
  const DesignTable table = MorrisDesign(variables, 12, 6, 99);
  std::vector<MorrisRow> rows;
  std::vector<double> y;
  for (size_t r = 0; r < table.rows.size(); ++r) {
    const RowRole& role = table.roles[r];
    rows.push_back({role.group, role.step, role.factor, role.direction});
    double value = 0;
    for (size_t i = 0; i < 3; ++i) {
      value += b[i] * (TextToReal(table.rows[r][i]) - from[i]) / width[i];
    }
    y.push_back(value);
  }
  const double delta = 6.0 / (2 * 5);
  const std::vector<MorrisIndices> indices =
      MorrisAnalysis({"rep-prob", "sink", "alphas"}, rows, y, delta);
  ASSERT_EQ(indices.size(), 3u);
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_NEAR(indices[i].mu, b[i], 1e-12) << i;
    EXPECT_NEAR(indices[i].mu_star, std::fabs(b[i]), 1e-12) << i;
    EXPECT_NEAR(indices[i].sigma, 0, 1e-12) << i;
    EXPECT_EQ(indices[i].effects, 12) << i;
  }

  // A missing response takes out the two effects it is part of, no more.
  y[2] = std::nan("");
  const std::vector<MorrisIndices> fewer =
      MorrisAnalysis({"rep-prob", "sink", "alphas"}, rows, y, delta);
  EXPECT_EQ(fewer[0].effects + fewer[1].effects + fewer[2].effects, 34);
  EXPECT_NEAR(fewer[0].mu_star, 2.5, 1e-12);
}

// Effects are taken within a trajectory only, signed by the direction of the step.
TEST(MorrisAnalysis, EffectsWithinTrajectoriesSignedByDirection) {
  const std::vector<MorrisRow> rows = {
      {1, 0, "", 0}, {1, 1, "x", -1}, {2, 0, "", 0}, {2, 1, "x", 1}};
  const std::vector<MorrisIndices> indices = MorrisAnalysis({"x"}, rows, {10, 7, 100, 104}, 0.5);
  EXPECT_EQ(indices[0].effects, 2);
  EXPECT_DOUBLE_EQ(indices[0].mu, (6.0 + 8.0) / 2);  // -(7 - 10) / 0.5 and (104 - 100) / 0.5
}

struct SaltelliResponses {
  std::vector<double> a, b;
  std::vector<std::vector<double>> ab;
};

template <typename F>
SaltelliResponses Evaluate(size_t k, size_t n, uint64_t seed, F f) {
  const std::vector<std::vector<double>> ma = UniformColumns(k, n, seed);
  const std::vector<std::vector<double>> mb = UniformColumns(k, n, seed + 1);
  SaltelliResponses r;
  r.ab.assign(k, {});
  std::vector<double> x(k);
  for (size_t j = 0; j < n; ++j) {
    for (size_t i = 0; i < k; ++i) x[i] = ma[i][j];
    r.a.push_back(f(x));
    for (size_t i = 0; i < k; ++i) x[i] = mb[i][j];
    r.b.push_back(f(x));
    for (size_t m = 0; m < k; ++m) {
      for (size_t i = 0; i < k; ++i) x[i] = i == m ? mb[i][j] : ma[i][j];
      r.ab[m].push_back(f(x));
    }
  }
  return r;
}

// y = sum a_i x_i on U(0, 1): S1_i = ST_i = a_i^2 / sum a_j^2.
TEST(SobolAnalysis, AdditiveModelSharesVarianceBySquaredCoefficients) {
  const std::vector<double> coefficients = {1, 2, 3, 0};
  const SaltelliResponses r = Evaluate(4, 100000, 7, [&](const std::vector<double>& x) {
    double y = 0;
    for (size_t i = 0; i < x.size(); ++i) y += coefficients[i] * x[i];
    return y;
  });
  const std::vector<SobolIndices> indices = SobolAnalysis(r.a, r.b, r.ab, 50, 11);
  ASSERT_EQ(indices.size(), 4u);
  for (size_t i = 0; i < 4; ++i) {
    const double expected = coefficients[i] * coefficients[i] / 14;
    EXPECT_NEAR(indices[i].s1.value, expected, 0.02) << i;
    EXPECT_NEAR(indices[i].st.value, expected, 0.02) << i;
    EXPECT_LE(indices[i].s1.lower, indices[i].s1.value) << i;
    EXPECT_GE(indices[i].s1.upper, indices[i].s1.value) << i;
    EXPECT_LE(indices[i].st.lower, indices[i].st.value) << i;
    EXPECT_GE(indices[i].st.upper, indices[i].st.value) << i;
  }
  // A factor the model ignores changes nothing between A and AB: its total index is 0 exactly.
  EXPECT_EQ(indices[3].st.value, 0.0);
  EXPECT_EQ(indices[3].s1.value, 0.0);
}

// Ishigami, a = 7, b = 0.1, of factors u on U(0, 1) mapped onto (-pi, pi), and its known indices.
double Ishigami(const std::vector<double>& u) {
  const double pi = std::numbers::pi;
  const double x1 = -pi + 2 * pi * u[0], x2 = -pi + 2 * pi * u[1], x3 = -pi + 2 * pi * u[2];
  return std::sin(x1) + 7 * std::sin(x2) * std::sin(x2) + 0.1 * std::pow(x3, 4) * std::sin(x1);
}
constexpr double kIshigamiS1[] = {0.3139, 0.4424, 0.0};
constexpr double kIshigamiST[] = {0.5576, 0.4424, 0.2437};

// Ishigami: first-order and total indices differ where the factors interact (x1 with x3).
TEST(SobolAnalysis, IshigamiFunction) {
  const SaltelliResponses r = Evaluate(3, 40000, 21, Ishigami);
  const std::vector<SobolIndices> indices = SobolAnalysis(r.a, r.b, r.ab, 0, 1);
  const auto& s1 = kIshigamiS1;
  const auto& st = kIshigamiST;
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_NEAR(indices[i].s1.value, s1[i], 0.03) << i;
    EXPECT_NEAR(indices[i].st.value, st[i], 0.03) << i;
    EXPECT_TRUE(std::isnan(indices[i].s1.lower));  // no resamples, no interval
  }
}

// Known indices recovered at the N of a real design, each inside its interval: a response that
// is one factor (S1 = ST = 1 for it, 0 for the others), far from 0 or not, and a linear one.
// The first-order estimator centres the responses, so that an offset of 1000 (a mean 3500
// standard deviations away from 0) changes no index nor interval beyond rounding.
TEST(SobolAnalysis, RecoversKnownIndicesWhateverTheMean) {
  const struct {
    const char* name;
    double offset;
    std::vector<double> coefficients;
  } cases[] = {
      {"x1", 0, {1, 0, 0}},
      {"1000 + x2", 1000, {0, 1, 0}},
      {"1000 + x3", 1000, {0, 0, 1}},
      {"1000 + 3 x1 + 2 x2 + x3", 1000, {3, 2, 1}},
  };
  for (const auto& c : cases) {
    const auto linear = [&c](double offset) {
      return Evaluate(3, 128, 17, [&c, offset](const std::vector<double>& x) {
        double y = offset;
        for (size_t i = 0; i < x.size(); ++i) y += c.coefficients[i] * x[i];
        return y;
      });
    };
    const SaltelliResponses r = linear(c.offset);
    const std::vector<SobolIndices> indices = SobolAnalysis(r.a, r.b, r.ab, 1000, 3);
    double squares = 0;
    for (double a : c.coefficients) squares += a * a;
    for (size_t i = 0; i < 3; ++i) {
      const double expected = c.coefficients[i] * c.coefficients[i] / squares;
      for (const IndexValue& index : {indices[i].s1, indices[i].st}) {
        EXPECT_NEAR(index.value, expected, 0.2) << c.name << ' ' << i;
        EXPECT_LE(index.lower, expected) << c.name << ' ' << i;
        EXPECT_GE(index.upper, expected) << c.name << ' ' << i;
      }
      if (expected == 0) {
        // A factor the response ignores: f(AB_i) = f(A) row by row.
        EXPECT_EQ(indices[i].s1.value, 0.0) << c.name << ' ' << i;
        EXPECT_EQ(indices[i].st.value, 0.0) << c.name << ' ' << i;
      }
      if (expected == 1) {
        // The response is the factor: f(AB_i) = f(B) row by row, in every resample too.
        EXPECT_EQ(indices[i].s1.value, 1.0) << c.name << ' ' << i;
        EXPECT_EQ(indices[i].s1.lower, 1.0) << c.name << ' ' << i;
        EXPECT_EQ(indices[i].s1.upper, 1.0) << c.name << ' ' << i;
      }
    }
    const SaltelliResponses moved = linear(c.offset == 0 ? 1000 : 0);
    const std::vector<SobolIndices> same = SobolAnalysis(moved.a, moved.b, moved.ab, 1000, 3);
    for (size_t i = 0; i < 3; ++i) {
      EXPECT_NEAR(same[i].s1.value, indices[i].s1.value, 1e-9) << c.name << ' ' << i;
      EXPECT_NEAR(same[i].s1.lower, indices[i].s1.lower, 1e-9) << c.name << ' ' << i;
      EXPECT_NEAR(same[i].s1.upper, indices[i].s1.upper, 1e-9) << c.name << ' ' << i;
      EXPECT_NEAR(same[i].st.value, indices[i].st.value, 1e-9) << c.name << ' ' << i;
    }
  }
}

// Ishigami at N = 2048 with its intervals: every known index inside its interval.
TEST(SobolAnalysis, IshigamiInsideItsIntervals) {
  const SaltelliResponses r = Evaluate(3, 2048, 29, Ishigami);
  const std::vector<SobolIndices> indices = SobolAnalysis(r.a, r.b, r.ab, 1000, 8);
  const auto& s1 = kIshigamiS1;
  const auto& st = kIshigamiST;
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_NEAR(indices[i].s1.value, s1[i], 0.08) << i;
    EXPECT_NEAR(indices[i].st.value, st[i], 0.08) << i;
    EXPECT_LE(indices[i].s1.lower, s1[i]) << i;
    EXPECT_GE(indices[i].s1.upper, s1[i]) << i;
    EXPECT_LE(indices[i].st.lower, st[i]) << i;
    EXPECT_GE(indices[i].st.upper, st[i]) << i;
    EXPECT_LT(indices[i].s1.upper - indices[i].s1.lower, 0.3) << i;
  }
}

TEST(SobolAnalysis, BootstrapFollowsItsSeedAndConstantResponsesHaveNoIndex) {
  const SaltelliResponses r =
      Evaluate(2, 200, 3, [](const std::vector<double>& x) { return x[0] + x[1] * x[1]; });
  const std::vector<SobolIndices> one = SobolAnalysis(r.a, r.b, r.ab, 1000, 5);
  const std::vector<SobolIndices> same = SobolAnalysis(r.a, r.b, r.ab, 1000, 5);
  const std::vector<SobolIndices> other = SobolAnalysis(r.a, r.b, r.ab, 1000, 6);
  EXPECT_EQ(one[0].s1.lower, same[0].s1.lower);
  EXPECT_EQ(one[1].st.upper, same[1].st.upper);
  EXPECT_NE(one[0].s1.lower, other[0].s1.lower);
  EXPECT_EQ(one[0].s1.value, other[0].s1.value);  // the estimate uses every row

  const std::vector<double> flat(10, 3.0);
  const std::vector<SobolIndices> none = SobolAnalysis(flat, flat, {flat}, 50, 1);
  EXPECT_TRUE(std::isnan(none[0].s1.value));
  EXPECT_TRUE(std::isnan(none[0].st.upper));
}

TEST(AverageRanks, TiesShareTheMeanOfTheirRanks) {
  const struct {
    std::vector<double> values, ranks;
  } cases[] = {
      {{3, 1, 3, 2}, {3.5, 1, 3.5, 2}},
      {{5, 5, 5}, {2, 2, 2}},
      {{0.5, -1, 9, 0.5, 0.5}, {3, 1, 5, 3, 3}},
      {{}, {}},
  };
  for (const auto& c : cases) EXPECT_EQ(AverageRanks(c.values), c.ranks);
}

TEST(PartialRankCorrelations, OneFactorIsSpearmansCoefficient) {
  // d = 1, -1, 1, -1, 0: 1 - 6 * 4 / (5 * 24) = 0.8.
  const std::vector<double> prcc = PartialRankCorrelations({{1, 2, 3, 4, 5}}, {2, 1, 4, 3, 5});
  EXPECT_NEAR(prcc[0], 0.8, 1e-12);
}

// A response that is a monotone function of one factor has that factor's ranks: its PRCC is
// 1 (or -1 for a decreasing one) whatever the other factors, even one correlated with it.
TEST(PartialRankCorrelations, MonotoneFunctionsOfOneFactor) {
  std::vector<std::vector<double>> x = UniformColumns(3, 300, 41);
  for (size_t j = 0; j < 300; ++j) x[2][j] = 0.7 * x[0][j] + 0.3 * x[2][j];  // correlated
  std::vector<double> rising, falling;
  for (size_t j = 0; j < 300; ++j) {
    rising.push_back(std::exp(3 * x[0][j]));
    falling.push_back(-std::pow(x[1][j], 3));
  }
  EXPECT_NEAR(PartialRankCorrelations(x, rising)[0], 1.0, 1e-9);
  EXPECT_NEAR(PartialRankCorrelations(x, falling)[1], -1.0, 1e-9);
}

// y = x1^3 + exp(x2), x3 unused: the two factors that act are strongly and positively
// correlated with y once the other is regressed out; the unused one is not.
TEST(PartialRankCorrelations, MonotoneAdditiveModel) {
  const std::vector<std::vector<double>> x = UniformColumns(3, 500, 43);
  std::vector<double> y;
  for (size_t j = 0; j < 500; ++j) y.push_back(std::pow(x[0][j], 3) + std::exp(x[1][j]));
  const std::vector<double> prcc = PartialRankCorrelations(x, y);
  EXPECT_GT(prcc[0], 0.8);
  EXPECT_GT(prcc[1], 0.8);
  EXPECT_LT(std::fabs(prcc[2]), 0.15);
}

}  // namespace
}  // namespace marlune
