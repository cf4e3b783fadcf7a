#pragma once

#include <cstdint>
#include <random>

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
    ++draws_;
    return static_cast<uint32_t>(MT());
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

  // A Poisson count by Knuth's multiplication method with draws in thousandths.
  // Throws "Arithmetic overflow" for MEAN = -2147483648 and "Floating point overflow" for
  // MEAN <= -710.
  int32_t RANDOMPOISSON(int32_t MEAN);

  static constexpr int32_t RESOLUTION = 1000;

  // Outputs drawn since the object was made, for measurements.
  uint64_t draw_count() const { return draws_; }

 private:
  void Reinitialise();
  // exp(-MEAN) as a double, cached for the last mean seen.
  double Threshold(int32_t MEAN);

  std::mt19937 MT;
  bool initialised_ = false;
  uint64_t draws_ = 0;
  bool threshold_known_ = false;
  int32_t threshold_mean_ = 0;
  double threshold_ = 1.0;
};

}  // namespace marlune
