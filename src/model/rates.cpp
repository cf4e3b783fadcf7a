#include "rates.hpp"

#include <cmath>

#include "error.hpp"

namespace marlune {

namespace {
long double CheckedProduct(long double a, long double b) {
  const long double p = a * b;
  if (std::isinf(p)) throw RunError(msg::kFloatOverflow);
  return p;
}
}  // namespace

long double INTPOWER(long double base, int32_t e) {
  if (base == 0 && e == 0) return 1;
  uint32_t i = e < 0 ? 0u - static_cast<uint32_t>(e) : static_cast<uint32_t>(e);
  long double result = 1;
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

long double POWER(long double base, long double exponent) {
  if (exponent == 0) return 1;
  if (base == 0 && exponent > 0) return 0;
  if (std::fabs(exponent) <= 2147483647.0L && std::trunc(exponent) == exponent) {
    return INTPOWER(base, static_cast<int32_t>(exponent));
  }
  if (base > 0) {
    const long double r = std::exp(exponent * std::log(base));
    if (std::isinf(r)) throw RunError(msg::kFloatOverflow);
    return r;
  }
  throw RunError(msg::kInvalidArgument);
}

double DENSITY_RATE(const RateTriple& triple, int32_t n, bool sink, double SINK) {
  const long double P = POWER(n, triple.BETA);
  const long double D = CheckedProduct(P, triple.ALPHA) + 1;
  const long double M = sink ? static_cast<long double>(SINK) * triple.M : triple.M;
  if (D == 0) throw RunError(M == 0 ? msg::kInvalidFloat : msg::kDivisionByZero);
  const double rate = static_cast<double>(M / D);
  if (std::isinf(rate)) throw RunError(msg::kFloatOverflow);
  return rate;
}

}  // namespace marlune
