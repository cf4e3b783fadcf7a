#include "random.hpp"

#include <chrono>
#include <cmath>

#include "error.hpp"

namespace marlune {

void Random::RANDOMIZE() {
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
      std::chrono::steady_clock::now().time_since_epoch());
  RANDSEED = static_cast<uint32_t>(static_cast<uint64_t>(ms.count()));
}

void Random::Reinitialise() {
  MT.seed(RANDSEED);
  RANDSEED = ~RANDSEED;
  OLDRANDSEED = RANDSEED;
  initialised_ = true;
}

double Random::Threshold(int32_t MEAN) {
  if (threshold_known_ && threshold_mean_ == MEAN) return threshold_;
  int32_t negated;
  if (__builtin_sub_overflow(0, MEAN, &negated)) throw RunError(msg::kArithmeticOverflow);
  const double L = static_cast<double>(std::exp(static_cast<long double>(negated)));
  if (std::isinf(L)) throw RunError(msg::kFloatOverflow);
  threshold_known_ = true;
  threshold_mean_ = MEAN;
  threshold_ = L;
  return L;
}

int32_t Random::RANDOMPOISSON(int32_t MEAN) {
  const double L = Threshold(MEAN);
  int32_t K = 0;
  double B = 1.0;
  while (B > L) {
    ++K;
    // The product is exact in extended precision; the quotient is rounded to 64 bits and then
    // to a double, and that double rounding is part of the result.
    B = static_cast<double>(static_cast<long double>(B) * RANDOM(RESOLUTION) / 1000.0L);
  }
  return MEAN <= 0 ? 0 : K - 1;
}

}  // namespace marlune
