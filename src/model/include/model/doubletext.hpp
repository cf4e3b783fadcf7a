#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace marlune {

// Doubles as text and back, in the "C" locale's syntax whatever the process's locale, the same
// on every platform. The texts are those of the standard library's to_chars for doubles, which
// are used where the library has them, and written here where it has not: "inf", "-inf", "nan" and
// "-nan" for the values that are not finite, an exponent of at least two digits ("1e+20",
// "5e-324").

// The shortest text that reads back to the value, in fixed or scientific notation, whichever is
// shorter (fixed on a tie); of several shortest texts, the one nearest the value. An integer
// written in fixed notation is written exactly: 1e23 is "1e+23", 2^60 "1152921504606846976".
std::string DoubleText(double value);

// The shortest text in fixed notation that reads back to the value ("0.00001", and a large
// value exactly, all its digits).
std::string FixedDoubleText(double value);

// printf's "%.*e": the value rounded to 1 + precision significant digits, in scientific notation.
std::string ScientificDoubleText(double value, int precision);

// printf's "%.*g": the value rounded to precision significant digits (1 for 0), in fixed
// notation where its exponent is from -4 to below precision, in scientific notation otherwise,
// without trailing zeros after the point.
std::string GeneralDoubleText(double value, int precision);

// A whole text in the syntax DoubleText writes, read to the nearest double: an optional "-",
// digits with an optional point (at least one digit before or after it) and an optional
// exponent ("e" or "E", an optional sign, digits), or "inf", "infinity" and "nan" in any case.
// Empty when the text is anything else, blanks and a "+" sign included, and when its value is
// beyond the range of doubles (1e400, 1e-400).
std::optional<double> ParseDouble(std::string_view text);

// The same on the C library's printf and strtod alone, for a standard library without to_chars
// and from_chars for doubles (libc++ before 14 and 20: the web build's); the functions above are
// these there. Exact where printf and strtod round correctly, as glibc's and musl's do.
namespace portable {
std::string DoubleText(double value);
std::string FixedDoubleText(double value);
std::string ScientificDoubleText(double value, int precision);
std::string GeneralDoubleText(double value, int precision);
std::optional<double> ParseDouble(std::string_view text);
}  // namespace portable

}  // namespace marlune
