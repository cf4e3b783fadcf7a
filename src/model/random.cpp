#include "random.hpp"

#include <chrono>
#include <cmath>

#include "error.hpp"
#include "extended.hpp"

namespace marlune {

void Random::RANDOMIZE() {
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
      std::chrono::steady_clock::now().time_since_epoch());
  RANDSEED = static_cast<uint32_t>(static_cast<uint64_t>(ms.count()));
}

void Random::Reinitialise() {
  MT[0] = RANDSEED;
  for (uint32_t i = 1; i < kStateSize; ++i) {
    MT[i] = 1812433253u * (MT[i - 1] ^ (MT[i - 1] >> 30)) + i;
  }
  MTI = kStateSize;
  RANDSEED = ~RANDSEED;
  OLDRANDSEED = RANDSEED;
  initialised_ = true;
}

void Random::Twist() {
  constexpr uint32_t kShift = 397;
  // The next state word from the upper bit of one word, the lower bits of the next and a word
  // further on. The matrix term is selected by a mask rather than a branch: the low bit is random.
  const auto next = [](uint32_t word, uint32_t following, uint32_t far) {
    const uint32_t y = (word & 0x80000000u) | (following & 0x7fffffffu);
    return far ^ (y >> 1) ^ ((0u - (y & 1u)) & 0x9908b0dfu);
  };
  uint32_t i = 0;
  for (; i < kStateSize - kShift; ++i) MT[i] = next(MT[i], MT[i + 1], MT[i + kShift]);
  for (; i < kStateSize - 1; ++i) MT[i] = next(MT[i], MT[i + 1], MT[i + kShift - kStateSize]);
  MT[kStateSize - 1] = next(MT[kStateSize - 1], MT[0], MT[kShift - 1]);
  MTI = 0;
}

namespace {

// log2(x) in fixed point with 32 fractional bits, rounded to nearest, halves away from zero.
int64_t FixedLog2(Extended x) {
  // Scaling by a power of two is exact, and with |log2 x| below 2^11 adding the half is too.
  const Extended scaled = Log2(x) * 4294967296;
  return Trunc(scaled + (scaled.signbit() ? -0.5 : 0.5)).ToInt64();
}

// One factor of the product: B * r / 1000, the product and the quotient in extended precision
// and the result rounded to a double.
double Factor(double B, int32_t r) {
  return static_cast<double>(Extended(B) * r / 1000);
}

// log2(r / 1000) in units of 2^-32 for r = 1..999, each within one unit.
const std::array<int64_t, Random::RESOLUTION>& Log2Factors() {
  static const std::array<int64_t, Random::RESOLUTION> table = [] {
    std::array<int64_t, Random::RESOLUTION> values{};
    for (int32_t r = 1; r < Random::RESOLUTION; ++r) values[r] = FixedLog2(Extended(r) / 1000);
    return values;
  }();
  return table;
}

}  // namespace

double Random::Threshold(int32_t MEAN) {
  if (threshold_known_ && threshold_mean_ == MEAN) return threshold_;
  int32_t negated;
  if (__builtin_sub_overflow(0, MEAN, &negated)) throw RunError(msg::kArithmeticOverflow);
  const double L = static_cast<double>(Exp(negated));
  if (std::isinf(L)) throw RunError(msg::kFloatOverflow);
  threshold_known_ = true;
  threshold_mean_ = MEAN;
  threshold_ = L;
  if (MEAN >= 1 && MEAN <= kMaxEstimatedMean) log_threshold_ = FixedLog2(L);
  return L;
}

// The loop ends at the first draw after which the product B is at most L, and only that count
// is returned, so B need not be formed while its order against L is certain. S, the sum of the
// factors' logarithms from Log2Factors, and log_threshold_ are in units of 2^-32 and each term is
// within one unit of the exact logarithm. Rounding the product to a double at a draw changes its
// logarithm by less than 2^-51, far less than a unit. So after K draws 2^32 * log2(B) lies within
// K + 1 units of S - log_threshold_ + 2^32 * log2(L), and S beyond the margin of 2K + 2 units
// on either side of log_threshold_ decides the comparison. Within the margin, or for means
// outside 1..700, the product is formed exactly as defined: replayed over the draws made so far,
// then carried on draw by draw. Means up to 700 keep L and every product compared with it normal
// doubles, which the bound on the rounding needs.
int32_t Random::RANDOMPOISSON(int32_t MEAN) {
  ++poisson_calls_;
  const double L = Threshold(MEAN);
  int32_t K = 0;
  double B = 1.0;
  if (MEAN >= 1 && MEAN <= kMaxEstimatedMean) {
    const std::array<int64_t, RESOLUTION>& log2_factor = Log2Factors();
    poisson_draws_.clear();
    int64_t S = 0;                       // estimate of log2(B)
    int64_t above = log_threshold_ + 2;  // S above this: B > L
    int64_t below = log_threshold_ - 2;  // S below this: B < L
    for (;;) {
      const int32_t r = RANDOM(RESOLUTION);
      ++K;
      if (r == 0) return K - 1;  // the product is 0
      poisson_draws_.push_back(static_cast<int16_t>(r));
      S += log2_factor[r];
      above += 2;
      below -= 2;
      if (S > above) continue;
      if (S < below) return K - 1;
      for (const int16_t drawn : poisson_draws_) B = Factor(B, drawn);
      break;
    }
  }
  while (B > L) {
    ++K;
    B = Factor(B, RANDOM(RESOLUTION));
  }
  return MEAN <= 0 ? 0 : K - 1;
}

}  // namespace marlune
