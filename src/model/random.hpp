#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace marlune {

// The model's uniform generator: the reference MT19937 stream with its lazy reseeding.
//
// Storing a seed in RANDSEED takes effect at the next draw: the state is initialised from it
// and both RANDSEED and OLDRANDSEED then hold the seed's bitwise complement. Storing the same
// seed again therefore restarts the same stream, while storing the complement leaves the stream
// running on.
class Random {
 public:
  uint32_t RANDSEED = 0;
  uint32_t OLDRANDSEED = 0;

  // Seeds from the monotonic clock in milliseconds, modulo 2^32.
  void RANDOMIZE();

  // The next raw 32-bit output, reinitialising the state first when a new seed was stored.
  uint32_t GENRAND_MT19937() {
    if (RANDSEED != OLDRANDSEED || !initialised_) Reinitialise();
    if (MTI >= kStateSize) Twist();
    ++draws_;
    uint32_t y = MT[MTI++];
    y ^= y >> 11;
    y ^= (y << 7) & 0x9d2c5680u;
    y ^= (y << 15) & 0xefc60000u;
    y ^= y >> 18;
    return y;
  }

  // An integer in 0..n-1 for n > 0, in n+1..0 for n < 0, 0 for n = 0: the upper half of the
  // 64-bit product of one output and the bound, so no modulo bias and exactly one output.
  int32_t RANDOM(int32_t n) {
    if (n < 0) ++n;
    const int64_t product = static_cast<int64_t>(GENRAND_MT19937()) * n;
    return static_cast<int32_t>(product >> 32);
  }

  // A real u * 2^-32 in [0, 1 - 2^-32], exact as a double.
  double RANDOM() { return static_cast<double>(GENRAND_MT19937()) * 0x1p-32; }

  // A Poisson count by Knuth's multiplication method with draws in thousandths: one less than
  // the number of draws r = RANDOM(1000) needed for the running product B, starting at 1 and
  // set to B * r / 1000 (product and quotient in extended precision, stored as a double) at
  // each draw, to fall to L = exp(-MEAN) or below.
  // Throws "Arithmetic overflow" for MEAN = -2147483648 and "Floating point overflow" for
  // MEAN <= -710.
  int32_t RANDOMPOISSON(int32_t MEAN);

  static constexpr int32_t RESOLUTION = 1000;

  // Outputs drawn since the object was made, for measurements.
  uint64_t draw_count() const { return draws_; }
  // Calls of RANDOMPOISSON since the object was made, for measurements.
  uint64_t poisson_call_count() const { return poisson_calls_; }

 private:
  static constexpr uint32_t kStateSize = 624;
  // The largest mean for which RANDOMPOISSON decides on logarithms; see random.cpp.
  static constexpr int32_t kMaxEstimatedMean = 700;

  void Reinitialise();
  // Regenerates the whole block of state words.
  void Twist();
  // exp(-MEAN) as a double, cached for the last mean seen.
  double Threshold(int32_t MEAN);

  std::array<uint32_t, kStateSize> MT{};
  uint32_t MTI = kStateSize;  // index of the next state word to be used
  bool initialised_ = false;
  uint64_t draws_ = 0;
  uint64_t poisson_calls_ = 0;
  bool threshold_known_ = false;
  int32_t threshold_mean_ = 0;
  double threshold_ = 1.0;
  int64_t log_threshold_ = 0;           // log2(threshold_) * 2^32 for means 1..kMaxEstimatedMean
  std::vector<int16_t> poisson_draws_;  // the draws of the current RANDOMPOISSON
};

}  // namespace marlune
