/*
 * Turns texts into numbers through two scanners. The integer functions share Scan, which splits a
 * text into sign, base and magnitude, after which the caller applies its own range test. The real
 * functions share ScanReal, whose digits and exponent TextToReal then scales by a power of ten.
 * TextToInteger and TextToReal give 0 for a text that breaks the syntax, so a caller that must
 * tell a bad text from a zero asks IsIntegerText or IsRealText. ParseDecimal uses neither scanner
 * and takes bare digits, without sign, blank or prefix.
 */
#include "model/numtext.hpp"

#include <cmath>

#include "model/error.hpp"
#include "model/extended.hpp"

namespace marlune {

namespace {

constexpr size_t kMaxText = 255;

int DigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  // 99 lies above the bases Scan uses, so its one test d >= base rejects both a character that is
  // no digit and a digit too large for the base, such as '8' after '&'.
  return 99;
}

struct Scanned {
  bool negative = false;
  bool prefixed = false;   // a base prefix was given
  uint64_t magnitude = 0;  // saturates above 2^32
};

// Reads the shared integer syntax; empty on a syntax error. Magnitudes beyond 32 bits are
// reported as 2^32 + 1 so that every range test rejects them.
std::optional<Scanned> Scan(std::string_view t) {
  constexpr uint64_t kTooBig = (uint64_t{1} << 32) + 1;
  size_t i = 0;
  while (i < t.size() && (t[i] == ' ' || t[i] == '\t')) ++i;
  Scanned s;
  // The sign stands before the base prefix: "-$10" scans as negative, prefixed, magnitude 16.
  if (i < t.size() && (t[i] == '+' || t[i] == '-')) s.negative = t[i++] == '-';
  int base = 10;
  if (i < t.size()) {
    const char c = t[i];
    if (c == '$' || c == 'x' || c == 'X') {
      base = 16, ++i;
    } else if (c == '0' && i + 1 < t.size() && (t[i + 1] == 'x' || t[i + 1] == 'X')) {
      base = 16, i += 2;
    } else if (c == '%') {
      base = 2, ++i;
    } else if (c == '&') {
      base = 8, ++i;
    }
  }
  s.prefixed = base != 10;
  // A text that is blank or ends after its sign or prefix has no digits and fails here.
  if (i == t.size()) return std::nullopt;
  for (; i < t.size(); ++i) {
    const int d = DigitValue(t[i]);
    if (d >= base) return std::nullopt;
    s.magnitude = s.magnitude * base + d;
    // Clamping after each digit bounds the next step by (2^32 + 1) * 16 + 15, so 64 bits cannot
    // overflow however long the text is.
    if (s.magnitude > kTooBig) s.magnitude = kTooBig;
  }
  return s;
}

}  // namespace

bool IsIntegerSyntax(std::string_view text) {
  return Scan(text).has_value();
}

std::optional<int32_t> ParseSigned(std::string_view text) {
  const auto s = Scan(text);
  if (!s) return std::nullopt;
  if (s->prefixed) {
    if (s->magnitude > 0xFFFFFFFFu) return std::nullopt;
    // The digits give a bit pattern; the sign negates it with wrap-around.
    const uint32_t pattern = static_cast<uint32_t>(s->magnitude);
    // "$FFFFFFFF" gives -1 and "-$FFFFFFFF" gives 1.
    return static_cast<int32_t>(s->negative ? 0u - pattern : pattern);
  }
  if (s->negative) {
    // The negative range reaches one further: "-2147483648" passes while "2147483648" does not.
    if (s->magnitude > 0x80000000u) return std::nullopt;
    return static_cast<int32_t>(0u - static_cast<uint32_t>(s->magnitude));
  }
  if (s->magnitude > 0x7FFFFFFFu) return std::nullopt;
  return static_cast<int32_t>(s->magnitude);
}

std::optional<uint32_t> ParseUnsigned(std::string_view text) {
  const auto s = Scan(text);
  // A minus sign is refused even before a zero, so "-0" comes back empty.
  if (!s || s->negative || s->magnitude > 0xFFFFFFFFu) return std::nullopt;
  return static_cast<uint32_t>(s->magnitude);
}

int32_t TextToInteger(std::string_view text) {
  if (text.size() > kMaxText) return 0;
  return ParseSigned(text).value_or(0);
}

namespace {

// 10^count by repeated multiplication in extended precision, rounding at every step.
Extended PowerOfTen(int count) {
  Extended p = 1;
  for (int i = 0; i < count; ++i) {
    p *= 10;
    if (p.IsInf()) throw RunError(msg::kFloatOverflow);
  }
  return p;
}

}  // namespace

namespace {

// The parts of a real text: its digits as one extended-precision integer, the number of them
// after the point, and the exponent. Empty when the text breaks the syntax.
struct ScannedReal {
  bool negative = false;
  Extended value = 0;
  int fraction_digits = 0;
  int exponent = 0;
};

std::optional<ScannedReal> ScanReal(std::string_view t) {
  if (t.size() > kMaxText) return std::nullopt;
  size_t i = 0;
  while (i < t.size() && (t[i] == ' ' || t[i] == '\t')) ++i;
  ScannedReal s;
  if (i < t.size() && (t[i] == '+' || t[i] == '-')) s.negative = t[i++] == '-';

  int digits = 0;
  auto is_digit = [&](size_t k) { return k < t.size() && t[k] >= '0' && t[k] <= '9'; };
  for (; is_digit(i); ++i, ++digits) s.value = s.value * 10 + (t[i] - '0');
  if (i < t.size() && t[i] == '.') {
    ++i;
    for (; is_digit(i); ++i, ++digits, ++s.fraction_digits) s.value = s.value * 10 + (t[i] - '0');
  }
  // Digits on one side of the point are enough: "5." and ".5" pass, "." does not.
  if (digits == 0) return std::nullopt;

  if (i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
    ++i;
    bool exp_negative = false;
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) exp_negative = t[i++] == '-';
    if (!is_digit(i)) return std::nullopt;
    for (; is_digit(i); ++i) {
      // Any exponent beyond this bound makes the power of ten overflow anyway.
      if (s.exponent < 1000000) s.exponent = s.exponent * 10 + (t[i] - '0');
    }
    if (exp_negative) s.exponent = -s.exponent;
  }
  // Whatever follows the number, a blank included, breaks the syntax.
  if (i != t.size()) return std::nullopt;
  return s;
}

}  // namespace

bool IsIntegerText(std::string_view text) {
  return text.size() <= kMaxText && ParseSigned(text).has_value();
}

bool IsRealText(std::string_view text) {
  return ScanReal(text).has_value();
}

double TextToReal(std::string_view t) {
  const std::optional<ScannedReal> s = ScanReal(t);
  if (!s) return 0;
  Extended value = s->negative ? -s->value : s->value;
  // The digits after the point were folded into the value: "1.25e3" scans as 125 with two fraction
  // digits and exponent 3, so k = 1 and the result is 1250.
  int k = s->exponent - s->fraction_digits;
  const bool divide = k < 0;
  if (divide) k = -k;
  constexpr int kFirstStage = 4930;
  // A large power is applied in two stages: for "1e-5000" the value is divided by 10^4930 and then
  // by 10^70, since 10^5000 in one piece would overflow.
  if (k > kFirstStage) {
    const Extended stage = PowerOfTen(kFirstStage);
    value = divide ? value / stage : value * stage;
    k -= kFirstStage;
  }
  const Extended scale = PowerOfTen(k);
  value = divide ? value / scale : value * scale;
  const double result = static_cast<double>(value);
  // A value can fit the extended format and still exceed a double, as 1e400 does.
  if (std::isinf(result)) throw RunError(msg::kFloatOverflow);
  return result;
}

std::optional<uint64_t> ParseDecimal(std::string_view text, uint64_t max) {
  if (text.empty()) return std::nullopt;
  uint64_t value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    const auto digit = static_cast<uint64_t>(c - '0');
    if (value > (max - digit) / 10) return std::nullopt;
    value = value * 10 + digit;
  }
  return value;
}

}  // namespace marlune
