/*
 * Turns density-dependent rates into integer thresholds and keeps them by count, so that a rate
 * need not be computed again while its parameters stay the same. Use stores the parameters and
 * empties the kept values when any of them changes; Evaluate works from what the last Use stored,
 * keeps the threshold where memory allows and returns it either way. ScaledRateTable does the same
 * with one list per pair of habitat and age factors.
 */
#include "model/rate_table.hpp"

#include <algorithm>
#include <cmath>
#include <new>

#include "model/bit_cast.hpp"
#include "model/error.hpp"

namespace marlune {

namespace {

// Bitwise equality, so that a change between 0 and -0 also counts as a change.
bool SameBits(double a, double b) {
  return BitCast<uint64_t>(a) == BitCast<uint64_t>(b);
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

// Counts the 32-bit outputs u for which u * 2^-32 is below rate or, for the other test, not above
// it: a rate of 0.25 gives 2^30 or 2^30 + 1.
uint64_t ThresholdOf(double rate, RateTable::Test test) {
  constexpr uint64_t kOutputs = uint64_t{1} << 32;
  if (rate != rate) {
    return test == RateTable::Test::kBelow ? 0 : kOutputs;  // every comparison with NaN is false
  }
  const double scaled = rate * 0x1p32;
  const double count = test == RateTable::Test::kBelow ? std::ceil(scaled) : std::floor(scaled) + 1;
  // The limits are applied before the cast, because converting a negative or too large double to
  // an unsigned integer is undefined.
  return count <= 0 ? 0 : count >= 0x1p32 ? kOutputs : static_cast<uint64_t>(count);
}

uint64_t RateTable::Evaluate(int32_t n, bool sink) {
  const uint64_t threshold = ThresholdOf(DENSITY_RATE(triple_, n, sink, SINK_), test_);
  if (n >= 0) {
    // Each count has two neighbouring slots, the second for sink: n = 3 uses 6 and 7.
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

void ScaledRateTable::Use(const RateTriple& triple,
                          const std::vector<std::pair<double, double>>& classes) {
  bool same = valid_ && SameBits(triple.M, triple_.M) && SameBits(triple.ALPHA, triple_.ALPHA) &&
              SameBits(triple.BETA, triple_.BETA) && classes.size() == classes_.size();
  for (size_t i = 0; same && i < classes.size(); ++i) {
    same = SameBits(classes[i].first, classes_[i].first) &&
           SameBits(classes[i].second, classes_[i].second);
  }
  if (same) return;
  triple_ = triple;
  classes_ = classes;
  valid_ = true;
  values_.clear();
  values_.resize(classes.size());
}

uint64_t ScaledRateTable::Evaluate(int32_t n, size_t klass) {
  // at() throws for a class out of range before values_ is indexed unchecked; Use gives both the
  // same length.
  const auto [habitat, age] = classes_.at(klass);
  const uint64_t threshold = ThresholdOf(SCALED_DENSITY_RATE(triple_, n, habitat, age), test_);
  if (n >= 0) {
    std::vector<uint64_t>& values = values_[klass];
    const size_t slot = static_cast<size_t>(n);
    if (slot >= values.size()) {
      const size_t size = std::max(slot + 1, 2 * values.size());
      if (!MemoryFits(size - values.size(), sizeof(uint64_t))) return threshold;
      try {
        values.resize(size, kUnknown);
      } catch (const std::bad_alloc&) {
        return threshold;
      }
    }
    values[slot] = threshold;
  }
  return threshold;
}

}  // namespace marlune
