#pragma once

#include <cstdint>

#include "extended.hpp"

namespace marlune {

// base^exponent in extended precision with the special cases of the density term:
// exponent 0 gives 1, base 0 with a positive exponent gives 0, integral exponents go through
// INTPOWER, positive bases otherwise through exp and ln. Anything else is "Invalid argument".
Extended POWER(Extended base, Extended exponent);

// Square-and-multiply. A negative e takes the reciprocal after the power, so a zero result
// raises "Division by zero"; a power beyond the extended range raises "Floating point overflow".
Extended INTPOWER(Extended base, int32_t e);

// One triple of the density-dependent rate: maximum M, coefficient ALPHA, exponent BETA.
struct RateTriple {
  double M = 0;
  double ALPHA = 0;
  double BETA = 0;
};

// M / (1 + ALPHA * n^BETA), with M replaced by SINK * M when sink is set, computed in extended
// precision and rounded once to a double. Not clamped. Throws the run-time errors of the power,
// of a zero denominator and of a quotient beyond the double range.
double DENSITY_RATE(const RateTriple& triple, int32_t n, bool sink, double SINK);

// The same rate with M replaced by habitat * M * age, both products in extended precision: a
// habitat table's and an age's multipliers. With habitat SINK and age 1 it is the sink rate of
// DENSITY_RATE, with both 1 the plain one, bit for bit.
double SCALED_DENSITY_RATE(const RateTriple& triple, int32_t n, double habitat, double age);

}  // namespace marlune
