#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace marlune {

// Text-to-number conversions shared by the map reader, the window and the command line.
//
// Integer syntax: leading blanks and tabs, an optional sign, an optional base prefix
// ("$", "x", "X", "0x", "0X" hexadecimal; "%" binary; "&" octal), one or more digits, nothing
// after them.

// Signed reading (map header, integer edit boxes): a decimal value must lie in the 32-bit
// signed range; with a base prefix any 32-bit pattern is read as two's complement and then
// negated for a "-" sign. Empty when the text breaks the syntax or the range.
std::optional<int32_t> ParseSigned(std::string_view text);

// Unsigned reading (habitat codes): 0..4294967295 in any base; any "-" sign is invalid.
std::optional<uint32_t> ParseUnsigned(std::string_view text);

// Whether the text follows the integer syntax, whatever the range of its value.
bool IsIntegerSyntax(std::string_view text);

// An integer edit box: texts longer than 255 characters and invalid texts give 0.
int32_t TextToInteger(std::string_view text);

// A real edit box: decimal digits with an optional point and exponent, the point always the
// decimal separator. Invalid texts give 0 silently; a magnitude beyond the double range throws
// RunError("Floating point overflow"). The value is built in 80-bit extended precision, digit by
// digit, scaled by a power of ten formed by repeated multiplication, and rounded to a double once
// at the end; the result can differ from strtod's in the last bit.
double TextToReal(std::string_view text);

// Whether the edit box reads the whole text as a number, rather than falling back to 0.
bool IsIntegerText(std::string_view text);
bool IsRealText(std::string_view text);

// Decimal digits only (no blanks, sign or base prefix, so that "010" is ten and "-1" is
// nothing) with a value from 0 to max. Empty otherwise.
std::optional<uint64_t> ParseDecimal(std::string_view text, uint64_t max);

// A seed as every front end takes it, on the command line, in a table cell, in R or in the
// window: decimal, 0 to max.
inline std::optional<uint64_t> ParseSeed(std::string_view text, uint64_t max) {
  return ParseDecimal(text, max);
}

// The largest seed of a batch (the generator's 32-bit state) and of a sweep or a design.
inline constexpr uint64_t kMaxBatchSeed = 4294967295u;
inline constexpr uint64_t kMaxSweepSeed = 18446744073709551615u;

}  // namespace marlune
