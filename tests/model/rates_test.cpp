/*
 * Checks the power functions and the density-dependent rate built on them against hand-worked
 * values and the error text expected for bad input. Comparisons are exact where the result must
 * match to the last bit, and allow a tolerance where the expected value is itself rounded. The
 * edge cases of the rate follow from those of the power: a zero count with a zero or negative
 * exponent ends in the special cases tested first.
 */
#include "model/rates.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "common/expect_error.hpp"

namespace marlune {
namespace {

// A triple is the rate at zero density, then alpha and beta: the rate is first / (1 + alpha *
// n^beta). For kSettlement at n = 10 that is 1 / (1 + 0.01 * 100) = 0.5.
constexpr RateTriple kReproduction{0.8, 0.0001, 3};
constexpr RateTriple kSurvival{0.95, 0.001, 1.5};
constexpr RateTriple kSettlement{1, 0.01, 2};
constexpr double kSink = 0.75;

TEST(Power, SpecialCasesComeFirst) {
  // A zero exponent wins over a zero base, so an empty cell with beta 0 still gets a density term
  // of alpha * 1.
  EXPECT_EQ(POWER(0, 0), 1);
  EXPECT_EQ(POWER(5, 0), 1);
  EXPECT_EQ(POWER(0, 2.5), 0);
  EXPECT_EQ(POWER(0, 3), 0);
  EXPECT_EQ(POWER(2, 10), 1024);
  EXPECT_EQ(POWER(2, -2), 0.25);
  EXPECT_EQ(POWER(-2, 3), -8);  // integral exponents accept any base
  EXPECT_EQ(POWER(1, -7.5), 1);
  EXPECT_NEAR(static_cast<double>(POWER(4, 1.5)), 8.0, 1e-15);
  EXPECT_NEAR(static_cast<double>(POWER(100, 1.5)), 1000.0, 1e-12);
}

TEST(Power, ErrorsOfZeroBasesNegativeBasesAndOverflow) {
  EXPECT_RUN_ERROR(POWER(0, -1), "Division by zero");
  EXPECT_RUN_ERROR(POWER(0, -2147483647.0), "Division by zero");
  EXPECT_RUN_ERROR(POWER(0, -0.5), "Invalid argument");
  // Whole exponents down to -2147483647 report a division by zero; one lower, the exponent fails
  // as the fractional -0.5 does.
  EXPECT_RUN_ERROR(POWER(0, -2147483648.0), "Invalid argument");
  EXPECT_RUN_ERROR(POWER(-2, 0.5), "Invalid argument");
  EXPECT_RUN_ERROR(POWER(100, 3000), "Floating point overflow");
  // The reciprocal comes after the power, so a huge negative power overflows too.
  EXPECT_RUN_ERROR(POWER(100, -3000), "Floating point overflow");
  // 100^3000.5 is 10^6001, beyond even the 80-bit range of about 10^4932.
  EXPECT_RUN_ERROR(POWER(100, 3000.5), "Floating point overflow");
  EXPECT_EQ(POWER(100, -3000.5), 0);  // underflow is no error
}

TEST(IntPower, SquareAndMultiply) {
  EXPECT_EQ(INTPOWER(0, 0), 1);
  EXPECT_EQ(INTPOWER(3, 5), 243);
  // Exact in a double: 10^20 is 5^20 * 2^20, and 5^20 needs only 47 bits.
  EXPECT_EQ(INTPOWER(10, 20), 1e20);
  EXPECT_EQ(INTPOWER(2, -3), 0.125);
  EXPECT_RUN_ERROR(INTPOWER(0, -1), "Division by zero");
}

TEST(DensityRate, DefaultsAtZeroTenAndHundred) {
  struct Case {
    RateTriple triple;
    int n;
    bool sink;
    double expected;
  };
  // For kSurvival at 100 the density term is 0.001 * 100^1.5 = 1, which halves 0.95 to 0.475; the
  // sink factor 0.75 then gives 0.35625.
  const Case cases[] = {
      {kReproduction, 0, false, 0.8},        {kSurvival, 0, false, 0.95},
      {kSettlement, 0, false, 1.0},          {kReproduction, 0, true, 0.6},
      {kSurvival, 0, true, 0.7125},          {kSettlement, 0, true, 0.75},
      {kReproduction, 10, false, 0.8 / 1.1}, {kSettlement, 10, false, 0.5},
      {kSurvival, 100, false, 0.475},        {kSurvival, 100, true, 0.35625},
  };
  for (const Case& c : cases) {
    EXPECT_DOUBLE_EQ(DENSITY_RATE(c.triple, c.n, c.sink, kSink), c.expected)
        << "n = " << c.n << (c.sink ? " sink" : "");
  }
  EXPECT_EQ(DENSITY_RATE(kSettlement, 10, false, kSink), 0.5);
}

TEST(DensityRate, RoundsTheExtendedQuotientOnce) {
  // 0.8 / (1000 * 0.0001 + 1) computed in 80 bits and rounded once to a double.
  const Extended D = Extended(1000) * 0.0001 + 1;
  EXPECT_EQ(DENSITY_RATE(kReproduction, 10, false, kSink), static_cast<double>(Extended(0.8) / D));
  EXPECT_EQ(DENSITY_RATE(kReproduction, 10, false, kSink), 0x1.745d1745d1746p-1);
}

TEST(DensityRate, ExponentAndCoefficientEdgeCases) {
  const RateTriple flat_beta{0.9, 0.5, 0};
  for (int n : {0, 1, 7, 100}) EXPECT_EQ(DENSITY_RATE(flat_beta, n, false, kSink), 0.6);
  const RateTriple no_alpha{0.9, 0, 2.5};
  for (int n : {0, 1, 7, 100}) EXPECT_EQ(DENSITY_RATE(no_alpha, n, false, kSink), 0.9);
  const RateTriple negative_beta{0.9, 0.5, -1};
  EXPECT_EQ(DENSITY_RATE(negative_beta, 1, false, kSink), 0.6);
  EXPECT_EQ(DENSITY_RATE({1.5, 0, 1}, 3, false, kSink), 1.5);  // not clamped
  EXPECT_EQ(DENSITY_RATE(kReproduction, 5, true, 1), DENSITY_RATE(kReproduction, 5, false, 1));
  EXPECT_EQ(DENSITY_RATE(kReproduction, 5, true, 0), 0);
  // A huge density term gives a rate of 0, not an error.
  EXPECT_EQ(DENSITY_RATE({0.5, 1e300, 100}, 100, false, kSink), 0);
}

TEST(DensityRate, Errors) {
  EXPECT_RUN_ERROR(DENSITY_RATE({0.9, 0.5, -1}, 0, false, kSink), "Division by zero");
  EXPECT_RUN_ERROR(DENSITY_RATE({0.9, 0.5, -0.5}, 0, false, kSink), "Invalid argument");
  EXPECT_RUN_ERROR(DENSITY_RATE({0.9, 1, 5000}, 100, false, kSink), "Floating point overflow");
  // Here the power fits, 100^2400 = 10^4800, and it is the product with alpha, 10^5100, that
  // overflows.
  EXPECT_RUN_ERROR(DENSITY_RATE({0.9, 1e300, 2400}, 100, false, kSink), "Floating point overflow");
  // alpha * n^beta == -1: a zero denominator.
  EXPECT_RUN_ERROR(DENSITY_RATE({0.9, -1, 2}, 1, false, kSink), "Division by zero");
  EXPECT_RUN_ERROR(DENSITY_RATE({0, -1, 2}, 1, false, kSink), "Invalid floating point operation");
  // The sink factor multiplies the rate before the division: 0.9 * 0 over 1 - 0.25 * 4 is 0 / 0,
  // not a division of 0.9 by zero.
  EXPECT_RUN_ERROR(DENSITY_RATE({0.9, -0.25, 2}, 2, true, 0), "Invalid floating point operation");
  // A denominator near zero: the quotient fits in 80 bits but not in a double.
  EXPECT_RUN_ERROR(DENSITY_RATE({1e300, -0.9999999999999999, 1}, 1, false, kSink),
                   "Floating point overflow");
}

}  // namespace
}  // namespace marlune
