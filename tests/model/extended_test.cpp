#include "model/extended.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <limits>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#ifdef MARLUNE_HAVE_MPFR
#include <mpfr.h>
#endif

namespace marlune {
namespace {

// Random cases per operation; MARLUNE_EXTENDED_CASES raises it for a longer campaign by hand.
int CaseCount(int default_count) {
  const char* text = std::getenv("MARLUNE_EXTENDED_CASES");
  return text != nullptr && std::atoi(text) > 0 ? std::atoi(text) : default_count;
}

bool SameBits(Extended a, Extended b) {
  if (a.IsNaN() || b.IsNaN()) return a.IsNaN() && b.IsNaN();
  return a.sign_exponent() == b.sign_exponent() && a.significand() == b.significand();
}

// ---------------------------------------------------------------------------------------------
// Operands: random values weighted toward what breaks arithmetic (denormals, the ends of the
// exponent range, short significands that make exact results and ties, runs of ones).

class Operands {
 public:
  explicit Operands(uint64_t seed) : rng_(seed) {}

  Extended Any() {
    switch (Below(16)) {
      case 0:
        return Special();
      case 1:
      case 2:
        return Make(0, Significand() >> (1 + Below(63)));
      case 3:
        return Make(1 + Below(80), Significand());
      case 4:
        return Make(32766 - Below(80), Significand());
      case 5:
      case 6:
      case 7:
      case 8:
        return Make(16383 - 70 + Below(141), Significand());
      default:
        return Make(1 + Below(32766), Significand());
    }
  }

  // An operand whose exponent makes `a op b` land in a chosen region: for + and -, near a's
  // exponent (cancellation, ties, carries); for * and /, a result near 1, near the denormal
  // range or near overflow.
  Extended Partner(Extended a, char op) {
    if (Below(8) == 0) return Any();
    const int32_t fa = a.sign_exponent() & 0x7FFF;
    int32_t field;
    if (op == '+' || op == '-') {
      if (Below(4) == 0 && fa > 0 && fa < 32767) {
        // a neighbour of a within a few units
        const uint64_t step = Below(5);
        const uint64_t s = a.significand();
        const uint64_t sig = Below(2) == 0 ? (s - step < (uint64_t{1} << 63) ? s : s - step)
                                           : (s + step < s ? s : s + step);
        return Make(fa, sig);
      }
      field = fa + static_cast<int32_t>(Below(140)) - 70;
    } else {
      int32_t target;  // the biased exponent of the result
      switch (Below(3)) {
        case 0:
          target = 16383 - 3 + static_cast<int32_t>(Below(7));
          break;
        case 1:
          target = -66 + static_cast<int32_t>(Below(72));
          break;
        default:
          target = 32766 - 3 + static_cast<int32_t>(Below(5));
          break;
      }
      field = op == '*' ? target - fa + 16383 : fa - target + 16383;
    }
    if (field <= 0) return Make(0, Significand() >> (1 + Below(63)));
    if (field >= 32767) field = 32766;
    return Make(field, Significand());
  }

  uint64_t Below(uint64_t n) { return rng_() % n; }
  uint64_t Bits() { return rng_(); }

 private:
  static constexpr uint64_t kTop = uint64_t{1} << 63;

  Extended Make(uint64_t field, uint64_t significand) {
    const uint64_t sign = Below(2) == 0 ? 0 : 0x8000;
    if (field == 0) significand &= ~kTop;
    return Extended::FromBits(static_cast<uint16_t>(sign | field), significand);
  }

  // A significand with its integer bit: random, short (low bits clear), a run of ones, or one
  // bit besides the integer bit.
  uint64_t Significand() {
    switch (Below(4)) {
      case 0:
        return kTop | (rng_() << Below(64));
      case 1:
        return Below(2) == 0 ? ~uint64_t{0} << Below(64) : kTop | ((uint64_t{1} << Below(64)) - 1);
      case 2:
        return kTop | (uint64_t{1} << Below(63));
      default:
        return kTop | rng_();
    }
  }

  Extended Special() {
    const Extended specials[] = {
        Extended(),
        -Extended(),
        Extended::Infinity(),
        Extended::Infinity(true),
        Extended::NaN(),
        Extended::FromBits(0x7FFE, ~uint64_t{0}),  // the largest finite value
        Extended::FromBits(0x0001, kTop),          // the smallest normal
        Extended::FromBits(0x0000, kTop - 1),      // the largest denormal
        Extended::FromBits(0x0000, 1),             // the smallest denormal
        Extended(1),
        Extended(-1),
    };
    return specials[Below(std::size(specials))];
  }

  std::mt19937_64 rng_;
};

TEST(Extended, ExactConversionsAndFields) {
  EXPECT_TRUE(SameBits(Extended(1), Extended::FromBits(0x3FFF, uint64_t{1} << 63)));
  EXPECT_TRUE(SameBits(Extended(-3), Extended::FromBits(0xC000, uint64_t{3} << 62)));
  EXPECT_TRUE(SameBits(Extended(std::numeric_limits<int64_t>::min()),
                       Extended::FromBits(0xC03E, uint64_t{1} << 63)));
  EXPECT_TRUE(SameBits(Extended(~uint64_t{0}), Extended::FromBits(0x403E, ~uint64_t{0})));
  EXPECT_TRUE(SameBits(Extended(0.75), Extended::FromBits(0x3FFE, uint64_t{3} << 62)));
  EXPECT_TRUE(SameBits(Extended(0x1p-1074), Extended::FromBits(0x3FFF - 1074, uint64_t{1} << 63)));
  EXPECT_TRUE(Extended(-0.0).signbit() && Extended(-0.0).IsZero());
  EXPECT_TRUE(Extended(std::numeric_limits<double>::infinity()).IsInf());
  EXPECT_TRUE(Extended(std::numeric_limits<double>::quiet_NaN()).IsNaN());

  const Extended tiny = Extended::FromBits(0, 5);  // 5 * 2^-16445
  EXPECT_EQ(tiny.exponent(), -16382);
  EXPECT_EQ(tiny.significand(), 5u);
  EXPECT_EQ(Extended(12.5).exponent(), 3);
  EXPECT_EQ(Extended(12.5).significand(), uint64_t{25} << 59);
}

TEST(Extended, RoundsToNearestEven) {
  const Extended one(1);
  const Extended half_ulp = Extended(0x1p-64);  // half a unit of 1
  const Extended next = Extended::FromBits(0x3FFF, (uint64_t{1} << 63) | 1);
  const Extended next2 = Extended::FromBits(0x3FFF, (uint64_t{1} << 63) | 2);
  EXPECT_TRUE(SameBits(one + half_ulp, one));              // tie to even (down)
  EXPECT_TRUE(SameBits(next + half_ulp, next2));           // tie to even (up)
  EXPECT_TRUE(SameBits(one + Extended(0x1.8p-64), next));  // above the tie
  EXPECT_TRUE(SameBits(one - Extended(0x1p-65), one));     // tie below 1, to even
  EXPECT_TRUE(SameBits(Extended(1) / 3, Extended::FromBits(0x3FFD, 0xAAAAAAAAAAAAAAAB)));
  EXPECT_TRUE(SameBits(Extended(2) / 3, Extended::FromBits(0x3FFE, 0xAAAAAAAAAAAAAAAB)));
  EXPECT_EQ(static_cast<double>(Extended(1) / 3), 1.0 / 3);
  // A double tie: the 64-bit quotient is a midpoint between doubles, broken to even.
  EXPECT_EQ(static_cast<double>(Extended(0x1p53) + Extended(1)), 0x1p53);
  EXPECT_EQ(static_cast<double>(Extended(0x1p53) + Extended(3)), 0x1p53 + 4);
}

TEST(Extended, RangeEndsAndInvalidOperations) {
  const Extended max = Extended::FromBits(0x7FFE, ~uint64_t{0});
  const Extended min_denormal = Extended::FromBits(0, 1);
  EXPECT_TRUE((max * 2).IsInf());
  EXPECT_TRUE((max + max).IsInf());
  EXPECT_TRUE(SameBits(min_denormal / 2, Extended()));  // a tie, to the even zero
  EXPECT_TRUE(SameBits(-min_denormal / 2, -Extended()));
  EXPECT_TRUE(SameBits(min_denormal * Extended(0.75), min_denormal));
  EXPECT_TRUE(SameBits(Extended::FromBits(0, uint64_t{1} << 62) * 2,
                       Extended::FromBits(1, uint64_t{1} << 63)));  // denormal to normal
  EXPECT_TRUE((Extended::Infinity() - Extended::Infinity()).IsNaN());
  EXPECT_TRUE((Extended() * Extended::Infinity()).IsNaN());
  EXPECT_TRUE((Extended() / Extended()).IsNaN());
  EXPECT_TRUE((Extended::Infinity() / Extended::Infinity(true)).IsNaN());
  EXPECT_TRUE(SameBits(Extended(1) / -Extended(), Extended::Infinity(true)));
  EXPECT_TRUE(SameBits(Extended(5) - Extended(5), Extended()));  // exact cancellation is +0
  EXPECT_TRUE(SameBits(-Extended() + -Extended(), -Extended()));
  EXPECT_TRUE(std::isinf(static_cast<double>(Extended(0x1p1023) * 2)));
  const Extended half_denormal = Extended(0x1p-1074) / 2;
  EXPECT_EQ(static_cast<double>(half_denormal * Extended(1.5)), 0x1p-1074);
  EXPECT_EQ(static_cast<double>(half_denormal), 0.0);  // a tie, to even
  EXPECT_EQ(static_cast<double>(-half_denormal * 3), -0x1p-1073);
}

TEST(Extended, ComparisonTruncationAndIntegers) {
  EXPECT_TRUE(Extended() == -Extended());
  EXPECT_TRUE(Extended(-2) < Extended(-1.5));
  EXPECT_TRUE(Extended::FromBits(0, 1) > Extended());
  EXPECT_TRUE(Extended::FromBits(0x8000, 1) < -Extended());
  EXPECT_FALSE(Extended::NaN() == Extended::NaN());
  EXPECT_FALSE(Extended::NaN() < Extended(1) || Extended::NaN() >= Extended(1));
  EXPECT_TRUE(Extended::Infinity(true) < Extended::FromBits(0xFFFE, ~uint64_t{0}));

  const std::pair<double, double> truncations[] = {
      {2.75, 2}, {-2.75, -2}, {0.5, 0}, {-0.5, -0.0}, {1e30, 1e30}, {0x1p62 + 0.5e0, 0x1p62},
  };
  for (const auto& [value, expected] : truncations) {
    EXPECT_TRUE(SameBits(Trunc(Extended(value)), Extended(expected))) << value;
  }
  EXPECT_TRUE(SameBits(Trunc(Extended(1) / 3 + Extended(41)), Extended(41)));
  EXPECT_EQ((Extended(-7) / 2).ToInt64(), -3);
  EXPECT_EQ(Extended(std::numeric_limits<int64_t>::min()).ToInt64(),
            std::numeric_limits<int64_t>::min());
  EXPECT_EQ(Extended(0x1p70).ToInt64(), std::numeric_limits<int64_t>::max());
}

// ---------------------------------------------------------------------------------------------
// Against the host's 80-bit long double, where it has that format: every operation on the same
// operands must give the same bits.

constexpr bool kHostHasX87 =
#if defined(__x86_64__) || defined(__i386__)
    std::numeric_limits<long double>::digits == 64;
#else
    false;
#endif

// The 80-bit layout: significand in bytes 0..7, sign and exponent in bytes 8..9. The buffers
// are large enough for any long double, as these compile on every host.
long double ToHost(Extended x) {
  unsigned char bytes[16] = {};
  const uint64_t significand = x.significand();
  const uint16_t sign_exponent = x.sign_exponent();
  std::memcpy(bytes, &significand, 8);
  std::memcpy(bytes + 8, &sign_exponent, 2);
  long double value;
  std::memcpy(&value, bytes, sizeof value);
  return value;
}

Extended FromHost(long double value) {
  unsigned char bytes[16] = {};
  std::memcpy(bytes, &value, sizeof value);
  uint64_t significand;
  uint16_t sign_exponent;
  std::memcpy(&significand, bytes, 8);
  std::memcpy(&sign_exponent, bytes + 8, 2);
  return Extended::FromBits(sign_exponent, significand);
}

TEST(ExtendedAgainstX87, ArithmeticGivesTheSameBits) {
  if (!kHostHasX87) GTEST_SKIP() << "the host's long double is not the 80-bit format";
  struct Operation {
    char symbol;
    std::function<Extended(Extended, Extended)> ours;
    std::function<long double(long double, long double)> host;
  };
  const Operation operations[] = {
      {'+', [](Extended a, Extended b) { return a + b; },
       [](long double a, long double b) { return a + b; }},
      {'-', [](Extended a, Extended b) { return a - b; },
       [](long double a, long double b) { return a - b; }},
      {'*', [](Extended a, Extended b) { return a * b; },
       [](long double a, long double b) { return a * b; }},
      {'/', [](Extended a, Extended b) { return a / b; },
       [](long double a, long double b) { return a / b; }},
  };
  const int cases = CaseCount(100000);
  for (const Operation& op : operations) {
    Operands operands(op.symbol);
    int failures = 0;
    for (int i = 0; i < cases && failures < 10; ++i) {
      const Extended a = operands.Any();
      const Extended b = operands.Partner(a, op.symbol);
      const Extended ours = op.ours(a, b);
      const Extended host = FromHost(op.host(ToHost(a), ToHost(b)));
      if (!SameBits(ours, host)) {
        ++failures;
        ADD_FAILURE() << a << ' ' << op.symbol << ' ' << b << ": " << ours << ", x87 " << host;
      }
    }
  }
}

TEST(ExtendedAgainstX87, ComparisonsConversionsAndTruncation) {
  if (!kHostHasX87) GTEST_SKIP() << "the host's long double is not the 80-bit format";
  Operands operands(7);
  const int cases = CaseCount(100000);
  for (int i = 0; i < cases; ++i) {
    const Extended a = operands.Any();
    const Extended b = operands.Below(2) == 0 ? operands.Any() : operands.Partner(a, '+');
    const long double ha = ToHost(a), hb = ToHost(b);
    ASSERT_EQ(a == b, ha == hb) << a << ' ' << b;
    ASSERT_EQ(a < b, ha < hb) << a << ' ' << b;
    ASSERT_EQ(a <= b, ha <= hb) << a << ' ' << b;
    ASSERT_EQ(a > b, ha > hb) << a << ' ' << b;

    const double ours = static_cast<double>(a), host = static_cast<double>(ha);
    ASSERT_TRUE(std::isnan(host) ? std::isnan(ours) : std::memcmp(&ours, &host, sizeof ours) == 0)
        << a << ": " << ours << ", x87 " << host;
    ASSERT_TRUE(SameBits(Trunc(a), FromHost(std::trunc(ha)))) << a;
    if (std::fabs(ha) < 0x1p63L) {
      ASSERT_EQ(a.ToInt64(), static_cast<int64_t>(ha)) << a;
    }

    uint64_t bits = operands.Bits();
    double d;
    std::memcpy(&d, &bits, sizeof d);
    ASSERT_TRUE(SameBits(Extended(d), FromHost(d))) << d;
    const auto i64 = static_cast<int64_t>(operands.Bits() >> operands.Below(64));
    ASSERT_TRUE(SameBits(Extended(i64), FromHost(static_cast<long double>(i64)))) << i64;
    ASSERT_TRUE(SameBits(Extended(-i64), FromHost(static_cast<long double>(-i64)))) << i64;
    const auto i32 = static_cast<int32_t>(bits);
    ASSERT_TRUE(SameBits(Extended(i32), FromHost(static_cast<long double>(i32)))) << i32;
  }
}

// The Poisson draw's threshold exp(-MEAN), rounded to a double, for every mean that gives a
// finite nonzero threshold, against the C library's x87 expl that the draw used before. They
// agree but for MEAN = 286: expl's 64-bit result is one unit high, 0x1.4f476c6d7ca238p-413,
// and rounds as a tie to ...24p-413, while e^-286 = 0x1.4f476c6d7ca237fe...p-413 gives ...23p-413.
TEST(ExtendedAgainstX87, ThresholdsOfThePoissonDraw) {
#if defined(__GLIBC__)
  if (!kHostHasX87) GTEST_SKIP() << "the host's long double is not the 80-bit format";
#else
  GTEST_SKIP() << "the draw used the GNU C library's expl";
#endif
  int differing_in_64_bits = 0;
  for (int32_t mean = -709; mean <= 746; ++mean) {
    const long double host = std::exp(-static_cast<long double>(mean));
    const Extended ours = Exp(Extended(-mean));
    if (mean == 286) {
      EXPECT_EQ(static_cast<double>(ours), 0x1.4f476c6d7ca23p-413);
      EXPECT_EQ(static_cast<double>(host), 0x1.4f476c6d7ca24p-413);
    } else {
      EXPECT_EQ(static_cast<double>(ours), static_cast<double>(host)) << mean;
    }
    if (!SameBits(ours, FromHost(host))) ++differing_in_64_bits;
  }
  std::printf(
      "exp(-MEAN), MEAN = -709..746: %d of 1456 differ from the x87 expl in the 64-bit "
      "result, 1 in the double\n",
      differing_in_64_bits);
}

// ---------------------------------------------------------------------------------------------
// exp, ln and log2 against MPFR: the correctly rounded 64-bit result in the same exponent range,
// with denormals, and the error in units in the last place against a 256-bit value.

TEST(ExtendedFunctions, SpecialValues) {
  EXPECT_TRUE(SameBits(Exp(Extended()), Extended(1)));
  EXPECT_TRUE(SameBits(Exp(Extended::Infinity(true)), Extended()));
  EXPECT_TRUE(Exp(Extended::Infinity()).IsInf());
  EXPECT_TRUE(Exp(Extended(11357)).IsInf());
  EXPECT_TRUE(SameBits(Exp(Extended(-11400)), Extended()));
  EXPECT_TRUE(SameBits(Exp(Extended(0x1p-70)), Extended(1)));
  EXPECT_TRUE(SameBits(Exp(Extended(-0x1p-70)), Extended(1)));
  // Just off the midpoints next to 1: x^2/2 decides.
  const Extended above_one = Extended::FromBits(0x3FFF, (uint64_t{1} << 63) | 1);
  const Extended below_one = Extended::FromBits(0x3FFE, ~uint64_t{0});
  EXPECT_TRUE(SameBits(Exp(Extended(0x1p-64)), above_one));
  EXPECT_TRUE(SameBits(Exp(Extended(-0x1p-65)), Extended(1)));
  EXPECT_TRUE(SameBits(Exp(-Extended(0x1p-65) - Extended(0x1p-128)), below_one));
  EXPECT_TRUE(Exp(Extended::NaN()).IsNaN());
  for (const auto& log : {Log, Log2}) {
    EXPECT_TRUE(SameBits(log(Extended(1)), Extended()));
    EXPECT_TRUE(SameBits(log(Extended()), Extended::Infinity(true)));
    EXPECT_TRUE(SameBits(log(-Extended()), Extended::Infinity(true)));
    EXPECT_TRUE(log(Extended::Infinity()).IsInf());
    EXPECT_TRUE(log(Extended(-1)).IsNaN());
    EXPECT_TRUE(log(Extended::Infinity(true)).IsNaN());
    EXPECT_TRUE(log(Extended::NaN()).IsNaN());
  }
  EXPECT_TRUE(SameBits(Log2(Extended::FromBits(0, 1)), Extended(-16445)));
  EXPECT_TRUE(SameBits(Log2(Extended(0x1p-1000)), Extended(-1000)));
  EXPECT_TRUE(SameBits(Log2(Extended(1024)), Extended(10)));
}

#ifdef MARLUNE_HAVE_MPFR

// MPFR values of the 80-bit format's precision and range, for the correctly rounded results.
class X87Range {
 public:
  X87Range() : emin_(mpfr_get_emin()), emax_(mpfr_get_emax()) {
    mpfr_set_emin(-16444);  // the smallest denormal, 2^-16445, is 0.1b * 2^-16444
    mpfr_set_emax(16384);
  }
  ~X87Range() {
    mpfr_set_emin(emin_);
    mpfr_set_emax(emax_);
  }

 private:
  mpfr_exp_t emin_, emax_;
};

void ToMpfr(mpfr_t out, Extended x) {
  mpfr_set_uj(out, x.significand(), MPFR_RNDN);
  mpfr_mul_2si(out, out, x.exponent() - 63, MPFR_RNDN);
  if (x.signbit()) mpfr_neg(out, out, MPFR_RNDN);
}

Extended FromMpfr(const mpfr_t v) {
  if (mpfr_nan_p(v)) return Extended::NaN();
  if (mpfr_inf_p(v)) return Extended::Infinity(mpfr_signbit(v) != 0);
  if (mpfr_zero_p(v)) return mpfr_signbit(v) ? -Extended() : Extended();
  mpfr_t scaled;
  mpfr_init2(scaled, 64);
  const long exponent = mpfr_get_exp(v) - 1;  // of the leading bit
  const long field = exponent < -16382 ? 0 : exponent + 16383;
  mpfr_mul_2si(scaled, v, (field == 0 ? 16445 : 63 - exponent), MPFR_RNDN);
  mpfr_abs(scaled, scaled, MPFR_RNDN);
  const uint64_t significand = mpfr_get_uj(scaled, MPFR_RNDN);
  mpfr_clear(scaled);
  return Extended::FromBits(static_cast<uint16_t>((mpfr_signbit(v) ? 0x8000 : 0) | field),
                            significand);
}

struct Accuracy {
  int arguments = 0;
  int correctly_rounded = 0;
  double max_ulps = 0;
  std::string worst;
};

using MpfrFunction = int (*)(mpfr_ptr, mpfr_srcptr, mpfr_rnd_t);

// Checks f against MPFR on the arguments and adds to the tally.
void Measure(const std::vector<Extended>& arguments, Extended (*ours)(Extended),
             MpfrFunction reference, Accuracy& tally) {
  mpfr_t x, exact, rounded, difference;
  mpfr_inits2(256, x, exact, difference, static_cast<mpfr_ptr>(nullptr));
  mpfr_init2(rounded, 64);
  for (const Extended argument : arguments) {
    ToMpfr(x, argument);
    const Extended result = ours(argument);
    Extended expected;
    {
      const X87Range range;
      const int ternary = reference(rounded, x, MPFR_RNDN);
      mpfr_subnormalize(rounded, ternary, MPFR_RNDN);
      expected = FromMpfr(rounded);
    }
    ++tally.arguments;
    if (SameBits(result, expected)) ++tally.correctly_rounded;
    if (!result.IsFinite() || !expected.IsFinite() || expected.IsZero()) {
      if (!SameBits(result, expected)) tally.max_ulps = std::numeric_limits<double>::infinity();
      continue;
    }
    reference(exact, x, MPFR_RNDN);
    ToMpfr(difference, result);
    mpfr_sub(difference, difference, exact, MPFR_RNDN);
    // The unit in the last place of the expected result; denormals share 2^-16445.
    mpfr_mul_2si(difference, difference, 63 - expected.exponent(), MPFR_RNDN);
    const double ulps = std::fabs(mpfr_get_d(difference, MPFR_RNDN));
    if (ulps > tally.max_ulps) {
      tally.max_ulps = ulps;
      std::ostringstream text;
      text << argument;
      tally.worst = text.str();
    }
  }
  mpfr_clears(x, exact, rounded, difference, static_cast<mpfr_ptr>(nullptr));
}

void Report(const char* name, const Accuracy& tally) {
  std::printf(
      "%s: %d arguments, largest error %.9f ulp, %d not correctly rounded (%.4f%%); "
      "worst at %s\n",
      name, tally.arguments, tally.max_ulps, tally.arguments - tally.correctly_rounded,
      100.0 * (tally.arguments - tally.correctly_rounded) / tally.arguments, tally.worst.c_str());
  EXPECT_LT(tally.max_ulps, 0.5 + 1e-6) << name;
  EXPECT_GE(tally.correctly_rounded, tally.arguments - tally.arguments / 100000) << name;
}

// A random value with a full significand and an exponent in [low, high].
Extended RandomValue(Operands& operands, int32_t low, int32_t high, bool negative) {
  const auto field = static_cast<uint16_t>(16383 + low + operands.Below(high - low + 1));
  return Extended::FromBits(static_cast<uint16_t>((negative ? 0x8000 : 0) | field),
                            (uint64_t{1} << 63) | operands.Bits());
}

TEST(ExtendedFunctions, ExpAgainstMpfr) {
  Operands operands(11);
  const int cases = CaseCount(30000);
  std::vector<Extended> arguments;
  for (int32_t n = -800; n <= 800; ++n) arguments.push_back(Extended(n));
  // Near 0, e^x = 1 + x + x^2/2 lies just off a midpoint when x's bits below 2^-64 are one.
  for (int32_t k = 1; k <= 64; ++k) {
    for (const double scale : {0x1p-64, 0x1p-65, 0x1p-66, 0x1p-70}) {
      arguments.push_back(Extended(k) * scale);
      arguments.push_back(Extended(-k) * scale);
    }
  }
  for (int i = 0; i < cases; ++i) {
    const bool negative = operands.Below(2) == 0;
    switch (i % 4) {
      case 0:  // the whole range, overflow and underflow included
        arguments.push_back(RandomValue(operands, -66, 13, negative));
        break;
      case 1:  // the model's exponents
        arguments.push_back(RandomValue(operands, -8, 6, negative));
        break;
      case 2:  // results near the ends of the range, denormals included
        arguments.push_back((negative ? Extended(-11398.8) : Extended(11356.5)) +
                            RandomValue(operands, -20, 4, operands.Below(2) == 0));
        break;
      default:  // near zero
        arguments.push_back(RandomValue(operands, -70, -20, negative));
        break;
    }
  }
  Accuracy tally;
  Measure(arguments, Exp, mpfr_exp, tally);
  Report("exp", tally);
}

TEST(ExtendedFunctions, LogAndLog2AgainstMpfr) {
  Operands operands(12);
  const int cases = CaseCount(30000);
  std::vector<Extended> arguments;
  for (int32_t n = 1; n <= 3000; ++n) arguments.push_back(Extended(n));
  for (int i = 0; i < cases; ++i) {
    switch (i % 4) {
      case 0:  // the whole range, denormals included
        arguments.push_back(operands.Below(64) == 0
                                ? Extended::FromBits(0, operands.Bits() >> (1 + operands.Below(63)))
                                : RandomValue(operands, -16382, 16383, false));
        break;
      case 1:  // next to 1
        arguments.push_back(Extended(1) + (operands.Below(2) == 0 ? 1 : -1) *
                                              RandomValue(operands, -64, -10, false));
        break;
      case 2:  // a few units from 1
        arguments.push_back(Extended::FromBits(operands.Below(2) == 0 ? 0x3FFF : 0x3FFE,
                                               operands.Below(2) == 0
                                                   ? (uint64_t{1} << 63) + 1 + operands.Below(1000)
                                                   : ~uint64_t{0} - operands.Below(1000)));
        break;
      default:  // the model's counts and quotients
        arguments.push_back(RandomValue(operands, -10, 20, false));
        break;
    }
  }
  Accuracy ln, log2;
  Measure(arguments, Log, mpfr_log, ln);
  Measure(arguments, Log2, mpfr_log2, log2);
  Report("ln", ln);
  Report("log2", log2);
}

#else

TEST(ExtendedFunctions, AgainstMpfr) {
  GTEST_SKIP() << "MPFR was not found at configuration";
}

#endif

}  // namespace
}  // namespace marlune
