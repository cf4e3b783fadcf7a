#include "model/distributions.hpp"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "model/extended.hpp"
#include "model/random.hpp"

namespace marlune::distributions {

namespace {

constexpr double kEpsilon = DBL_EPSILON;
constexpr double kTiny = DBL_MIN / DBL_EPSILON;  // keeps a continued fraction off zero
constexpr int kMaxIterations = 1000;
constexpr double kHalfLog2Pi = 0.91893853320467274178;  // ln √(2π)

// Replaces a denominator too close to zero in the modified Lentz method.
double OffZero(double value) {
  return std::fabs(value) < kTiny ? kTiny : value;
}

// Q(a, x) = Γ(a, x) / Γ(a), the upper regularized incomplete gamma function, for a > 0, x >= 0:
// by its series below x = a + 1 and its continued fraction above.
double UpperIncompleteGamma(double a, double x) {
  if (x <= 0) return 1;
  const double front = Exp(-x + a * Ln(x) - LogGamma(a));
  if (x < a + 1) {
    double term = 1 / a;
    double sum = term;
    for (int n = 1; n <= kMaxIterations; ++n) {
      term *= x / (a + n);
      sum += term;
      if (std::fabs(term) < std::fabs(sum) * kEpsilon) break;
    }
    return 1 - sum * front;
  }
  double b = x + 1 - a;
  double c = 1 / kTiny;
  double d = 1 / b;
  double h = d;
  for (int i = 1; i <= kMaxIterations; ++i) {
    const double an = -i * (i - a);
    b += 2;
    d = 1 / OffZero(an * d + b);
    c = OffZero(b + an / c);
    const double step = d * c;
    h *= step;
    if (std::fabs(step - 1) < kEpsilon) break;
  }
  return front * h;
}

// The continued fraction of the incomplete beta function, by the modified Lentz method.
double BetaContinuedFraction(double a, double b, double x) {
  const double qab = a + b;
  const double qap = a + 1;
  const double qam = a - 1;
  double c = 1;
  double d = 1 / OffZero(1 - qab * x / qap);
  double h = d;
  for (int m = 1; m <= kMaxIterations; ++m) {
    const double m2 = 2.0 * m;
    double aa = m * (b - m) * x / ((qam + m2) * (a + m2));
    d = 1 / OffZero(1 + aa * d);
    c = OffZero(1 + aa / c);
    h *= d * c;
    aa = -(a + m) * (qab + m) * x / ((a + m2) * (qap + m2));
    d = 1 / OffZero(1 + aa * d);
    c = OffZero(1 + aa / c);
    const double step = d * c;
    h *= step;
    if (std::fabs(step - 1) < kEpsilon) break;
  }
  return h;
}

// I_x(a, b) for 0 < x < 1 from ln B(a, b); `front` gets x^a (1 - x)^b / B(a, b), from which
// the density x^(a-1) (1 - x)^(b-1) / B(a, b) follows without another logarithm.
double IncompleteBetaFrom(double a, double b, double x, double log_beta, double& front) {
  front = Exp(a * Ln(x) + b * Ln(1 - x) - log_beta);
  // The continued fraction converges fast below the mean's neighbourhood; above it the
  // symmetry I_x(a, b) = 1 - I_{1-x}(b, a) is used.
  if (x < (a + 1) / (a + b + 2)) return front * BetaContinuedFraction(a, b, x) / a;
  return 1 - front * BetaContinuedFraction(b, a, 1 - x) / b;
}

// A uniform draw in [0, 1) of 53 bits, from two outputs.
double Uniform53(Random& random) {
  const uint32_t high = random.GENRAND_MT19937() >> 5;
  const uint32_t low = random.GENRAND_MT19937() >> 6;
  return (static_cast<double>(high) * 67108864.0 + static_cast<double>(low)) * 0x1p-53;
}

}  // namespace

double Ln(double x) {
  return static_cast<double>(marlune::Log(Extended(x)));
}
double Exp(double x) {
  return static_cast<double>(marlune::Exp(Extended(x)));
}

double LogGamma(double x) {
  // Stirling's series is exact to double precision from 15 on; below, the recurrence
  // Γ(x + 1) = x Γ(x) carries x there.
  double shift = 1;
  while (x < 15) {
    shift *= x;
    x += 1;
  }
  const double inverse = 1 / x;
  const double square = inverse * inverse;
  const double series =
      inverse *
      (1.0 / 12 -
       square * (1.0 / 360 - square * (1.0 / 1260 - square * (1.0 / 1680 - square / 1188))));
  return (x - 0.5) * Ln(x) - x + kHalfLog2Pi + series - Ln(shift);
}

double NormalCdf(double z) {
  // Φ(z) = erfc(-z / √2) / 2, and erfc(y) = Q(1/2, y²) for y >= 0.
  const double y = -z * 0.70710678118654752440;
  const double q = UpperIncompleteGamma(0.5, y * y);
  return y >= 0 ? 0.5 * q : 1 - 0.5 * q;
}

double IncompleteBeta(double a, double b, double x) {
  if (x <= 0) return 0;
  if (x >= 1) return 1;
  double front;
  return IncompleteBetaFrom(a, b, x, LogGamma(a) + LogGamma(b) - LogGamma(a + b), front);
}

double BetaQuantile(double a, double b, double p) {
  if (p <= 0) return 0;
  if (p >= 1) return 1;
  // A first guess from the normal approximation (a, b >= 1) or from the power laws of the two
  // tails, then Halley's method on I_x(a, b) - p, within a bracket that every evaluation
  // narrows; a step that would leave the bracket bisects it instead.
  double x;
  if (a >= 1 && b >= 1) {
    const double tail = p < 0.5 ? p : 1 - p;
    const double t = std::sqrt(-2 * Ln(tail));
    double z = (2.30753 + t * 0.27061) / (1 + t * (0.99229 + t * 0.04481)) - t;
    if (p < 0.5) z = -z;
    const double al = (z * z - 3) / 6;
    const double h = 2 / (1 / (2 * a - 1) + 1 / (2 * b - 1));
    const double w = z * std::sqrt(al + h) / h -
                     (1 / (2 * b - 1) - 1 / (2 * a - 1)) * (al + 5.0 / 6 - 2 / (3 * h));
    x = a / (a + b * Exp(2 * w));
  } else {
    const double t = Exp(a * Ln(a / (a + b))) / a;
    const double u = Exp(b * Ln(b / (a + b))) / b;
    const double w = t + u;
    x = p < t / w ? Exp(Ln(a * w * p) / a) : 1 - Exp(Ln(b * w * (1 - p)) / b);
  }
  const double log_beta = LogGamma(a) + LogGamma(b) - LogGamma(a + b);
  double low = 0;
  double high = 1;
  for (int i = 0; i < 100; ++i) {
    if (!(x > low && x < high)) x = low + (high - low) / 2;
    double front;
    const double f = IncompleteBetaFrom(a, b, x, log_beta, front) - p;
    if (f == 0) return x;
    if (f < 0) {
      low = x;
    } else {
      high = x;
    }
    const double density = front / (x * (1 - x));
    const double newton = f / density;
    const double curvature = std::min(1.0, newton * ((a - 1) / x - (b - 1) / (1 - x)));
    const double step = newton / (1 - 0.5 * curvature);
    const double next = x - step;
    if (std::fabs(step) <= 2 * kEpsilon * x || high - low <= 2 * kEpsilon * x) {
      return next > low && next < high ? next : x;
    }
    x = next;
  }
  return x;
}

std::optional<std::pair<double, double>> BetaShape(double mean, double sd) {
  if (!(mean > 0 && mean < 1 && sd > 0)) return std::nullopt;
  const double variance = sd * sd;
  const double widest = mean * (1 - mean);
  if (!(variance < widest)) return std::nullopt;
  const double total = widest / variance - 1;
  return std::pair{mean * total, (1 - mean) * total};
}

std::pair<double, double> NormalPair(Random& random) {
  while (true) {
    const double u = 2 * Uniform53(random) - 1;
    const double v = 2 * Uniform53(random) - 1;
    const double s = u * u + v * v;
    if (s > 0 && s < 1) {
      const double factor = std::sqrt(-2 * Ln(s) / s);
      return {u * factor, v * factor};
    }
  }
}

}  // namespace marlune::distributions
