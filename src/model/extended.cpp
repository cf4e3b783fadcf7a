#include "model/extended.hpp"

#include <array>
#include <limits>
#include <ostream>
#include <type_traits>
#include <utility>

namespace marlune {

namespace {

constexpr int32_t kBias = 16383;
constexpr int32_t kMaxField = 0x7FFF;
constexpr uint16_t kSignBit = 0x8000;
constexpr uint64_t kTop = uint64_t{1} << 63;

// An unsigned 128-bit integer in two words: the exact product of two significands, and the
// fixed-point values of exp and ln. Written out in 64-bit words so that it means the same on
// every compiler.
struct U128 {
  uint64_t hi = 0;
  uint64_t lo = 0;

  constexpr bool IsZero() const { return hi == 0 && lo == 0; }
  friend constexpr bool operator==(const U128&, const U128&) = default;
  friend constexpr auto operator<=>(const U128&, const U128&) = default;
};

constexpr U128 Add(U128 a, U128 b) {
  const uint64_t lo = a.lo + b.lo;
  return {a.hi + b.hi + (lo < a.lo ? 1 : 0), lo};
}

constexpr U128 Sub(U128 a, U128 b) {
  return {a.hi - b.hi - (a.lo < b.lo ? 1 : 0), a.lo - b.lo};
}

// Shifts for 0 <= n < 128.
constexpr U128 ShiftLeft(U128 a, int n) {
  if (n == 0) return a;
  if (n >= 64) return {a.lo << (n - 64), 0};
  return {(a.hi << n) | (a.lo >> (64 - n)), a.lo << n};
}

constexpr U128 ShiftRight(U128 a, int n) {
  if (n == 0) return a;
  if (n >= 64) return {0, a.hi >> (n - 64)};
  return {a.hi >> n, (a.lo >> n) | (a.hi << (64 - n))};
}

// Shifts right by any n >= 0 and sets sticky when a 1 bit was shifted out.
constexpr U128 ShiftRightSticky(U128 a, int64_t n, bool& sticky) {
  if (n >= 128) {
    sticky = sticky || !a.IsZero();
    return {};
  }
  const int shift = static_cast<int>(n);
  if (shift > 0) sticky = sticky || !(ShiftLeft(a, 128 - shift)).IsZero();
  return ShiftRight(a, shift);
}

constexpr int CountLeadingZeros(U128 a) {
  return a.hi != 0 ? std::countl_zero(a.hi) : 64 + std::countl_zero(a.lo);
}

#if defined(__SIZEOF_INT128__)
__extension__ typedef unsigned __int128 NativeU128;
#endif

// The exact product. A compiler's own 128-bit integers give the same bits faster; the 32-bit
// halves are the portable way, and the one that constant evaluation takes.
constexpr U128 Mul64(uint64_t a, uint64_t b) {
#if defined(__SIZEOF_INT128__)
  if (!std::is_constant_evaluated()) {
    const NativeU128 p = static_cast<NativeU128>(a) * b;
    return {static_cast<uint64_t>(p >> 64), static_cast<uint64_t>(p)};
  }
#endif
  constexpr uint64_t kLow = 0xFFFFFFFF;
  const uint64_t a0 = a & kLow, a1 = a >> 32, b0 = b & kLow, b1 = b >> 32;
  const uint64_t p00 = a0 * b0, p01 = a0 * b1, p10 = a1 * b0, p11 = a1 * b1;
  const uint64_t middle = (p00 >> 32) + (p01 & kLow) + (p10 & kLow);
  return {p11 + (p01 >> 32) + (p10 >> 32) + (middle >> 32), (middle << 32) | (p00 & kLow)};
}

static_assert(Mul64(~uint64_t{0}, ~uint64_t{0}) == U128{0xfffffffffffffffe, 1});
static_assert(Mul64(0x8000000000000001, 0xFFFFFFFF00000001) ==
              U128{0x7fffffff80000001, 0x7fffffff00000001});
static_assert(Mul64(0xb8aa3b295c17f0bb, 0xc9e3b39803f2f6af) ==
              U128{0x91a1e8f29e45c2bf, 0xeec03640b77741d5});

// floor(a * b / 2^128).
constexpr U128 MulHigh(U128 a, U128 b) {
  const U128 hh = Mul64(a.hi, b.hi), hl = Mul64(a.hi, b.lo), lh = Mul64(a.lo, b.hi);
  const uint64_t ll_hi = Mul64(a.lo, b.lo).hi;
  uint64_t middle = ll_hi + hl.lo;
  uint64_t carry = middle < hl.lo ? 1 : 0;
  middle += lh.lo;
  carry += middle < lh.lo ? 1 : 0;
  return Add(Add(hh, {0, hl.hi}), Add({0, lh.hi}, {0, carry}));
}

// floor(a / d) for a divisor below 2^32, in 32-bit steps.
constexpr U128 DivSmall(U128 a, uint32_t d) {
  uint64_t remainder = 0;
  uint64_t words[4] = {a.hi >> 32, a.hi & 0xFFFFFFFF, a.lo >> 32, a.lo & 0xFFFFFFFF};
  for (uint64_t& w : words) {
    const uint64_t current = (remainder << 32) | w;
    w = current / d;
    remainder = current % d;
  }
  return {(words[0] << 32) | words[1], (words[2] << 32) | words[3]};
}

// floor((high * 2^64 + low) / divisor) for high < divisor and a divisor with its top bit set,
// by two steps of long division in 32-bit digits, each estimating a digit from the divisor's
// upper half and correcting it at most twice.
uint64_t Div128By64(uint64_t high, uint64_t low, uint64_t divisor, uint64_t& remainder) {
  constexpr uint64_t kBase = uint64_t{1} << 32;
  const uint64_t d1 = divisor >> 32, d0 = divisor & 0xFFFFFFFF;
  const uint64_t n1 = low >> 32, n0 = low & 0xFFFFFFFF;
  const auto digit = [&](uint64_t upper, uint64_t next) {
    uint64_t q = upper / d1;
    uint64_t r = upper - q * d1;
    while (q >= kBase || q * d0 > ((r << 32) | next)) {
      --q;
      r += d1;
      if (r >= kBase) break;
    }
    return q;
  };
  const uint64_t q1 = digit(high, n1);
  const uint64_t middle = (high << 32) + n1 - q1 * divisor;  // the remainder, below the divisor
  const uint64_t q0 = digit(middle, n0);
  remainder = (middle << 32) + n0 - q0 * divisor;
  return (q1 << 32) | q0;
}

// floor(x * 2^64 / d) for x < d and a divisor with its top bit set, and the remainder: one
// step of long division in 64-bit digits. The digit estimated from the leading words is at
// most two too large and is corrected against the full product.
uint64_t DivideStep(U128 x, U128 d, U128& remainder) {
  uint64_t q = ~uint64_t{0};
  if (x.hi < d.hi) {
    uint64_t unused;
    q = Div128By64(x.hi, x.lo, d.hi, unused);
  }
  // q * d in three words (top, rest), against the dividend x.hi, x.lo, 0.
  const U128 low = Mul64(q, d.lo), high = Mul64(q, d.hi);
  U128 rest = Add({high.lo, 0}, low);
  uint64_t top = high.hi + (rest.hi < high.lo ? 1 : 0);
  while (top > x.hi || (top == x.hi && rest > U128{x.lo, 0})) {
    --q;
    top -= rest < d ? 1 : 0;
    rest = Sub(rest, d);
  }
  remainder = Sub({x.lo, 0}, rest);
  return q;
}

enum class Kind { kZero, kFinite, kInfinite, kNaN };

// A value taken apart. Finite values have a significand with its top bit set and
// value = significand * 2^(exponent - 63), denormals included.
struct Unpacked {
  Kind kind = Kind::kZero;
  bool negative = false;
  int32_t exponent = 0;
  uint64_t significand = 0;
};

Unpacked Unpack(Extended x) {
  Unpacked u;
  u.negative = x.signbit();
  if (x.IsNaN()) {
    u.kind = Kind::kNaN;
  } else if (x.IsInf()) {
    u.kind = Kind::kInfinite;
  } else if (x.IsZero()) {
    u.kind = Kind::kZero;
  } else {
    u.kind = Kind::kFinite;
    const int shift = std::countl_zero(x.significand());
    u.significand = x.significand() << shift;
    u.exponent = x.exponent() - shift;
  }
  return u;
}

Extended Zero(bool negative) {
  return Extended::FromBits(negative ? kSignBit : 0, 0);
}

// The nearest Extended, ties to even, to (-1)^negative * (sig + s) * 2^(exponent - 127), where
// sig has its top bit set and s is 0 when sticky is false and strictly between 0 and 1
// otherwise. Below the normal range the value is rounded to a denormal; beyond the largest
// finite value it becomes an infinity.
Extended Round(bool negative, int32_t exponent, U128 sig, bool sticky) {
  const uint16_t sign = negative ? kSignBit : 0;
  int32_t field = exponent + kBias;
  if (field >= kMaxField) return Extended::Infinity(negative);
  if (field < 1) {
    sig = ShiftRightSticky(sig, 1 - static_cast<int64_t>(field), sticky);
    field = 0;
  }
  uint64_t kept = sig.hi;
  const bool half = (sig.lo >> 63) != 0;
  sticky = sticky || (sig.lo << 1) != 0;
  if (half && (sticky || (kept & 1) != 0)) {
    if (++kept == 0) {
      kept = kTop;
      if (++field == kMaxField) return Extended::Infinity(negative);
    }
  }
  if (field == 0 && (kept & kTop) != 0) field = 1;  // a denormal rounded up to the normal range
  return Extended::FromBits(static_cast<uint16_t>(sign | field), kept);
}

// v / 2^shift rounded to nearest even, for any shift >= 0.
uint64_t RoundShift(uint64_t v, int64_t shift) {
  if (shift == 0) return v;
  if (shift > 64) return 0;
  if (shift == 64) return v > kTop ? 1 : 0;
  const uint64_t kept = v >> shift;
  const uint64_t rest = v & ((uint64_t{1} << shift) - 1);
  const uint64_t half = uint64_t{1} << (shift - 1);
  return kept + ((rest > half || (rest == half && (kept & 1) != 0)) ? 1 : 0);
}

}  // namespace

Extended operator+(Extended a, Extended b) {
  Unpacked x = Unpack(a), y = Unpack(b);
  if (x.kind == Kind::kNaN || y.kind == Kind::kNaN) return Extended::NaN();
  if (x.kind == Kind::kInfinite) {
    return y.kind == Kind::kInfinite && x.negative != y.negative ? Extended::NaN() : a;
  }
  if (y.kind == Kind::kInfinite) return b;
  if (x.kind == Kind::kZero) return y.kind == Kind::kZero ? Zero(x.negative && y.negative) : b;
  if (y.kind == Kind::kZero) return a;

  if (y.exponent > x.exponent || (y.exponent == x.exponent && y.significand > x.significand)) {
    std::swap(x, y);
  }
  // Both significands at the top of 128 bits: the larger exactly, the smaller shifted to its
  // exponent. What falls off the end only counts as sticky, as the larger leaves 64 bits below
  // its own for the rounding.
  bool sticky = false;
  const U128 big{x.significand, 0};
  const U128 small = ShiftRightSticky({y.significand, 0}, x.exponent - y.exponent, sticky);
  int32_t exponent = x.exponent;
  if (x.negative == y.negative) {
    U128 sum = Add(big, small);
    if (sum < big) {  // carried out of the 128 bits
      sticky = sticky || (sum.lo & 1) != 0;
      sum = ShiftRight(sum, 1);
      sum.hi |= kTop;
      ++exponent;
    }
    return Round(x.negative, exponent, sum, sticky);
  }
  // With bits shifted out the exact difference is a fraction of a unit below big - small:
  // one unit less plus a sticky remainder.
  const U128 difference = Sub(Sub(big, small), {0, sticky ? 1u : 0u});
  if (difference.IsZero()) return Extended();  // exact cancellation gives +0
  const int shift = CountLeadingZeros(difference);
  return Round(x.negative, exponent - shift, ShiftLeft(difference, shift), sticky);
}

Extended operator*(Extended a, Extended b) {
  const Unpacked x = Unpack(a), y = Unpack(b);
  const bool negative = x.negative != y.negative;
  if (x.kind == Kind::kNaN || y.kind == Kind::kNaN) return Extended::NaN();
  if (x.kind == Kind::kInfinite || y.kind == Kind::kInfinite) {
    return x.kind == Kind::kZero || y.kind == Kind::kZero ? Extended::NaN()
                                                          : Extended::Infinity(negative);
  }
  if (x.kind == Kind::kZero || y.kind == Kind::kZero) return Zero(negative);
  U128 product = Mul64(x.significand, y.significand);
  int32_t exponent = x.exponent + y.exponent + 1;
  if ((product.hi & kTop) == 0) {
    product = ShiftLeft(product, 1);
    --exponent;
  }
  return Round(negative, exponent, product, false);
}

Extended operator/(Extended a, Extended b) {
  const Unpacked x = Unpack(a), y = Unpack(b);
  const bool negative = x.negative != y.negative;
  if (x.kind == Kind::kNaN || y.kind == Kind::kNaN) return Extended::NaN();
  if (x.kind == y.kind && (x.kind == Kind::kInfinite || x.kind == Kind::kZero)) {
    return Extended::NaN();
  }
  if (x.kind == Kind::kInfinite || y.kind == Kind::kZero) return Extended::Infinity(negative);
  if (x.kind == Kind::kZero || y.kind == Kind::kInfinite) return Zero(negative);
  // floor(x * 2^127 / y) in two 64-bit quotient digits, and whether a remainder is left.
  uint64_t remainder = 0;
  const uint64_t high =
      Div128By64(x.significand >> 1, x.significand << 63, y.significand, remainder);
  const uint64_t low = Div128By64(remainder, 0, y.significand, remainder);
  U128 quotient{high, low};
  int32_t exponent = x.exponent - y.exponent;
  if ((quotient.hi & kTop) == 0) {
    quotient = ShiftLeft(quotient, 1);
    --exponent;
  }
  return Round(negative, exponent, quotient, remainder != 0);
}

std::partial_ordering operator<=>(Extended a, Extended b) {
  if (a.IsNaN() || b.IsNaN()) return std::partial_ordering::unordered;
  if (a.IsZero() && b.IsZero()) return std::partial_ordering::equivalent;
  if (a.signbit() != b.signbit()) {
    return a.signbit() ? std::partial_ordering::less : std::partial_ordering::greater;
  }
  // The biased exponent, then the significand, order magnitudes, denormals (exponent 0) and
  // zeros included.
  const auto field_a = a.sign_exponent() & kMaxField, field_b = b.sign_exponent() & kMaxField;
  const std::partial_ordering order =
      field_a != field_b ? field_a <=> field_b : a.significand() <=> b.significand();
  return a.signbit() ? 0 <=> order : order;
}

Extended::operator double() const {
  const Unpacked x = Unpack(*this);
  const uint64_t sign = x.negative ? kTop : 0;
  constexpr uint64_t kInfinity = uint64_t{0x7FF} << 52;
  switch (x.kind) {
    case Kind::kZero:
      return BitCast<double>(sign);
    case Kind::kInfinite:
      return BitCast<double>(sign | kInfinity);
    case Kind::kNaN:
      return BitCast<double>(sign | kInfinity | (uint64_t{1} << 51));
    case Kind::kFinite:
      break;
  }
  if (x.exponent > 1023) return BitCast<double>(sign | kInfinity);
  const int32_t field = x.exponent + 1023;
  if (field < 1) {
    // A denormal double, or zero: at most 2^52, which is already the smallest normal's bits.
    return BitCast<double>(sign | RoundShift(x.significand, 11 + int64_t{1} - field));
  }
  // The rounded significand keeps its integer bit, which adds one to the exponent field; a
  // carry to 2^53 adds one more, up to the bits of infinity.
  const uint64_t kept = RoundShift(x.significand, 11);
  return BitCast<double>(sign + (static_cast<uint64_t>(field - 1) << 52) + kept);
}

int64_t Extended::ToInt64() const {
  const Unpacked x = Unpack(*this);
  if (x.kind == Kind::kNaN || x.kind == Kind::kZero) return 0;
  constexpr int64_t kMin = std::numeric_limits<int64_t>::min();
  constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
  if (x.kind == Kind::kInfinite || x.exponent >= 63) return x.negative ? kMin : kMax;
  if (x.exponent < 0) return 0;
  const auto magnitude = static_cast<int64_t>(x.significand >> (63 - x.exponent));
  return x.negative ? -magnitude : magnitude;
}

Extended Trunc(Extended x) {
  if (!x.IsFinite()) return x;
  const int32_t field = x.sign_exponent() & kMaxField;
  const int32_t e = field - kBias;
  if (field == 0 || e < 0) return Zero(x.signbit());
  if (e >= 63) return x;
  const uint64_t fraction_bits = (uint64_t{1} << (63 - e)) - 1;
  return Extended::FromBits(x.sign_exponent(), x.significand() & ~fraction_bits);
}

std::ostream& operator<<(std::ostream& out, Extended x) {
  const auto flags = out.flags();
  out << std::hex << "{0x" << x.sign_exponent() << ", 0x" << x.significand() << "} ";
  out.flags(flags);
  return out << static_cast<double>(x);
}

// exp, ln and log2.
//
// They work on a wider binary number than Extended: a 128-bit significand, the values in
// between truncated rather than rounded (so every step errs downward by under a unit of 2^-127
// of its result), and the result is rounded to Extended once at the end. The series run in
// fixed point:
//
// exp x = 2^k * 2^f with x * log2(e) = k + f, 0 <= f < 1, that product formed from the
//   significand and a 192-bit log2(e); 2^f = 2^(j/64) * e^u with j the first 6 bits of f,
//   u < ln(2)/64, e^u by its Taylor series to u^14/14! and the 64 powers 2^(j/64) by the series
//   to u^31/31! at compile time. For |x| < 2^-30 the fixed point would lose x's low bits, so
//   there e^x = 1 + x * (1 + x/2 + x^2/6 + x^3/24 + x^4/120) in the wide floating form.
// ln x = e * ln 2 + ln m with x = m * 2^e, m in [sqrt(2)/2, sqrt(2)); ln m = 2 atanh s =
//   2 s (1 + s^2/3 + ... + s^50/51), s = (m - 1)/(m + 1), |s| < 0.172, the quotient taken to
//   128 significant bits so that ln m keeps its relative precision near m = 1.
// log2 x = e + ln m * log2(e).
//
// The error before the final rounding stays below about 2^-120 of the result, so the result is
// the correctly rounded one unless the exact value lies that close to a midpoint.

namespace {

// value = (-1)^negative * sig * 2^(exponent - 127), sig's top bit set; zero when sig is 0.
struct Wide {
  bool negative = false;
  int32_t exponent = 0;
  U128 sig;
};

Wide FromUnpacked(const Unpacked& x) {
  return {x.negative, x.exponent, {x.significand, 0}};
}

Wide FromInteger(int32_t value) {
  const Unpacked x = Unpack(Extended(value));
  return x.kind == Kind::kZero ? Wide{} : FromUnpacked(x);
}

// A positive fixed-point value with 127 fraction bits.
Wide FromFixed(U128 fixed) {
  const int shift = CountLeadingZeros(fixed);
  return {false, -shift, ShiftLeft(fixed, shift)};
}

Extended ToExtended(const Wide& w) {
  // The wide results are never exact midpoints, only their truncations can be.
  return w.sig.IsZero() ? Zero(w.negative) : Round(w.negative, w.exponent, w.sig, true);
}

Wide Multiply(const Wide& a, const Wide& b) {
  if (a.sig.IsZero() || b.sig.IsZero()) return {};
  Wide p{a.negative != b.negative, a.exponent + b.exponent + 1, MulHigh(a.sig, b.sig)};
  if ((p.sig.hi & kTop) == 0) {
    p.sig = ShiftLeft(p.sig, 1);
    --p.exponent;
  }
  return p;
}

// The sum with its magnitude truncated: bits of the smaller operand shifted out of the 128
// bits lower a difference by one unit, so that the result is the floor of the exact sum's
// magnitude and compares with every rounding midpoint as the exact sum does.
Wide Add(Wide a, Wide b) {
  if (a.sig.IsZero()) return b;
  if (b.sig.IsZero()) return a;
  if (b.exponent > a.exponent || (b.exponent == a.exponent && b.sig > a.sig)) std::swap(a, b);
  bool sticky = false;
  const U128 small = ShiftRightSticky(b.sig, int64_t{a.exponent} - b.exponent, sticky);
  Wide r{a.negative, a.exponent, {}};
  if (a.negative == b.negative) {
    r.sig = Add(a.sig, small);
    if (r.sig < a.sig) {
      r.sig = ShiftRight(r.sig, 1);
      r.sig.hi |= kTop;
      ++r.exponent;
    }
    return r;
  }
  r.sig = Sub(Sub(a.sig, small), {0, sticky ? 1u : 0u});
  if (r.sig.IsZero()) return {};
  const int shift = CountLeadingZeros(r.sig);
  r.sig = ShiftLeft(r.sig, shift);
  r.exponent -= shift;
  return r;
}

// 1/n! for n = 0..31 with 127 fraction bits, truncated.
constexpr std::array<U128, 32> kInverseFactorials = [] {
  std::array<U128, 32> c{};
  c[0] = {kTop, 0};
  for (uint32_t n = 1; n < c.size(); ++n) c[n] = DivSmall(c[n - 1], n);
  return c;
}();

// e^u for 0 <= u < ln 2 with 128 fraction bits by its Taylor series to the given number of
// terms, in [1, 2) with 127 fraction bits.
constexpr U128 ExpSeries(U128 u, size_t terms) {
  U128 p = kInverseFactorials[terms - 1];
  for (size_t n = terms - 1; n-- > 0;) p = Add(kInverseFactorials[n], MulHigh(p, u));
  return p;
}

// log2(e) * 2^191, ln(2) * 2^128 and sqrt(2) * 2^63, truncated.
constexpr uint64_t kLog2E[3] = {0xeb577aa8dd695a58, 0xbe87fed0691d3e88, 0xb8aa3b295c17f0bb};
constexpr U128 kLn2{0xb17217f7d1cf79ab, 0xc9e3b39803f2f6af};
constexpr uint64_t kSqrt2 = 0xb504f333f9de6484;

// 2^(j/64) for j = 0..63 with 127 fraction bits, each by the full series at compile time.
constexpr std::array<U128, 64> kPowersOfTwo = [] {
  std::array<U128, 64> t{};
  for (uint64_t j = 0; j < t.size(); ++j) {
    t[j] = ExpSeries(MulHigh({j << 58, 0}, kLn2), kInverseFactorials.size());
  }
  return t;
}();

// 1/(2n + 1) for n = 0..25 with 127 fraction bits, truncated.
constexpr std::array<U128, 26> kInverseOdd = [] {
  std::array<U128, 26> c{};
  c[0] = {kTop, 0};
  for (uint32_t n = 1; n < c.size(); ++n) c[n] = DivSmall({kTop, 0}, 2 * n + 1);
  return c;
}();

constexpr Wide kLn2Wide{false, -1, kLn2};
constexpr Wide kLog2EWide{false, 0, {kLog2E[2], kLog2E[1]}};

// e^x for 2^-30 <= |x| < 2^14.
Wide ExpReduced(const Unpacked& x) {
  // t = |x| * log2(e) * 2^128 = significand * kLog2E * 2^(exponent - 126), a 256-bit product
  // shifted right by 113 to 157 bits: k = t's integer part (below 2^15), f its fraction.
  const U128 p0 = Mul64(x.significand, kLog2E[0]);
  const U128 p1 = Mul64(x.significand, kLog2E[1]);
  const U128 p2 = Mul64(x.significand, kLog2E[2]);
  uint64_t product[4];
  product[0] = p0.lo;
  product[1] = p0.hi + p1.lo;
  const uint64_t carry1 = product[1] < p1.lo ? 1 : 0;
  product[2] = p1.hi + carry1 + p2.lo;
  const uint64_t carry2 = product[2] < p2.lo ? 1 : 0;
  product[3] = p2.hi + carry2;
  const int shift = 126 - x.exponent;
  const int words = shift / 64, bits = shift % 64;
  uint64_t t[3] = {};
  for (int i = 0; i < 3 && i + words < 4; ++i) {
    const uint64_t upper = i + words + 1 < 4 ? product[i + words + 1] : 0;
    t[i] = bits == 0 ? product[i + words] : (product[i + words] >> bits) | (upper << (64 - bits));
  }
  auto k = static_cast<int32_t>(t[2]);
  U128 f{t[1], t[0]};
  if (x.negative) {
    // -(k + f) = -(k + 1) + (1 - f)
    k = -k;
    if (!f.IsZero()) {
      f = Sub({}, f);
      --k;
    }
  }
  // 2^f = 2^(j/64) * e^u with u = (f - j/64) * ln 2 < 0.011, whose series ends at u^14/14!.
  const uint64_t j = f.hi >> 58;
  const U128 u = MulHigh({f.hi & ((uint64_t{1} << 58) - 1), f.lo}, kLn2);
  // The product lies in [1, 2): 2^f < 2, and every step truncates.
  const U128 p = ShiftLeft(MulHigh(ExpSeries(u, 15), kPowersOfTwo[j]), 1);
  return {false, k, p};
}

// e^x for 2^-66 <= |x| < 2^-30.
Wide ExpSmall(const Unpacked& x) {
  const Wide w = FromUnpacked(x);
  Wide y = FromFixed(kInverseFactorials[5]);
  for (int n = 4; n >= 1; --n) y = Add(FromFixed(kInverseFactorials[n]), Multiply(y, w));
  return Add(FromFixed(kInverseFactorials[0]), Multiply(w, y));
}

// ln x (or log2 x) for finite x > 0 other than a power of two.
Wide LogReduced(const Unpacked& x, bool base2) {
  // m = significand * 2^-63 in [1, 2), scaled by 2^64: m - 1 and m + 1, or with m/2 in
  // [sqrt(2)/2, 1) and e one higher, 1 - m/2 and m/2 + 1.
  int32_t e = x.exponent;
  const U128 one{1, 0};
  U128 num, den;
  bool below_one = false;
  if (x.significand >= kSqrt2) {
    ++e;
    below_one = true;
    num = Sub(one, {0, x.significand});
    den = Add(one, {0, x.significand});
  } else {
    const U128 m{x.significand >> 63, x.significand << 1};
    num = Sub(m, one);
    den = Add(m, one);
  }

  Wide ln_m;
  if (!num.IsZero()) {
    // s = num/den = q * 2^(-127 - j): align so that den <= num < 2 den, then 128 quotient bits.
    int j = CountLeadingZeros(num) - CountLeadingZeros(den);
    num = ShiftLeft(num, j);
    if (num < den) {
      num = ShiftLeft(num, 1);
      ++j;
    }
    // The first quotient bit is 1, the others those of (num - den) / den: two 64-bit digits of
    // long division by den normalized to 128 bits.
    const int normalize = CountLeadingZeros(den);
    const U128 d = ShiftLeft(den, normalize);
    U128 remainder;
    const uint64_t q1 = DivideStep(ShiftLeft(Sub(num, den), normalize), d, remainder);
    const uint64_t q0 = DivideStep(remainder, d, remainder);
    const U128 q{kTop | (q1 >> 1), (q1 << 63) | (q0 >> 1)};
    const Wide s{below_one, -j, q};
    // w = s^2 with 128 fraction bits; j >= 3 as s < 1/4.
    const int w_shift = 2 * j - 2;
    const U128 w = w_shift >= 128 ? U128{} : ShiftRight(MulHigh(q, q), w_shift);
    U128 p = kInverseOdd.back();
    for (size_t n = kInverseOdd.size() - 1; n-- > 0;) p = Add(kInverseOdd[n], MulHigh(p, w));
    ln_m = Multiply(s, FromFixed(p));
    ++ln_m.exponent;
  }
  if (base2) {
    const Wide log2_m = Multiply(ln_m, kLog2EWide);
    return e == 0 ? log2_m : Add(FromInteger(e), log2_m);
  }
  return e == 0 ? ln_m : Add(Multiply(FromInteger(e), kLn2Wide), ln_m);
}

Extended LogOf(Extended x, bool base2) {
  const Unpacked u = Unpack(x);
  if (u.kind == Kind::kNaN || (u.negative && u.kind != Kind::kZero)) return Extended::NaN();
  if (u.kind == Kind::kZero) return Extended::Infinity(true);
  if (u.kind == Kind::kInfinite) return x;
  if (u.significand == kTop) {
    // A power of two: log2 is its exponent, ln that times ln 2 (zero for 1).
    if (base2) return Extended(u.exponent);
    if (u.exponent == 0) return Extended();
  }
  return ToExtended(LogReduced(u, base2));
}

}  // namespace

Extended Exp(Extended x) {
  const Unpacked u = Unpack(x);
  switch (u.kind) {
    case Kind::kNaN:
      return Extended::NaN();
    case Kind::kInfinite:
      return u.negative ? Extended() : x;
    case Kind::kZero:
      return Extended(1);
    case Kind::kFinite:
      break;
  }
  // Below 2^-66 e^x lies within 2^-66 + 2^-132 of 1, nearer than the midpoints 1 + 2^-64 and
  // 1 - 2^-65.
  if (u.exponent < -66) return Extended(1);
  // From 2^14 on the result overflows or underflows far beyond the range.
  if (u.exponent >= 14) return u.negative ? Extended() : Extended::Infinity();
  return ToExtended(u.exponent < -30 ? ExpSmall(u) : ExpReduced(u));
}

Extended Log(Extended x) {
  return LogOf(x, false);
}

Extended Log2(Extended x) {
  return LogOf(x, true);
}

}  // namespace marlune
