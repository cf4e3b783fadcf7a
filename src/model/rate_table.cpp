#include "model/rate_table.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <new>

#include "model/error.hpp"

namespace marlune {

namespace {

// Bitwise equality, so that a change between 0 and -0 also counts as a change.
bool SameBits(double a, double b) {
  return std::bit_cast<uint64_t>(a) == std::bit_cast<uint64_t>(b);
}

}  // namespace

void RateTable::Use(const RateTriple& triple, double SINK) {
  if (valid_ && SameBits(triple.M, triple_.M) && SameBits(triple.ALPHA, triple_.ALPHA) &&
      SameBits(triple.BETA, triple_.BETA) && SameBits(SINK, SINK_)) {
    return;
  }
  triple_ = triple;
  SINK_ = SINK;
  valid_ = true;
  values_.clear();
}

uint64_t RateTable::Evaluate(int32_t n, bool sink) {
  const double rate = DENSITY_RATE(triple_, n, sink, SINK_);
  constexpr uint64_t kOutputs = uint64_t{1} << 32;
  uint64_t threshold;
  if (rate != rate) {
    threshold = test_ == Test::kBelow ? 0 : kOutputs;  // every comparison with NaN is false
  } else {
    const double scaled = rate * 0x1p32;
    const double count = test_ == Test::kBelow ? std::ceil(scaled) : std::floor(scaled) + 1;
    threshold = count <= 0 ? 0 : count >= 0x1p32 ? kOutputs : static_cast<uint64_t>(count);
  }
  if (n >= 0) {
    const size_t slot = 2 * static_cast<size_t>(n) + (sink ? 1 : 0);
    if (slot >= values_.size()) {
      // Room for this count, and as much again for counts to come.
      const size_t size = std::max(slot + 2, 2 * values_.size());
      if (!MemoryFits(size - values_.size(), sizeof(uint64_t))) return threshold;
      try {
        values_.resize(size, kUnknown);
      } catch (const std::bad_alloc&) {
        return threshold;  // not kept: the rate is evaluated again next time
      }
    }
    values_[slot] = threshold;
  }
  return threshold;
}

}  // namespace marlune
