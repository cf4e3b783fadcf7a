#include "model/random.hpp"

#include <chrono>
#include <cmath>

#include "model/error.hpp"
#include "model/extended.hpp"

namespace marlune {

uint64_t ClockSeed(uint64_t max) {
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
      std::chrono::steady_clock::now().time_since_epoch());
  const auto ticks = static_cast<uint64_t>(ms.count());
  return max == UINT64_MAX ? ticks : ticks % (max + 1);
}

void Random::RANDOMIZE() {
  RANDSEED = static_cast<uint32_t>(ClockSeed(0xFFFFFFFFu));
}

void Random::Reinitialise() {
  MT[0] = RANDSEED;
  for (uint32_t i = 1; i < kStateSize; ++i) {
    MT[i] = 1812433253u * (MT[i - 1] ^ (MT[i - 1] >> 30)) + i;
  }
  // The rest of the current block is dropped: count only the outputs used from it.
  drawn_before_block_ += MTI;
  drawn_before_block_ -= kStateSize;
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
}

void Random::Refill() {
  Twist();
  for (uint32_t i = 0; i < kStateSize; ++i) {
    uint32_t y = MT[i];
    y ^= y >> 11;
    y ^= (y << 7) & 0x9d2c5680u;
    y ^= (y << 15) & 0xefc60000u;
    y ^= y >> 18;
    outputs_[i] = y;
  }
  drawn_before_block_ += kStateSize;
  MTI = 0;
}

Random::Drawn Random::DrawAfter(uint32_t next) {
  MTI = next;
  const uint32_t output = GENRAND_MT19937();
  return {output, MTI};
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

// RANDOM(RESOLUTION) from one output.
int32_t Thousandths(uint32_t output) {
  return static_cast<int32_t>((static_cast<uint64_t>(output) * Random::RESOLUTION) >> 32);
}

// The step of the running estimate per draw r = 1..999: log2(r / 1000) in units of 2^-32, each
// within one unit, less the two units by which the margin widens with every draw (see
// RANDOMPOISSON). A draw of 0 makes the product 0: its step sends the estimate so far below any
// threshold that the loop ends at once.
const std::array<int64_t, Random::RESOLUTION>& LogSteps() {
  static const std::array<int64_t, Random::RESOLUTION> table = [] {
    std::array<int64_t, Random::RESOLUTION> values{};
    values[0] = -(int64_t{1} << 62);
    for (int32_t r = 1; r < Random::RESOLUTION; ++r) {
      values[r] = FixedLog2(Extended(r) / 1000) - 2;
    }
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
// factors' logarithms, and log_threshold_ are in units of 2^-32 and each term is within one unit
// of the exact logarithm. Rounding the product to a double at a draw changes its logarithm by
// less than 2^-51, far less than a unit. So after K draws 2^32 * log2(B) lies within K + 1 units
// of S - log_threshold_ + 2^32 * log2(L), and S beyond the margin of 2K + 2 units on either side
// of log_threshold_ decides the comparison. Within the margin, or for means outside 1..700, the
// product is formed exactly as defined: replayed over the draws made so far, then carried on draw
// by draw. Means up to 700 keep L and every product compared with it normal doubles, which the
// bound on the rounding needs.
//
// The loop runs on U = S - 2K, so that one sum and one comparison per draw follow the upper edge
// of the margin (S > log_threshold_ + 2 + 2K is U > log_threshold_ + 2); the lower edge
// (S < log_threshold_ - 2 - 2K) is U + 4K < log_threshold_ - 2. It reads the block's tempered
// outputs directly; the draws of a block that runs out are kept for a replay.
int32_t Random::RANDOMPOISSON(int32_t MEAN) {
  ++poisson_calls_;
  const double L = Threshold(MEAN);
  int32_t K = 0;
  double B = 1.0;
  if (MEAN >= 1 && MEAN <= kMaxEstimatedMean) {
    if (ReseedPending()) Reinitialise();
    const int64_t* const step = LogSteps().data();
    const int64_t upper = log_threshold_ + 2;
    const int64_t lower = log_threshold_ - 2;
    poisson_draws_.clear();
    int64_t U = 0;
    uint32_t first = MTI;  // this call's first output in the current block
    uint32_t i = MTI;
    for (;;) {
      if (i >= kStateSize) {
        for (uint32_t j = first; j < kStateSize; ++j) {
          poisson_draws_.push_back(static_cast<int16_t>(Thousandths(outputs_[j])));
        }
        MTI = i;
        Refill();
        first = i = 0;
      }
      const uint32_t* const out = outputs_.data();
      do {
        U += step[Thousandths(out[i++])];
      } while (U > upper && i < kStateSize);
      if (U > upper) continue;  // the block ran out with B still above L
      MTI = i;
      K = static_cast<int32_t>(poisson_draws_.size() + (i - first));
      if (U + 4 * static_cast<int64_t>(K) < lower) return K - 1;
      for (const int16_t drawn : poisson_draws_) B = Factor(B, drawn);
      for (uint32_t j = first; j < i; ++j) B = Factor(B, Thousandths(out[j]));
      break;
    }
  }
  while (B > L) {
    ++K;
    B = Factor(B, RANDOM(RESOLUTION));
  }
  return MEAN <= 0 ? 0 : K - 1;
}

uint32_t SplitMixSeed(uint64_t base, uint64_t steps) {
  uint64_t z = base + steps * 0x9E3779B97F4A7C15u;
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9u;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBu;
  z ^= z >> 31;
  return static_cast<uint32_t>(z >> 32);
}

}  // namespace marlune
