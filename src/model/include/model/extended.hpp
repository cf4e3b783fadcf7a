#pragma once

#include <bit>
#include <compare>
#include <concepts>
#include <cstdint>
#include <iosfwd>

#include "model/bit_cast.hpp"

namespace marlune {

// The model's extended-precision number: a sign, a 15-bit biased exponent and a 64-bit
// significand whose integer bit is stored, laid out as the 80-bit extended format. The rates,
// the reading of real texts, the Poisson product and the means are defined in this format, and
// it is computed here in integer arithmetic only, so that every machine and compiler gives the
// same bits.
//
// +, -, * and / and the conversion to double round to nearest, ties to even. Results below the
// normal range are gradual (denormal), results beyond the largest finite value are infinities,
// and invalid operations (inf - inf, 0 * inf, 0 / 0, inf / inf) give a NaN. Conversions from
// integers and doubles are exact.
class Extended {
 public:
  constexpr Extended() = default;  // +0

  // Integers and doubles convert exactly, so the conversions are implicit, like the built-in
  // ones to a wider floating type.
  template <std::integral T>
  requires(!std::same_as<T, bool>) constexpr Extended(T value) {
    if (value == 0) return;
    const bool negative = value < 0;
    const uint64_t magnitude =
        negative ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
    const int shift = std::countl_zero(magnitude);
    *this = Normalized(negative, 63 - shift, magnitude << shift);
  }

  constexpr Extended(double value) {
    const auto bits = BitCast<uint64_t>(value);
    const bool negative = (bits >> 63) != 0;
    const auto field = static_cast<int32_t>((bits >> 52) & 0x7FF);
    const uint64_t fraction = bits & ((uint64_t{1} << 52) - 1);
    if (field == 0x7FF) {
      *this = fraction == 0 ? Infinity(negative) : NaN();
    } else if (field == 0) {
      sign_exponent_ = negative ? kSignBit : 0;
      if (fraction == 0) return;
      const int shift = std::countl_zero(fraction);
      *this = Normalized(negative, 63 - shift - 1074, fraction << shift);
    } else {
      *this = Normalized(negative, field - 1023, ((uint64_t{1} << 52) | fraction) << 11);
    }
  }

  // The value with these fields: sign in bit 15 and biased exponent in bits 0..14 of the first,
  // the significand with its integer bit in the second.
  static constexpr Extended FromBits(uint16_t sign_exponent, uint64_t significand) {
    Extended x;
    x.sign_exponent_ = sign_exponent;
    x.significand_ = significand;
    return x;
  }
  static constexpr Extended Infinity(bool negative = false) {
    return FromBits(static_cast<uint16_t>((negative ? kSignBit : 0) | kMaxField), kIntegerBit);
  }
  // The NaN that invalid operations give (negative, quiet, no payload).
  static constexpr Extended NaN() {
    return FromBits(kSignBit | kMaxField, kIntegerBit | (kIntegerBit >> 1));
  }

  constexpr uint16_t sign_exponent() const { return sign_exponent_; }
  constexpr uint64_t significand() const { return significand_; }
  constexpr bool signbit() const { return (sign_exponent_ & kSignBit) != 0; }
  // For finite values, value = significand() * 2^(exponent() - 63); denormals have
  // exponent() = -16382 and a significand without its integer bit.
  constexpr int32_t exponent() const {
    const int32_t field = sign_exponent_ & kMaxField;
    return (field == 0 ? 1 : field) - kBias;
  }

  constexpr bool IsZero() const { return (sign_exponent_ & kMaxField) == 0 && significand_ == 0; }
  constexpr bool IsInf() const {
    return (sign_exponent_ & kMaxField) == kMaxField && significand_ == kIntegerBit;
  }
  // NaNs, and the encodings that the format leaves invalid (a normal exponent without the
  // integer bit), which are treated as NaNs.
  constexpr bool IsNaN() const {
    const int32_t field = sign_exponent_ & kMaxField;
    if (field == kMaxField) return significand_ != kIntegerBit;
    return field != 0 && (significand_ & kIntegerBit) == 0;
  }
  constexpr bool IsFinite() const { return (sign_exponent_ & kMaxField) != kMaxField && !IsNaN(); }

  // Rounded to nearest even, with double's denormals; beyond double's range an infinity.
  explicit operator double() const;
  // Truncated toward zero. Values beyond the range give its nearest end, a NaN 0.
  int64_t ToInt64() const;

  constexpr Extended operator-() const {
    return FromBits(static_cast<uint16_t>(sign_exponent_ ^ kSignBit), significand_);
  }
  friend Extended operator+(Extended a, Extended b);
  friend Extended operator-(Extended a, Extended b) { return a + -b; }
  friend Extended operator*(Extended a, Extended b);
  friend Extended operator/(Extended a, Extended b);
  Extended& operator+=(Extended b) { return *this = *this + b; }
  Extended& operator-=(Extended b) { return *this = *this - b; }
  Extended& operator*=(Extended b) { return *this = *this * b; }
  Extended& operator/=(Extended b) { return *this = *this / b; }

  // IEEE comparison: -0 equals +0, a NaN is unordered with everything, itself included.
  friend std::partial_ordering operator<=>(Extended a, Extended b);
  friend bool operator==(Extended a, Extended b) {
    return (a <=> b) == std::partial_ordering::equivalent;
  }

 private:
  static constexpr uint16_t kSignBit = 0x8000;
  static constexpr int32_t kMaxField = 0x7FFF;
  static constexpr int32_t kBias = 16383;
  static constexpr uint64_t kIntegerBit = uint64_t{1} << 63;

  // A normal value from its unbiased exponent and a significand with the integer bit set.
  static constexpr Extended Normalized(bool negative, int32_t exponent, uint64_t significand) {
    return FromBits(static_cast<uint16_t>((negative ? kSignBit : 0) | (exponent + kBias)),
                    significand);
  }

  uint64_t significand_ = 0;
  uint16_t sign_exponent_ = 0;
};

inline Extended Abs(Extended x) {
  return Extended::FromBits(static_cast<uint16_t>(x.sign_exponent() & 0x7FFF), x.significand());
}

// x with its fraction dropped (toward zero), keeping the sign of a zero result.
Extended Trunc(Extended x);

// e^x, ln x and log2 x, each within a small fraction of a unit in the last place beyond the
// correct rounding to nearest, and correctly rounded but for arguments whose exact result lies
// within about 2^-120 (relative) of a midpoint between two neighbours. Special values: Exp(-inf)
// = +0, Exp(+inf) = +inf, Exp(NaN) = NaN; Log and Log2 give -inf for zeros, +inf for +inf, and a
// NaN for NaNs and for arguments below zero. Exact cases are exact: Exp(0) = 1, Log(1) = 0,
// Log2(2^k) = k.
Extended Exp(Extended x);
Extended Log(Extended x);
Extended Log2(Extended x);

// For test messages: the fields in hexadecimal and the nearest double.
std::ostream& operator<<(std::ostream& out, Extended x);

}  // namespace marlune
