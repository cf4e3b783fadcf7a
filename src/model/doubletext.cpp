#include "model/doubletext.hpp"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace marlune {

namespace {

// A positive decimal d.ddd × 10^exponent, its significant digits without the point.
struct Decimal {
  std::string digits;
  int exponent = 0;
};

// The magnitude correctly rounded to count significant digits, by printf's "%.*e". Only its
// digits and exponent are taken, so that the locale's decimal point does not matter.
Decimal Rounded(double magnitude, int count) {
  std::vector<char> buffer(static_cast<size_t>(count) + 32);
  std::snprintf(buffer.data(), buffer.size(), "%.*e", count - 1, magnitude);
  Decimal decimal;
  size_t i = 0;
  for (; buffer[i] != 'e'; ++i) {
    if (buffer[i] >= '0' && buffer[i] <= '9') decimal.digits += buffer[i];
  }
  decimal.exponent = std::atoi(buffer.data() + i + 1);
  return decimal;
}

// The double nearest the decimal. The text has no point, so strtod reads it alike in every
// locale.
double ValueOf(const Decimal& decimal) {
  const int shift = decimal.exponent - static_cast<int>(decimal.digits.size()) + 1;
  const std::string text = decimal.digits + 'e' + std::to_string(shift);
  const int saved = errno;  // strtod reports underflow in errno, which is no error here
  const double value = std::strtod(text.c_str(), nullptr);
  errno = saved;
  return value;
}

// The next decimal of as many digits, up (1.99 to 2.00) or down (1.00 to 0.999, which keeps the
// count of digits as 9.99 × 10^(exponent - 1)).
Decimal Neighbour(Decimal decimal, bool up) {
  std::string& d = decimal.digits;
  size_t i = d.size();
  if (up) {
    while (i > 0 && d[i - 1] == '9') d[--i] = '0';
    if (i == 0) {
      d.insert(d.begin(), '1');
      d.pop_back();
      ++decimal.exponent;
    } else {
      ++d[i - 1];
    }
  } else {
    while (i > 0 && d[i - 1] == '0') d[--i] = '9';
    --d[i - 1];
    if (d.front() == '0') {
      d.erase(d.begin());
      d += '9';
      --decimal.exponent;
    }
  }
  return decimal;
}

// A decimal of count digits that reads back to the magnitude, the nearest one there is; empty
// when none does. The correctly rounded decimal is the nearest; where it misses (the values that
// read back to a power of two reach less far below it than above), the next one on the far
// side of the magnitude may still read back, and no other can.
std::optional<Decimal> FittingDigits(double magnitude, int count) {
  const Decimal nearest = Rounded(magnitude, count);
  const double value = ValueOf(nearest);
  if (value == magnitude) return nearest;
  const Decimal other = Neighbour(nearest, value < magnitude);
  if (ValueOf(other) == magnitude) return other;
  return std::nullopt;
}

// The shortest decimal that reads back to a positive finite magnitude. A decimal of more digits
// reads back whenever one of fewer does, so the count is found by bisection; 17 always suffice.
Decimal Shortest(double magnitude) {
  int low = 1, high = 17;
  std::optional<Decimal> found = FittingDigits(magnitude, high);
  while (low < high) {
    const int middle = (low + high) / 2;
    if (auto fitting = FittingDigits(magnitude, middle)) {
      found = std::move(fitting);
      high = middle;
    } else {
      low = middle + 1;
    }
  }
  while (found->digits.size() > 1 && found->digits.back() == '0') found->digits.pop_back();
  return *found;
}

std::string ExponentText(int exponent) {
  std::string text = exponent < 0 ? "e-" : "e+";
  const int magnitude = std::abs(exponent);
  if (magnitude < 10) text += '0';
  return text + std::to_string(magnitude);
}

std::string Scientific(const Decimal& decimal) {
  std::string text(1, decimal.digits.front());
  if (decimal.digits.size() > 1) text += '.' + decimal.digits.substr(1);
  return text + ExponentText(decimal.exponent);
}

// Fixed notation of the decimal's digits, with as many after the point as they reach.
std::string Fixed(const Decimal& decimal) {
  const std::string& d = decimal.digits;
  if (decimal.exponent < 0)
    return "0." + std::string(static_cast<size_t>(-decimal.exponent - 1), '0') + d;
  const auto point = static_cast<size_t>(decimal.exponent) + 1;
  if (point >= d.size()) return d + std::string(point - d.size(), '0');
  return d.substr(0, point) + '.' + d.substr(point);
}

// Fixed notation of the shortest decimal; an integer with all its digits, as printf's "%.0f"
// writes it (which has no point to depend on the locale).
std::string ShortestFixed(double magnitude, const Decimal& shortest) {
  if (shortest.exponent + 1 < static_cast<int>(shortest.digits.size())) return Fixed(shortest);
  std::vector<char> buffer(static_cast<size_t>(shortest.exponent) + 8);
  std::snprintf(buffer.data(), buffer.size(), "%.0f", magnitude);
  return buffer.data();
}

// The texts of the values that are not finite numbers, and of zeros; empty for other values.
std::optional<std::string> SpecialText(double value) {
  const char* sign = std::signbit(value) ? "-" : "";
  if (std::isnan(value)) return std::string(sign) + "nan";
  if (std::isinf(value)) return std::string(sign) + "inf";
  if (value == 0) return std::string(sign) + "0";
  return std::nullopt;
}

}  // namespace

namespace portable {

std::string DoubleText(double value) {
  if (auto special = SpecialText(value)) return *special;
  const double magnitude = std::fabs(value);
  const Decimal shortest = Shortest(magnitude);
  const std::string fixed = ShortestFixed(magnitude, shortest);
  const std::string scientific = Scientific(shortest);
  return (value < 0 ? "-" : "") + (fixed.size() <= scientific.size() ? fixed : scientific);
}

std::string FixedDoubleText(double value) {
  if (auto special = SpecialText(value)) return *special;
  const double magnitude = std::fabs(value);
  return (value < 0 ? "-" : "") + ShortestFixed(magnitude, Shortest(magnitude));
}

std::string ScientificDoubleText(double value, int precision) {
  if (precision < 0) precision = 6;
  if (std::isnan(value) || std::isinf(value)) return *SpecialText(value);
  const Decimal decimal = Rounded(std::fabs(value), precision + 1);
  std::string text = std::signbit(value) ? "-" : "";
  text += decimal.digits.front();
  if (precision > 0) text += '.' + decimal.digits.substr(1);
  return text + ExponentText(decimal.exponent);
}

std::string GeneralDoubleText(double value, int precision) {
  if (precision < 0) precision = 6;
  if (precision == 0) precision = 1;
  if (std::isnan(value) || std::isinf(value)) return *SpecialText(value);
  Decimal decimal = Rounded(std::fabs(value), precision);
  std::string text;
  if (decimal.exponent >= -4 && decimal.exponent < precision) {
    text = Fixed(decimal);
    if (text.find('.') != std::string::npos) {
      while (text.back() == '0') text.pop_back();
      if (text.back() == '.') text.pop_back();
    }
  } else {
    while (decimal.digits.size() > 1 && decimal.digits.back() == '0') decimal.digits.pop_back();
    text = Scientific(decimal);
  }
  return (std::signbit(value) ? "-" : "") + text;
}

std::optional<double> ParseDouble(std::string_view text) {
  const bool negative = !text.empty() && text.front() == '-';
  if (negative) text.remove_prefix(1);
  const auto sign = [negative](double value) { return negative ? -value : value; };
  std::string lower;
  for (const char c : text) lower += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
  if (lower == "inf" || lower == "infinity") return sign(HUGE_VAL);
  if (lower == "nan") return sign(std::nan(""));

  const auto is_digit = [&text](size_t k) {
    return k < text.size() && text[k] >= '0' && text[k] <= '9';
  };
  size_t i = 0;
  std::string digits;
  int64_t shift = 0;
  for (; is_digit(i); ++i) digits += text[i];
  if (i < text.size() && text[i] == '.') {
    for (++i; is_digit(i); ++i, --shift) digits += text[i];
  }
  if (digits.empty()) return std::nullopt;
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    ++i;
    const bool exponent_negative = i < text.size() && text[i] == '-';
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    if (!is_digit(i)) return std::nullopt;
    int64_t exponent = 0;
    // Beyond this bound every value has overflowed or vanished anyway.
    for (; is_digit(i); ++i)
      exponent = std::min<int64_t>(exponent * 10 + (text[i] - '0'), 100000000);
    shift += exponent_negative ? -exponent : exponent;
  }
  if (i != text.size()) return std::nullopt;
  // Digits and an exponent without a point: strtod reads them alike in every locale.
  const std::string plain = digits + 'e' + std::to_string(shift);
  const int saved = errno;
  const double value = std::strtod(plain.c_str(), nullptr);
  errno = saved;
  // Beyond the range, as from_chars: infinite, or zero from digits that are not all zeros.
  if (std::isinf(value) || (value == 0 && digits.find_first_not_of('0') != std::string::npos)) {
    return std::nullopt;
  }
  return sign(value);
}

}  // namespace portable

// The standard library's own conversions where it has them for doubles; libc++ before 14 has
// none, and before 20 no from_chars for doubles.
#ifdef _LIBCPP_VERSION

std::string DoubleText(double value) {
  return portable::DoubleText(value);
}
std::string FixedDoubleText(double value) {
  return portable::FixedDoubleText(value);
}
std::string ScientificDoubleText(double value, int precision) {
  return portable::ScientificDoubleText(value, precision);
}
std::string GeneralDoubleText(double value, int precision) {
  return portable::GeneralDoubleText(value, precision);
}
std::optional<double> ParseDouble(std::string_view text) {
  return portable::ParseDouble(text);
}

#else

namespace {

template <class... Format>
std::string ToChars(double value, Format... format) {
  char buffer[1100];  // the longest fixed text of a double, 2^-1074, has 1077 characters
  return std::string(buffer, std::to_chars(buffer, buffer + sizeof buffer, value, format...).ptr);
}

}  // namespace

std::string DoubleText(double value) {
  return ToChars(value);
}
std::string FixedDoubleText(double value) {
  return ToChars(value, std::chars_format::fixed);
}
std::string ScientificDoubleText(double value, int precision) {
  return ToChars(value, std::chars_format::scientific, precision);
}
std::string GeneralDoubleText(double value, int precision) {
  return ToChars(value, std::chars_format::general, precision);
}
std::optional<double> ParseDouble(std::string_view text) {
  double value = 0;
  const char* end = text.data() + text.size();
  const auto [stop, error] = std::from_chars(text.data(), end, value);
  if (stop != end || error != std::errc()) return std::nullopt;
  return value;
}

#endif

}  // namespace marlune
