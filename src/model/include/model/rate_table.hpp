#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "rates.hpp"

namespace marlune {

// Rates of one triple as a function of the cell count, evaluated lazily, each count at most
// once while the triple and the sink factor stay the same. A failing evaluation is not stored,
// so the error surfaces again wherever that count is met. The table grows with the largest count
// met; when the memory for that cannot be had, counts beyond it are evaluated each time.
//
// The table holds each rate as the draw it is compared with would use it: the number of
// generator outputs u for which the event happens, so that a draw is tested as u < threshold.
// For events that need RANDOM() < rate that is the number of u with u * 2^-32 < rate; for
// events that need RANDOM() <= rate (survival: RANDOM() > rate is death), those with
// u * 2^-32 <= rate. Both are exact, since u * 2^-32 and rate * 2^32 are.
class RateTable {
 public:
  enum class Test { kBelow, kAtMost };

  explicit RateTable(Test test) : test_(test) {}

  // Forgets every value unless the triple and sink factor are those of the table.
  void Use(const RateTriple& triple, double SINK);

  // A pass's copy of where the values are, so that it stays in registers.
  class Reader {
   public:
    explicit Reader(RateTable& table)
        : table_(table), values_(table.values_.data()), size_(table.values_.size()) {}
    // The threshold for count n in plain or sink habitat, when it is known already.
    bool Known(int32_t n, bool sink, uint64_t& threshold) const {
      // The values of count n in plain and in sink habitat sit side by side.
      const size_t slot = 2 * static_cast<size_t>(static_cast<uint32_t>(n)) + (sink ? 1 : 0);
      if (slot >= size_) return false;
      threshold = values_[slot];
      return threshold != kUnknown;
    }
    // The threshold for count n in plain or sink habitat.
    uint64_t Threshold(int32_t n, bool sink) {
      uint64_t threshold;
      if (Known(n, sink, threshold)) [[likely]]
        return threshold;
      threshold = table_.Evaluate(n, sink);
      values_ = table_.values_.data();
      size_ = table_.values_.size();
      return threshold;
    }

   private:
    RateTable& table_;
    const uint64_t* values_;
    size_t size_;
  };

 private:
  static constexpr uint64_t kUnknown = ~uint64_t{0};  // a count not yet evaluated
  uint64_t Evaluate(int32_t n, bool sink);
  Test test_;
  RateTriple triple_;
  double SINK_ = 0;
  bool valid_ = false;
  std::vector<uint64_t> values_;
};

// The thresholds of one triple when a habitat table or rates by age and sex scale its maximum:
// a class of animals is a pair of multipliers (habitat, age), and each class keeps its own
// values by count, evaluated lazily as RateTable does, with SCALED_DENSITY_RATE. Apart from the
// plain table, so that a batch without such tables runs exactly as before.
class ScaledRateTable {
 public:
  explicit ScaledRateTable(RateTable::Test test) : test_(test) {}

  // Forgets every value unless the triple and the classes' multipliers are those of the table.
  void Use(const RateTriple& triple, const std::vector<std::pair<double, double>>& classes);

  // The threshold for count n in the class of that index.
  uint64_t Threshold(int32_t n, size_t klass) {
    if (n >= 0 && klass < values_.size()) {
      const std::vector<uint64_t>& values = values_[klass];
      const size_t slot = static_cast<uint32_t>(n);
      if (slot < values.size() && values[slot] != kUnknown) [[likely]]
        return values[slot];
    }
    return Evaluate(n, klass);
  }

 private:
  static constexpr uint64_t kUnknown = ~uint64_t{0};
  uint64_t Evaluate(int32_t n, size_t klass);
  RateTable::Test test_;
  RateTriple triple_;
  std::vector<std::pair<double, double>> classes_;
  bool valid_ = false;
  std::vector<std::vector<uint64_t>> values_;
};

// The threshold of a rate for a draw tested as u < threshold (kBelow) or as u <= rate (kAtMost),
// as RateTable keeps it.
uint64_t ThresholdOf(double rate, RateTable::Test test);

}  // namespace marlune
