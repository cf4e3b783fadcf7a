#include "model/distributions.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <tuple>

#include "model/random.hpp"

namespace marlune::distributions {
namespace {

// Reference values from an independent implementation of the same functions, to 17 digits.
TEST(Distributions, AgreeWithReferenceValues) {
  const std::pair<double, double> log_gamma[] = {{0.5, 0.57236494292470008},
                                                 {3.7, 1.42807232666538808},
                                                 {100.2, 360.05443860891813301},
                                                 {1e-5, 11.512919692895826},
                                                 {1, 0},
                                                 {2, 0},
                                                 {14.99, 25.164481163825506}};
  for (const auto& [x, expected] : log_gamma) {
    EXPECT_NEAR(LogGamma(x), expected, 1e-14 * std::max(1.0, std::fabs(expected))) << x;
  }
  const std::pair<double, double> cdf[] = {
      {-8, 6.2209605742717849e-16},  {-1.5, 6.6807201268858071e-02}, {0, 0.5},
      {0.7, 7.5803634777692697e-01}, {5, 9.9999971334842808e-01},    {-38, 0}};
  for (const auto& [z, expected] : cdf) {
    EXPECT_NEAR(NormalCdf(z), expected, 1e-14 * std::max(1e-2, expected)) << z;
  }
  const std::tuple<double, double, double, double> beta[] = {
      {2.5, 7, 0.2, 0.36749651990402327},
      {0.4, 0.6, 0.01, 0.12008660047094484},
      {0.4, 0.6, 0.5, 0.61590806551560506},
      {0.4, 0.6, 0.999, 0.99200160301207185}};
  for (const auto& [a, b, x, expected] : beta) {
    EXPECT_NEAR(IncompleteBeta(a, b, x), expected, 1e-13) << a << ' ' << b << ' ' << x;
  }
  const std::tuple<double, double, double, double> quantiles[] = {
      {2.5, 7, 0.3, 0.17680146270511068},      {2.5, 7, 0.001, 0.01352108778904982},
      {2.5, 7, 0.999, 0.73884999922043404},    {0.4, 0.6, 1e-10, 2.0068219667822045e-25},
      {0.4, 0.6, 0.5, 3.1976664827929269e-01}, {0.4, 0.6, 0.95, 9.7894679646881322e-01},
      {17.1, 0.9, 0.05, 0.84861396381862286},  {17.1, 0.9, 0.5, 0.96560701881487576},
      {17.1, 0.9, 0.95, 0.99795174862115121}};
  for (const auto& [a, b, p, expected] : quantiles) {
    EXPECT_NEAR(BetaQuantile(a, b, p), expected, 1e-12 * expected) << a << ' ' << b << ' ' << p;
  }
  EXPECT_EQ(BetaQuantile(2, 3, 0), 0);
  EXPECT_EQ(BetaQuantile(2, 3, 1), 1);
}

TEST(Distributions, BetaShapeMatchesMeanAndSpreadWhereOneExists) {
  const auto shape = BetaShape(0.8, 0.1);
  ASSERT_TRUE(shape);
  const auto [a, b] = *shape;
  EXPECT_NEAR(a / (a + b), 0.8, 1e-15);
  EXPECT_NEAR(std::sqrt(a * b / ((a + b) * (a + b) * (a + b + 1))), 0.1, 1e-15);
  // No distribution on 0..1 has a mean of 0, 1 or beyond, or a spread of sqrt(m (1 - m)).
  for (const auto& [mean, sd] : {std::pair{0.0, 0.1}, std::pair{1.0, 0.1}, std::pair{1.2, 0.1},
                                 std::pair{0.5, 0.5}, std::pair{0.5, 0.0}, std::pair{0.9, 0.31}}) {
    EXPECT_FALSE(BetaShape(mean, sd)) << mean << ' ' << sd;
  }
}

// Over many pairs the deviates have mean 0, variance 1, no correlation between the two of a
// pair, and the normal's tails; a fixed seed keeps the test from flaking. The bounds are about
// five standard errors: a deviate from another distribution, or a pair that shares its draws,
// falls far outside them.
TEST(Distributions, NormalPairsHaveTheNormalsMomentsAndTails) {
  Random random;
  random.RANDSEED = 2024;
  constexpr int kPairs = 200000;
  double sum = 0, squares = 0, products = 0, fourth = 0;
  int beyond_two = 0;
  for (int i = 0; i < kPairs; ++i) {
    const auto [x, y] = NormalPair(random);
    sum += x + y;
    squares += x * x + y * y;
    fourth += x * x * x * x + y * y * y * y;
    products += x * y;
    beyond_two += (std::fabs(x) > 2) + (std::fabs(y) > 2);
  }
  const double n = 2.0 * kPairs;
  EXPECT_NEAR(sum / n, 0, 5 / std::sqrt(n));
  EXPECT_NEAR(squares / n, 1, 5 * std::sqrt(2 / n));
  EXPECT_NEAR(fourth / n, 3, 5 * std::sqrt(96 / n));
  EXPECT_NEAR(products / kPairs, 0, 5 / std::sqrt(kPairs));
  const double tail = 2 * NormalCdf(-2);  // 0.0455
  EXPECT_NEAR(beyond_two / n, tail, 5 * std::sqrt(tail * (1 - tail) / n));
}

// The same seed gives the same bits on every machine: the first pair of seed 7, pinned.
TEST(Distributions, DrawsArePinnedToTheirBits) {
  Random random;
  random.RANDSEED = 7;
  const auto [x, y] = NormalPair(random);
  const double q = BetaQuantile(8.2, 3.1, NormalCdf(x));
  EXPECT_EQ(x, -0x1.dd1eafa1d414dp-2);
  EXPECT_EQ(y, 0x1.b0c64ae2deb29p+0);
  EXPECT_EQ(q, 0x1.59498a744de17p-1);
}

}  // namespace
}  // namespace marlune::distributions
