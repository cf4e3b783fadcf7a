/*
 * Evaluates M / (1 + ALPHA * n^BETA), with the numerator optionally scaled by SINK or by habitat
 * and age. Intermediate steps stay in extended precision and only the final quotient is rounded to
 * a double; overflow, a zero divisor and undefined powers end in a RunError.
 */
#include "model/rates.hpp"

#include <cmath>

#include "model/error.hpp"

namespace marlune {

namespace {
Extended CheckedProduct(Extended a, Extended b) {
  const Extended p = a * b;
  if (p.IsInf()) throw RunError(msg::kFloatOverflow);
  return p;
}
}  // namespace

Extended INTPOWER(Extended base, int32_t e) {
  if (base == 0 && e == 0) return 1;
  // Negating as unsigned keeps e = -2147483648 from overflowing. The loop then squares base while
  // i is even and multiplies it in when odd: 5 takes base, then base^4.
  uint32_t i = e < 0 ? 0u - static_cast<uint32_t>(e) : static_cast<uint32_t>(e);
  Extended result = 1;
  while (i > 0) {
    while (i % 2 == 0) {
      i /= 2;
      base = CheckedProduct(base, base);
    }
    --i;
    result = CheckedProduct(result, base);
  }
  if (e < 0) {
    if (result == 0) throw RunError(msg::kDivisionByZero);
    result = 1 / result;
  }
  return result;
}

Extended POWER(Extended base, Extended exponent) {
  if (exponent == 0) return 1;
  if (base == 0 && exponent > 0) return 0;
  // The range test comes first, so the cast to int32_t cannot overflow; whole exponents also allow
  // a negative base.
  if (Abs(exponent) <= 2147483647 && Trunc(exponent) == exponent) {
    return INTPOWER(base, static_cast<int32_t>(exponent.ToInt64()));
  }
  if (base > 0) {
    const Extended r = Exp(exponent * Log(base));
    if (r.IsInf()) throw RunError(msg::kFloatOverflow);
    return r;
  }
  throw RunError(msg::kInvalidArgument);
}

namespace {
// M / (1 + ALPHA * n^BETA) for the numerator given.
double RateWith(const RateTriple& triple, int32_t n, Extended M) {
  const Extended P = POWER(n, triple.BETA);
  const Extended D = CheckedProduct(P, triple.ALPHA) + 1;
  if (D == 0) throw RunError(M == 0 ? msg::kInvalidFloat : msg::kDivisionByZero);
  const double rate = static_cast<double>(M / D);
  if (std::isinf(rate)) throw RunError(msg::kFloatOverflow);
  return rate;
}
}  // namespace

double DENSITY_RATE(const RateTriple& triple, int32_t n, bool sink, double SINK) {
  return RateWith(triple, n, sink ? Extended(SINK) * triple.M : Extended(triple.M));
}

double SCALED_DENSITY_RATE(const RateTriple& triple, int32_t n, double habitat, double age) {
  return RateWith(triple, n, Extended(habitat) * triple.M * age);
}

}  // namespace marlune
