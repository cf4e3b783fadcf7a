// Text of the numbers written to the output file and shown as the extinction probability.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "model/output_file.hpp"

namespace marlune {

namespace {

// A non-negative integer in base 10^9 limbs, least significant first: just enough arithmetic to
// write out m * 2^e exactly.
class Decimal {
 public:
  explicit Decimal(uint64_t value) {
    do {
      limbs_.push_back(static_cast<uint32_t>(value % kBase));
      value /= kBase;
    } while (value != 0);
  }

  void Multiply(uint32_t factor) {
    uint64_t carry = 0;
    for (uint32_t& limb : limbs_) {
      const uint64_t product = static_cast<uint64_t>(limb) * factor + carry;
      limb = static_cast<uint32_t>(product % kBase);
      carry = product / kBase;
    }
    while (carry != 0) {
      limbs_.push_back(static_cast<uint32_t>(carry % kBase));
      carry /= kBase;
    }
  }

  // Multiplies by base^count, in steps of base^step that still fit in 32 bits.
  void MultiplyByPower(uint32_t base, uint32_t step_factor, int step, int count) {
    for (; count >= step; count -= step) Multiply(step_factor);
    for (; count > 0; --count) Multiply(base);
  }

  std::string Digits() const {
    std::string text = std::to_string(limbs_.back());
    char buffer[16];
    for (size_t i = limbs_.size() - 1; i-- > 0;) {
      std::snprintf(buffer, sizeof buffer, "%09u", limbs_[i]);
      text += buffer;
    }
    return text;
  }

 private:
  static constexpr uint64_t kBase = 1000000000;
  std::vector<uint32_t> limbs_;
};

}  // namespace

std::string FormatMean(Extended value) {
  constexpr int kDigits = 17;
  if (value == 0) return " 0.0000000000000000E+0000";
  const bool negative = value.signbit();

  // |value| = m * 2^e exactly, with m the 64-bit significand.
  const uint64_t m = value.significand();
  const int e = value.exponent() - 63;

  // value = N * 10^shift: N = m * 2^e for e >= 0, otherwise m * 5^-e with shift = e.
  Decimal n(m);
  int shift = 0;
  if (e >= 0) {
    n.MultiplyByPower(2, 1u << 29, 29, e);
  } else {
    n.MultiplyByPower(5, 1220703125u, 13, -e);
    shift = e;
  }
  std::string digits = n.Digits();
  int exponent = static_cast<int>(digits.size()) - 1 + shift;
  digits.resize(kDigits + 1, '0');

  // Half up on the exact expansion: only the first dropped digit decides.
  const bool round_up = digits[kDigits] >= '5';
  digits.resize(kDigits);
  if (round_up) {
    int i = kDigits - 1;
    while (i >= 0 && digits[i] == '9') digits[i--] = '0';
    if (i >= 0) {
      ++digits[i];
    } else {
      digits.insert(digits.begin(), '1');
      digits.pop_back();
      ++exponent;
    }
  }

  char buffer[48];
  std::snprintf(buffer, sizeof buffer, "%c%c.%sE%c%04d", negative ? '-' : ' ', digits[0],
                digits.c_str() + 1, exponent < 0 ? '-' : '+', std::abs(exponent));
  return buffer;
}

std::string FormatProbability(int32_t extinct, int32_t runs) {
  // Rounding extinct / runs half up to hundredths in exact integer arithmetic: a quotient of two
  // counts lies far enough from any other tie that this is the rounding of the decimal value.
  const int64_t hundredths = (int64_t{200} * extinct + runs) / (int64_t{2} * runs);
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%lld.%02lld", static_cast<long long>(hundredths / 100),
                static_cast<long long>(hundredths % 100));
  return buffer;
}

}  // namespace marlune
