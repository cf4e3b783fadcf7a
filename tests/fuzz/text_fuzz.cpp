// The two text conversions of the edit boxes, TextToInteger and TextToReal, with the parsers
// under them. Besides running clean under the sanitizers, any text must keep to what the
// conversions promise: the integer box is the signed parse or 0; a plain decimal integer reads
// as its value; a real reads within a unit in the last place of the correctly rounded value, or
// fails with "Floating point overflow" only beyond the double range; a text that is not a real
// reads as 0 without an error.

#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "fuzz_support.hpp"
#include "model/error.hpp"
#include "model/numtext.hpp"

namespace marlune::fuzz {
namespace {

// The value of blanks, an optional sign and decimal digits alone, when the text is that.
std::optional<int64_t> PlainDecimal(std::string_view text) {
  size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  if (i == text.size()) return std::nullopt;
  int64_t value = 0;
  for (; i < text.size(); ++i) {
    if (text[i] < '0' || text[i] > '9') return std::nullopt;
    value = value * 10 + (text[i] - '0');
    if (value > (int64_t{1} << 40)) value = int64_t{1} << 40;
  }
  return negative ? -value : value;
}

void CheckInteger(std::string_view text) {
  const std::optional<int32_t> parsed = ParseSigned(text);
  const int32_t boxed = TextToInteger(text);
  const bool whole = text.size() <= 255 && parsed.has_value();
  if (boxed != (whole ? *parsed : 0)) Finding("TextToInteger is not the signed parse or 0");
  if (IsIntegerText(text) != whole) Finding("IsIntegerText disagrees with TextToInteger");
  if (const std::optional<int64_t> plain = PlainDecimal(text)) {
    const bool fits = *plain >= INT32_MIN && *plain <= INT32_MAX;
    if (parsed.has_value() != fits || (fits && *parsed != *plain)) {
      Finding("a plain decimal does not read as its value");
    }
    const std::optional<uint32_t> code = ParseUnsigned(text);
    const bool code_fits = *plain >= 0 && *plain <= UINT32_MAX && text.find('-') == text.npos;
    if (code.has_value() != code_fits || (code_fits && *code != *plain)) {
      Finding("a plain decimal code does not read as its value");
    }
  }
}

// The exponent written after e or E, capped, with the digits written before it: a power of ten
// beyond the extended range fails even for a value that would fit.
int64_t WrittenScale(const std::string& text) {
  const size_t e = text.find_first_of("eE");
  int64_t exponent = 0;
  if (e != std::string::npos) {
    for (size_t i = e + 1; i < text.size(); ++i) {
      if (text[i] >= '0' && text[i] <= '9' && exponent < 1000000)
        exponent = exponent * 10 + (text[i] - '0');
    }
  }
  return exponent + static_cast<int64_t>(text.size());
}

void CheckReal(const std::string& text) {
  double value = 0;
  std::string error;
  try {
    value = TextToReal(text);
  } catch (const RunError& e) {
    error = e.what();
  }
  if (!IsRealText(text)) {
    if (!error.empty() || value != 0) Finding("a text that is not a real reads as nonzero");
    return;
  }
  // The correctly rounded value, where the C library gives it: the text is a real in both.
  errno = 0;
  char* end = nullptr;
  const double nearest = std::strtod(text.c_str(), &end);
  const bool overflow = errno == ERANGE && std::isinf(nearest);
  if (!error.empty()) {
    if (error != msg::kFloatOverflow) Finding("TextToReal failed with " + error);
    // The power of ten is formed before it scales the digits, so it may overflow first.
    if (!overflow && std::fabs(nearest) < 1e300 && WrittenScale(text) < 4900) {
      Finding("overflow for a finite real: " + text);
    }
    return;
  }
  if (!std::isfinite(value)) Finding("TextToReal gave a value beyond the range");
  if (overflow) Finding("no overflow for a real beyond the range");
  if (value == nearest) return;
  const double magnitude = std::fabs(nearest);
  const double step = std::nextafter(magnitude, INFINITY) - magnitude;
  if (std::fabs(value - nearest) > step) Finding("TextToReal is more than a unit off: " + text);
}

}  // namespace
}  // namespace marlune::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  marlune::fuzz::CheckInteger(text);
  // strtod reads more than a real text may hold (hexadecimal, "inf", a comma in some locales);
  // only texts the edit box calls real are compared, and those have no NUL inside.
  if (text.find('\0') == std::string::npos) marlune::fuzz::CheckReal(text);
  return 0;
}
