/*
 * Checks the text forms of doubles and their parsing against the standard library's to_chars, bit
 * for bit on the way back. One helper yields the reference text and a second compares both the
 * plain and the portable functions with it, first over chosen edge values, then over seeded random
 * ones. Further tests pin what the tests by comparison leave open: independence from the C locale,
 * the accepted syntax, an untouched errno, and the mapping of error numbers to Linux's.
 */
#include "model/doubletext.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <charconv>
#include <clocale>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <string>

#include "model/bit_cast.hpp"
#include "model/platform.hpp"

namespace marlune {
namespace {

// The texts are defined as the standard library's to_chars writes them; where it has them for
// doubles (here), they are the reference.
std::string Standard(double value, int format, int precision) {
  // The longest texts are in fixed notation: about 310 characters for the largest double and 326
  // for 5e-324, so the buffer has ample room.
  char buffer[2000];
  char* end = nullptr;
  // 0 is the shortest text that reads back as the same double, 1 fixed, 2 scientific, anything
  // else general; precision counts only for the last two.
  switch (format) {
    case 0:
      end = std::to_chars(buffer, buffer + sizeof buffer, value).ptr;
      break;
    case 1:
      end = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed).ptr;
      break;
    case 2:
      end = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific,
                          precision)
                .ptr;
      break;
    default:
      end = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general,
                          precision)
                .ptr;
  }
  // to_chars writes no terminating zero, so the end pointer alone bounds the text.
  return std::string(buffer, end);
}

// Both the functions and their portable versions, which the web build uses.
void ExpectStandardTexts(double value, int precision) {
  SCOPED_TRACE(Standard(value, 0, 0) + " precision " + std::to_string(precision));
  EXPECT_EQ(DoubleText(value), Standard(value, 0, 0));
  EXPECT_EQ(FixedDoubleText(value), Standard(value, 1, 0));
  EXPECT_EQ(ScientificDoubleText(value, precision), Standard(value, 2, precision));
  EXPECT_EQ(GeneralDoubleText(value, precision), Standard(value, 3, precision));
  EXPECT_EQ(portable::DoubleText(value), Standard(value, 0, 0));
  EXPECT_EQ(portable::FixedDoubleText(value), Standard(value, 1, 0));
  EXPECT_EQ(portable::ScientificDoubleText(value, precision), Standard(value, 2, precision));
  EXPECT_EQ(portable::GeneralDoubleText(value, precision), Standard(value, 3, precision));
  // The text of a NaN does not carry its payload bits, so the bitwise round trip below could not
  // hold for it.
  if (!std::isnan(value)) {
    for (const auto parse : {ParseDouble, portable::ParseDouble}) {
      const std::optional<double> read = parse(Standard(value, 0, 0));
      // A failed ASSERT leaves the function here, before the empty optional would be dereferenced.
      ASSERT_TRUE(read.has_value());
      // Comparing bits tells -0.0 from 0.0, which == would take as equal.
      EXPECT_EQ(BitCast<uint64_t>(*read), BitCast<uint64_t>(value));
    }
  }
}

// The values where the choices lie: zeros, the ends of the range, powers of two (whose lower
// neighbours are nearer than their upper ones), powers of ten, the switch between fixed and
// scientific notation, integers beyond 2^53 (written exactly in fixed notation), ties of rounding.
TEST(DoubleText, EdgeValues) {
  // 9007199254740993.0 is 2^53 + 1, which no double holds; the literal becomes 9007199254740992.
  const double cases[] = {0.0,
                          -0.0,
                          1.0,
                          -1.5,
                          0.1,
                          0.3,
                          2.0 / 3.0,
                          1e-5,
                          1e-4,
                          0.001,
                          123456.0,
                          1e15,
                          1e16,
                          1.2e16,
                          1e21,
                          1e22,
                          1e23,
                          9007199254740993.0,
                          123456789012345680.0,
                          0x1p60,
                          0x1p-1022,
                          0x1p-1074,
                          0x1.fffffffffffffp-1023,
                          std::numeric_limits<double>::max(),
                          -std::numeric_limits<double>::max(),
                          0.125,
                          2.5,
                          9.5,
                          0.95,
                          999999.5,
                          5e-324,
                          std::numeric_limits<double>::infinity(),
                          -std::numeric_limits<double>::infinity(),
                          std::numeric_limits<double>::quiet_NaN(),
                          -std::numeric_limits<double>::quiet_NaN()};
  for (const double value : cases) {
    // Low precisions meet the ties: 0.125 with precision 1 is 1.25e-01 halfway, and gives 1.2e-01.
    // Beyond 17 significant digits, the further ones must be those of the exact binary value.
    for (const int precision : {0, 1, 2, 5, 16, 17, 40}) ExpectStandardTexts(value, precision);
  }
}

// Random bit patterns, short decimals and powers of two across the whole range.
TEST(DoubleText, RandomValues) {
  // The fixed seed gives the same values on every run, so a failure can be repeated.
  std::mt19937_64 generator(36);
  for (int i = 0; i < 60000; ++i) {
    const uint64_t bits = generator();
    double value = 0;
    switch (i % 3) {
      case 0:
        value = BitCast<double>(bits);
        break;
      case 1:
        // At i = 4, for example, a remainder of 12345 is divided by 10^4 and gives 1.2345.
        value = static_cast<double>(bits % 100000) / std::pow(10.0, static_cast<double>(i % 13));
        break;
      default:
        // Exponents run from -1075 to 1024, one past the range at either end: the lowest rounds to
        // 0, the highest gives infinity.
        value = std::ldexp(1.0, static_cast<int>(bits % 2100) - 1075);
    }
    ExpectStandardTexts(value, static_cast<int>(generator() % 20));
  }
}

// A locale with a decimal comma, as the window's toolkit sets from the environment, changes
// none of the texts.
TEST(DoubleText, LocaleIndependent) {
  // Passing nullptr only asks for the name; it is copied because a later setlocale call may
  // overwrite the returned string.
  const std::string saved = std::setlocale(LC_NUMERIC, nullptr);
  bool found = false;
  for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "fr_FR.utf8"}) {
    if (std::setlocale(LC_NUMERIC, name) != nullptr) {
      found = true;
      break;
    }
  }
  if (!found) GTEST_SKIP() << "no locale with a decimal comma is installed";
  // The results are taken while the comma locale is set, but compared only after the saved one is
  // back.
  const std::string dt = portable::DoubleText(0.125), gt = portable::GeneralDoubleText(2.5, 3),
                    st = portable::ScientificDoubleText(1234.5, 2);
  const std::optional<double> read = portable::ParseDouble("12.75");
  std::setlocale(LC_NUMERIC, saved.c_str());
  EXPECT_EQ(dt, "0.125");
  EXPECT_EQ(gt, "2.5");
  EXPECT_EQ(st, "1.23e+03");
  EXPECT_EQ(read, 12.75);
}

TEST(ParseDouble, Syntax) {
  // An empty optional means the text is refused: the whole text must be a number, without a
  // leading plus or spaces. Numbers out of range are refused too, on both sides, yet 0e-400 is a
  // plain zero.
  const struct {
    const char* text;
    std::optional<double> value;
  } cases[] = {
      {"0", 0.0},
      {"-2.5", -2.5},
      {"1e3", 1000.0},
      {"1E-2", 0.01},
      {".5", 0.5},
      {"5.", 5.0},
      {"1e+2", 100.0},
      {"007", 7.0},
      {"1e400", std::nullopt},
      {"1e-400", std::nullopt},
      {"0e-400", 0.0},
      {"INF", std::numeric_limits<double>::infinity()},
      {"", std::nullopt},
      {"-", std::nullopt},
      {".", std::nullopt},
      {"+1", std::nullopt},
      {" 1", std::nullopt},
      {"1 ", std::nullopt},
      {"1e", std::nullopt},
      {"1e+", std::nullopt},
      {"0x10", std::nullopt},
      {"1,5", std::nullopt},
      {"e5", std::nullopt},
      {"1.2.3", std::nullopt},
  };
  for (const auto parse : {ParseDouble, portable::ParseDouble}) {
    for (const auto& c : cases) EXPECT_EQ(parse(c.text), c.value) << '"' << c.text << '"';
    // NaN equals nothing, itself included, so it cannot stand in the table.
    EXPECT_TRUE(std::isnan(*parse("nan")));
    // These are all the digits of the double nearest to 0.1, far more than the 17 that identify
    // it.
    EXPECT_EQ(parse("0.1000000000000000055511151231257827021181583404541015625"), 0.1);
  }
}

TEST(DoubleText, LeavesErrnoAlone) {
  // Both values below are subnormal, where C library conversions may set errno to ERANGE.
  errno = 0;
  portable::DoubleText(5e-324);
  portable::ParseDouble("1e-310");
  EXPECT_EQ(errno, 0);
}

// The model's messages show errors by their Linux numbers, whatever the C library's own are.
TEST(LinuxErrorNumber, Numbers) {
  // The macros carry the platform's own values, the right-hand sides Linux's; ELOOP, for one, is
  // 62 on macOS.
  EXPECT_EQ(platform::LinuxErrorNumber(EISDIR), 21);
  EXPECT_EQ(platform::LinuxErrorNumber(EIO), 5);
  EXPECT_EQ(platform::LinuxErrorNumber(ELOOP), 40);
  // A number without a counterpart comes back unchanged.
  EXPECT_EQ(platform::LinuxErrorNumber(1000), 1000);
#ifdef __linux__
  // On Linux itself the mapping must change nothing.
  for (int number = 0; number < 200; ++number) {
    EXPECT_EQ(platform::LinuxErrorNumber(number), number) << std::strerror(number);
  }
#endif
}

}  // namespace
}  // namespace marlune
