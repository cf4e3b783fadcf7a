// The intervals of a difference against published figures, and the way pairing narrows them.

#include "compare/differences.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace marlune {
namespace {

TEST(Differences, TQuantileMatchesTheTables) {
  const struct {
    double df, t;
  } cases[] = {
      {1, 12.706204736}, {2, 4.302652730}, {3, 3.182446305}, {10, 2.228138852}, {100, 1.983971519}};
  for (const auto& c : cases) EXPECT_NEAR(TQuantile975(c.df), c.t, 1e-8) << c.df;
}

// Newcombe's own example of two independent proportions, 56/70 against 48/80: his method 10
// gives 0.0524 to 0.3339.
TEST(Differences, HybridScoreIntervalOfThePublishedExample) {
  const Interval d = ProportionDifference(56, 70, 48, 80);
  EXPECT_DOUBLE_EQ(d.estimate, 0.2);
  EXPECT_NEAR(d.lower, 0.0524, 5e-5);
  EXPECT_NEAR(d.upper, 0.3339, 5e-5);
}

// Pairs that agree except in a few narrow the interval of the paired difference; pairs that
// are independent (phi = 0) give the unpaired interval; bounds never pass -1 and 1.
TEST(Differences, PairingNarrowsTheIntervalOnlyAsFarAsThePairsAgree) {
  const Interval agreeing = PairedProportionDifference(40, 20, 0, 140);
  const Interval unpaired = ProportionDifference(60, 200, 40, 200);
  EXPECT_DOUBLE_EQ(agreeing.estimate, 0.1);
  EXPECT_GT(agreeing.lower, unpaired.lower);
  EXPECT_LT(agreeing.upper, unpaired.upper);
  // 2x2 table of independent members: 30/100 and 40/100 with the product of the margins.
  const Interval independent = PairedProportionDifference(12, 18, 28, 42);
  const Interval apart = ProportionDifference(30, 100, 40, 100);
  EXPECT_DOUBLE_EQ(independent.lower, apart.lower);
  EXPECT_DOUBLE_EQ(independent.upper, apart.upper);
  const Interval all = PairedProportionDifference(0, 50, 0, 0);
  EXPECT_DOUBLE_EQ(all.estimate, 1);
  EXPECT_LE(all.upper, 1);
  EXPECT_GT(all.lower, 0.85);
}

TEST(Differences, MeansOfPairsAndOfIndependentSamples) {
  // d = 1, 2, 3, 4: mean 2.5, sd 1.2910, t(3) = 3.182446.
  const std::vector<double> b = {11, 12, 13, 14}, a = {10, 10, 10, 10};
  const Interval paired = PairedMeanDifference(b, a);
  EXPECT_DOUBLE_EQ(paired.estimate, 2.5);
  EXPECT_NEAR(paired.upper - paired.estimate, 3.182446305284263 * 1.2909944487358056 / 2, 1e-9);
  // Welch with one sample constant: the other's variance and n - 1 degrees of freedom.
  const Interval welch = MeanDifference(b, a);
  EXPECT_NEAR(welch.upper - welch.estimate, 3.182446305284263 * 1.2909944487358056 / 2, 1e-9);
  // Identical samples: the difference is 0 and certain; a single pair has no interval.
  const Interval same = MeanDifference(a, a);
  EXPECT_EQ(same.lower, 0);
  EXPECT_EQ(same.upper, 0);
  EXPECT_TRUE(std::isnan(PairedMeanDifference({1}, {2}).lower));
}

}  // namespace
}  // namespace marlune
