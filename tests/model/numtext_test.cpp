/*
 * Checks the conversions from text to number and the questions that go with them. ParseSigned and
 * ParseUnsigned give no value for a text they refuse. TextToInteger and TextToReal give 0 instead,
 * so IsIntegerText and IsRealText are needed to tell a real 0 from a refused text. Most tests walk
 * a table of texts and expected results, and TextToReal is also tested for the errors it raises on
 * overflow.
 */
#include "model/numtext.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <optional>
#include <string>

#include "common/expect_error.hpp"

namespace marlune {
namespace {

// An empty value means that the text is refused as a whole; no part of it is used, as "12a" shows.
struct SignedCase {
  const char* text;
  std::optional<int32_t> value;
};

TEST(ParseSigned, FollowsTheIntegerSyntaxAndRange) {
  constexpr int32_t kMin = std::numeric_limits<int32_t>::min();
  // Digits in another base fill a 32-bit pattern, so $FFFFFFFF is -1 and with a minus sign 1.
  // Negating $80000000 gives the same pattern again, hence kMin in both cases. Decimals must lie
  // in the signed range, so 2147483648 is refused. Blanks and tabs may lead but not follow, and a
  // line feed may not even lead.
  const SignedCase cases[] = {
      {"100", 100},
      {"+100", 100},
      {" 100", 100},
      {"\t 7", 7},
      {"-5", -5},
      {"007", 7},
      {"-0", 0},
      {"$10", 16},
      {"x1f", 31},
      {"X1F", 31},
      {"0x1F", 31},
      {"0X1f", 31},
      {"%101", 5},
      {"&17", 15},
      {"-$1", -1},
      {"$FFFFFFFF", -1},
      {"-$FFFFFFFF", 1},
      {"$80000000", kMin},
      {"-$80000000", kMin},
      {"2147483647", 2147483647},
      {"-2147483648", kMin},
      {"2147483648", std::nullopt},
      {"-2147483649", std::nullopt},
      {"$100000000", std::nullopt},
      {"100 ", std::nullopt},
      {"1e2", std::nullopt},
      {"100.0", std::nullopt},
      {"", std::nullopt},
      {" ", std::nullopt},
      {"-", std::nullopt},
      {"+", std::nullopt},
      {"$", std::nullopt},
      {"0x", std::nullopt},
      {"%", std::nullopt},
      {"+-1", std::nullopt},
      {"1,2", std::nullopt},
      {"%102", std::nullopt},
      {"&8", std::nullopt},
      {"$G", std::nullopt},
      {"12a", std::nullopt},
      {"00x1", std::nullopt},
      {"\n5", std::nullopt},
      {"99999999999999999999999", std::nullopt},
  };
  for (const SignedCase& c : cases) {
    // The quotes in the message make leading and trailing blanks visible.
    EXPECT_EQ(ParseSigned(c.text), c.value) << "text: \"" << c.text << '"';
  }
}

TEST(ParseUnsigned, AcceptsEveryBaseAndRejectsAnyMinus) {
  // The range is that of 32 bits in every base: 4294967295 and $FFFFFFFF are the same highest
  // value, and one more is refused. A minus sign is refused even before 0. The 5 is a literal of
  // its own since behind \xBF it would be read as part of the escape.
  const std::pair<const char*, std::optional<uint32_t>> cases[] = {
      {"+7", 7u},
      {"007", 7u},
      {"$FF", 255u},
      {"0x1F", 31u},
      {"%101", 5u},
      {"&17", 15u},
      {"4294967295", 4294967295u},
      {"$FFFFFFFF", 4294967295u},
      {"4294967296", std::nullopt},
      {"$100000000", std::nullopt},
      {"-0", std::nullopt},
      {"-1", std::nullopt},
      {"1.0", std::nullopt},
      {"1,2", std::nullopt},
      {"\xEF\xBB\xBF"
       "5",
       std::nullopt},
  };
  for (const auto& [text, value] : cases) {
    EXPECT_EQ(ParseUnsigned(text), value) << "text: \"" << text << '"';
  }
}

TEST(TextToInteger, GivesZeroForAnythingThatIsNotAnInteger) {
  EXPECT_EQ(TextToInteger("100"), 100);
  EXPECT_EQ(TextToInteger("$10"), 16);
  EXPECT_EQ(TextToInteger("2.5"), 0);
  EXPECT_EQ(TextToInteger("abc"), 0);
  EXPECT_EQ(TextToInteger("100 "), 0);
  EXPECT_EQ(TextToInteger(""), 0);
  // Texts of more than 255 characters give 0 even when they would be valid.
  EXPECT_EQ(TextToInteger(std::string(254, ' ') + "7"), 7);
  // The blanks count towards the length although they are skipped in reading: 254 and one digit
  // are 255 characters, one blank more is too long.
  EXPECT_EQ(TextToInteger(std::string(255, ' ') + "7"), 0);
}

TEST(TextToReal, ReadsPointDecimalsWithOptionalExponent) {
  // At least one digit is needed, before or after the point, and an exponent needs digits too.
  // Hexadecimal, "inf" and "nan", which strtod would accept, give 0 here. "1e-400" is valid but
  // too small for a double and becomes 0.
  const std::pair<const char*, double> cases[] = {
      {"0.8", 0.8},    {".8", 0.8},      {"8e-1", 0.8},    {"+0.8", 0.8},      {"0.80E0", 0.8},
      {"5.", 5.0},     {"-2.5", -2.5},   {" \t1.5", 1.5},  {"1E+2", 100.0},    {"0001", 1.0},
      {"0,8", 0.0},    {"0.8 ", 0.0},    {"1e", 0.0},      {"1e+", 0.0},       {"", 0.0},
      {".", 0.0},      {"-", 0.0},       {"e5", 0.0},      {"1.2.3", 0.0},     {"0x10", 0.0},
      {"inf", 0.0},    {"nan", 0.0},     {"1 e2", 0.0},    {"--1", 0.0},       {"1e-400", 0.0},
      {"0e9862", 0.0}, {"1e308", 1e308}, {"0.001", 0.001}, {"0.0001", 0.0001}, {"0.95", 0.95},
  };
  for (const auto& [text, value] : cases) {
    EXPECT_EQ(TextToReal(text), value) << "text: \"" << text << '"';
  }
  // The sign is asked for separately because -0.0 == 0.0 holds.
  EXPECT_TRUE(std::signbit(TextToReal("-0")));
  EXPECT_EQ(TextToReal(std::string(252, ' ') + "2.5"), 2.5);
  EXPECT_EQ(TextToReal(std::string(253, ' ') + "2.5"), 0.0);
}

TEST(TextToReal, BuildsTheValueInExtendedPrecisionNotAsStrtod) {
  // Digits accumulated and scaled in 80-bit arithmetic, then rounded to a double: these texts
  // land one unit in the last place away from the correctly rounded value that strtod gives.
  const std::pair<const char*, double> cases[] = {
      {"83e25", 0x1.5747ab143e354p+89},
      {"9860742604e-8", 0x1.8a6e01178227cp+6},
      {"17829e-18", 0x1.412dc0017a30cp-46},
  };
  for (const auto& [text, value] : cases) {
    EXPECT_EQ(TextToReal(text), value) << text;
    // Makes sure that the text still shows the difference; a conversion handed over to strtod
    // would fail here.
    EXPECT_NE(TextToReal(text), std::strtod(text, nullptr)) << text;
  }
}

TEST(TextToReal, OverflowsBeyondTheDoubleRangeOrThePowerOfTen) {
  EXPECT_RUN_ERROR(TextToReal("1e400"), "Floating point overflow");
  EXPECT_RUN_ERROR(TextToReal("-1e400"), "Floating point overflow");
  EXPECT_RUN_ERROR(TextToReal("1e309"), "Floating point overflow");
  // The power of ten itself overflows past 10^9862, even for a zero or a division.
  EXPECT_RUN_ERROR(TextToReal("0e9863"), "Floating point overflow");
  // The size of the exponent counts, not the result: 1e-9862 quietly becomes 0, while one step
  // further is an overflow although the value would be just as small.
  EXPECT_RUN_ERROR(TextToReal("1e-9863"), "Floating point overflow");
  EXPECT_RUN_ERROR(TextToReal("1e99999999999999"), "Floating point overflow");
  EXPECT_EQ(TextToReal("1e-9862"), 0.0);
  EXPECT_EQ(TextToReal("1.7976931348623157e308"), std::numeric_limits<double>::max());
}

// Whether a text is read in full is exactly whether the conversion falls back to 0 or not;
// "0" itself and texts equal to 0 are read in full.
TEST(ReadInFull, TellsANumberFromAFallbackToZero) {
  const std::pair<const char*, bool> integers[] = {
      {"42", true},   {" -7", true}, {"$ff", true},  {"0", true},    {"", false},
      {"1e2", false}, {"4 ", false}, {"2.0", false}, {"0,8", false}, {"99999999999", false},
  };
  for (const auto& [text, whole] : integers) EXPECT_EQ(IsIntegerText(text), whole) << text;
  // 256 digits are beyond the 255 characters that a conversion takes.
  EXPECT_FALSE(IsIntegerText(std::string(256, '1')));

  // This asks about the form alone: "1e400" is a number read in full, although TextToReal raises
  // an overflow for it. "$10" is an integer text but not a real one.
  const std::pair<const char*, bool> reals[] = {
      {"0.8", true},   {" -1.5e-3", true}, {"7", true},    {"1e400", true}, {".5", true},
      {"5.", true},    {"", false},        {"0,8", false}, {"1e", false},   {"e5", false},
      {"0.8 ", false}, {"$10", false},     {"nan", false},
  };
  for (const auto& [text, whole] : reals) EXPECT_EQ(IsRealText(text), whole) << text;
  EXPECT_FALSE(IsRealText(std::string(256, '1')));
}

}  // namespace
}  // namespace marlune
