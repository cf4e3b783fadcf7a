#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace marlune {

// 1 for true and 0 for false, hidden from the optimizer so that the compiler computes with it
// rather than turning the computation back into a branch, which the processor would often
// mispredict for a condition that comes out either way at random.
inline uint32_t AsNumber(bool condition) {
  uint32_t number = condition ? 1 : 0;
  asm("" : "+r"(number));
  return number;
}

// A seed from the clock, for a front end given none: the system's millisecond tick count (the
// monotonic clock in milliseconds) modulo max + 1, where max is the largest seed the caller
// takes: 4294967295 for a batch, whose seed is the generator's 32 bits, and 2^64 - 1 for a
// sweep or a design. Every seed drawn from the clock is drawn here, so that they all follow one
// clock.
uint64_t ClockSeed(uint64_t max);

// The upper 32 bits of the SplitMix64 output for the state base + steps * 0x9E3779B97F4A7C15
// (mod 2^64): z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9; z = (z ^ (z >> 27)) *
// 0x94D049BB133111EB; z ^= z >> 31. Neighbouring bases and steps give unrelated seeds.
uint32_t SplitMixSeed(uint64_t base, uint64_t steps);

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

  // Seeds from the clock: ClockSeed(0xFFFFFFFF), the tick count modulo 2^32.
  void RANDOMIZE();

  // The next raw 32-bit output, reinitialising the state first when a new seed was stored.
  uint32_t GENRAND_MT19937() {
    if (ReseedPending()) Reinitialise();
    if (MTI >= kStateSize) Refill();
    return outputs_[MTI++];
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

  // The two ways of making a block of outputs, which give the same outputs: the portable one,
  // and one on 256-bit integer vectors (eight words at a time) for x86-64 processors that have
  // them (AVX2).
  enum class RefillPath { kScalar, kVector };
  // Whether this processor can take the vector path.
  static bool VectorRefillAvailable();
  // The path a new generator takes: kVector where available, unless the environment variable
  // MARLUNE_GENERATOR is "scalar". Decided at the first call and constant from then on.
  static RefillPath DefaultRefillPath();
  RefillPath refill_path() const { return refill_path_; }
  // Sets the path for the blocks to come; kVector where it is not available means kScalar.
  // The stream is the same either way, so this may be done at any time.
  void set_refill_path(RefillPath path) {
    refill_path_ =
        path == RefillPath::kVector && VectorRefillAvailable() ? path : RefillPath::kScalar;
  }

  // A pass's hold on the stream, for loops that may draw at many points: the position in the
  // block at hand stays in a register, and whether a draw is made can be a value rather than a
  // branch. While a cursor holds the stream, draw through it only. Release() hands the stream
  // back, at the end of the pass, before a call that draws by itself (RANDOMPOISSON) and when
  // the pass fails; Resume() takes it up again. The cursor has no destructor, so that its
  // position need not be kept in memory for one: a pass releases it on every way out.
  class Cursor {
   public:
    explicit Cursor(Random& random) : random_(random), outputs_(random.outputs_.data()) {
      Resume();
    }

    // True when the next `count` outputs are at hand, so that Take() may give them.
    bool Ready(uint32_t count = 1) const { return next_ + count <= kStateSize; }
    // The output `ahead` places on, without drawing it, when Ready(ahead + 1).
    // (An offset from the next output's address rather than a sum of indices, which could
    // wrap round for all the compiler knows, so that outputs looked at together are read
    // together.)
    uint32_t Peek(uint32_t ahead) const { return (outputs_ + next_)[ahead]; }
    // Draws `count` outputs looked at by Peek().
    void Skip(uint32_t count) { next_ += count; }
    // Next(take) when Ready(): a read and an addition, nothing that calls.
    uint32_t Take(bool take) {
      const uint32_t output = outputs_[next_];
      next_ += AsNumber(take);
      return output;
    }

    // The next output when take is true. When take is false nothing is drawn, and the value
    // means nothing.
    uint32_t Next(bool take) {
      if (Ready()) [[likely]] {
        return Take(take);
      }
      if (!take) return 0;
      const Drawn drawn = random_.DrawAfter(pending_ ? random_.MTI : next_);
      next_ = drawn.next;
      pending_ = false;
      return drawn.output;
    }
    uint32_t Next() { return Next(true); }

    // Hands the position back; once only, until the next Resume().
    void Release() {
      if (held_ && !pending_) random_.MTI = next_;
      held_ = false;
    }
    void Resume() {
      // A stored seed takes effect at the next draw, which goes the ordinary way; until then
      // the position stays where it was.
      pending_ = random_.ReseedPending();
      next_ = pending_ ? kStateSize : random_.MTI;
      held_ = true;
    }

   private:
    Random& random_;
    const uint32_t* const outputs_;
    uint32_t next_ = 0;  // below kStateSize: outputs_[next_] is the next output
    bool pending_ = false;
    bool held_ = false;
  };

  // Outputs drawn since the object was made, for measurements.
  uint64_t draw_count() const { return drawn_before_block_ + MTI; }
  // Calls of RANDOMPOISSON since the object was made, for measurements.
  uint64_t poisson_call_count() const { return poisson_calls_; }

 private:
  static constexpr uint32_t kStateSize = 624;
  // The largest mean for which RANDOMPOISSON decides on logarithms; see random.cpp.
  static constexpr int32_t kMaxEstimatedMean = 700;

  bool ReseedPending() const { return RANDSEED != OLDRANDSEED || !initialised_; }
  struct Drawn {
    uint32_t output;
    uint32_t next;  // MTI after the draw
  };
  // One draw the ordinary way from position `next` of the block, for a cursor.
  Drawn DrawAfter(uint32_t next);
  void Reinitialise();
  // Regenerates the whole block of state words.
  void Twist();
  // Twists and tempers the new block into outputs_, all at once, on the path chosen.
  void Refill();
  // exp(-MEAN) as a double, cached for the last mean seen.
  double Threshold(int32_t MEAN);

  std::array<uint32_t, kStateSize> MT{};
  std::array<uint32_t, kStateSize> outputs_{};  // the tempered outputs of the current block
  uint32_t MTI = kStateSize;                    // index of the next output to be used
  bool initialised_ = false;
  // Outputs drawn before the current block, so that draw_count() is this plus MTI. It starts
  // at minus one block (modulo 2^64): the first refill brings it to 0.
  uint64_t drawn_before_block_ = uint64_t{0} - kStateSize;
  uint64_t poisson_calls_ = 0;
  RefillPath refill_path_ = DefaultRefillPath();
  bool threshold_known_ = false;
  int32_t threshold_mean_ = 0;
  double threshold_ = 1.0;
  int64_t log_threshold_ = 0;           // log2(threshold_) * 2^32 for means 1..kMaxEstimatedMean
  std::vector<int16_t> poisson_draws_;  // draws of the current RANDOMPOISSON from past blocks
};

}  // namespace marlune
