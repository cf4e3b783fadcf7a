#include "model/random.hpp"

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <string_view>

#include "model/error.hpp"
#include "model/extended.hpp"

// The vector path is compiled for x86-64 only, in functions marked for AVX2 alone, so that the
// rest of the program still runs on any x86-64 processor; it is taken only after a check of
// the processor at run time.
#if defined(__x86_64__) && defined(__GNUC__)
#define MARLUNE_VECTOR_REFILL 1
#include <immintrin.h>
#endif

namespace marlune {

namespace {

constexpr uint32_t kStateWords = 624;
constexpr uint32_t kShift = 397;

// The next state word from the upper bit of one word, the lower bits of the next and a word
// further on. The matrix term is selected by a mask rather than a branch: the low bit is random.
inline uint32_t NextWord(uint32_t word, uint32_t following, uint32_t far) {
  const uint32_t y = (word & 0x80000000u) | (following & 0x7fffffffu);
  return far ^ (y >> 1) ^ ((0u - (y & 1u)) & 0x9908b0dfu);
}

inline uint32_t Temper(uint32_t y) {
  y ^= y >> 11;
  y ^= (y << 7) & 0x9d2c5680u;
  y ^= (y << 15) & 0xefc60000u;
  y ^= y >> 18;
  return y;
}

#ifdef MARLUNE_VECTOR_REFILL

// NextWord and Temper on eight words at once.
__attribute__((target("avx2"))) inline __m256i NextWords(__m256i word, __m256i following,
                                                         __m256i far) {
  const __m256i y =
      _mm256_or_si256(_mm256_and_si256(word, _mm256_set1_epi32(static_cast<int>(0x80000000u))),
                      _mm256_and_si256(following, _mm256_set1_epi32(0x7fffffff)));
  const __m256i odd =
      _mm256_sub_epi32(_mm256_setzero_si256(), _mm256_and_si256(y, _mm256_set1_epi32(1)));
  const __m256i matrix = _mm256_and_si256(odd, _mm256_set1_epi32(static_cast<int>(0x9908b0dfu)));
  return _mm256_xor_si256(_mm256_xor_si256(far, _mm256_srli_epi32(y, 1)), matrix);
}

__attribute__((target("avx2"))) inline __m256i TemperWords(__m256i y) {
  y = _mm256_xor_si256(y, _mm256_srli_epi32(y, 11));
  y = _mm256_xor_si256(y, _mm256_and_si256(_mm256_slli_epi32(y, 7),
                                           _mm256_set1_epi32(static_cast<int>(0x9d2c5680u))));
  y = _mm256_xor_si256(y, _mm256_and_si256(_mm256_slli_epi32(y, 15),
                                           _mm256_set1_epi32(static_cast<int>(0xefc60000u))));
  return _mm256_xor_si256(y, _mm256_srli_epi32(y, 18));
}

// Words i..i+7 of the new state from the far words starting at `far`, each tempered into
// `out` as well. Both loads of the old words come before the store, and the next eight words
// are loaded only after it, so the words read are the old ones except the far words, which
// are read after they were replaced exactly when the scalar loop reads them so.
__attribute__((target("avx2"))) inline void NextEight(uint32_t* mt, uint32_t* out, uint32_t i,
                                                      uint32_t far) {
  const __m256i next = NextWords(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(mt + i)),
                                 _mm256_loadu_si256(reinterpret_cast<const __m256i*>(mt + i + 1)),
                                 _mm256_loadu_si256(reinterpret_cast<const __m256i*>(mt + far)));
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(mt + i), next);
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i), TemperWords(next));
}

// The scalar twist and tempering in one pass, eight words at a time. The far word of word i is
// word i + 397 (not yet replaced) below 227 and word i - 227 (already replaced) from there on,
// so eight consecutive words have consecutive far words except across 227: words 224..226 are
// made one by one, as are the last four, whose following word wraps round to word 0 for 623.
__attribute__((target("avx2"))) void RefillVector(uint32_t* mt, uint32_t* out) {
  constexpr uint32_t kTurn = kStateWords - kShift;  // 227
  uint32_t i = 0;
  for (; i + 8 <= kTurn; i += 8) NextEight(mt, out, i, i + kShift);
  for (; i < kTurn; ++i) {
    mt[i] = NextWord(mt[i], mt[i + 1], mt[i + kShift]);
    out[i] = Temper(mt[i]);
  }
  for (; i + 8 < kStateWords; i += 8) NextEight(mt, out, i, i - kTurn);
  for (; i < kStateWords - 1; ++i) {
    mt[i] = NextWord(mt[i], mt[i + 1], mt[i - kTurn]);
    out[i] = Temper(mt[i]);
  }
  mt[i] = NextWord(mt[i], mt[0], mt[kShift - 1]);
  out[i] = Temper(mt[i]);
}

#endif

}  // namespace

bool Random::VectorRefillAvailable() {
#ifdef MARLUNE_VECTOR_REFILL
  // The processor does not change under a running program: the answer is computed once and is
  // constant from then on. The check includes the system's support for the vector registers.
  static const bool available = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") != 0;
  }();
  return available;
#else
  return false;
#endif
}

Random::RefillPath Random::DefaultRefillPath() {
  // Computed once, at the first generator made, and constant from then on, like the check of
  // the processor it rests on; MARLUNE_GENERATOR=scalar lets a whole program be checked on the
  // portable path without changing its code.
  static const RefillPath path = [] {
    const char* forced = std::getenv("MARLUNE_GENERATOR");
    if (forced != nullptr && std::string_view(forced) == "scalar") return RefillPath::kScalar;
    return VectorRefillAvailable() ? RefillPath::kVector : RefillPath::kScalar;
  }();
  return path;
}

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
  uint32_t i = 0;
  for (; i < kStateSize - kShift; ++i) MT[i] = NextWord(MT[i], MT[i + 1], MT[i + kShift]);
  for (; i < kStateSize - 1; ++i) MT[i] = NextWord(MT[i], MT[i + 1], MT[i + kShift - kStateSize]);
  MT[kStateSize - 1] = NextWord(MT[kStateSize - 1], MT[0], MT[kShift - 1]);
}

void Random::Refill() {
  static_assert(kStateSize == kStateWords && kShift < kStateSize);
#ifdef MARLUNE_VECTOR_REFILL
  if (refill_path_ == RefillPath::kVector) {
    RefillVector(MT.data(), outputs_.data());
  } else
#endif
  {
    Twist();
    for (uint32_t i = 0; i < kStateSize; ++i) outputs_[i] = Temper(MT[i]);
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
