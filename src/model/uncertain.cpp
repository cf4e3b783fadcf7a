#include "model/uncertain.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

#include "model/distributions.hpp"
#include "model/doubletext.hpp"
#include "model/parameters.hpp"
#include "model/random.hpp"

namespace marlune {

namespace {

// A number as the shortest text that reads back to it.
std::string Text(double value) {
  return DoubleText(value);
}

bool IsProbability(size_t parameter) {
  const std::string_view name = kParameters[parameter].name;
  return name == "rep-prob" || name == "surv-prob" || name == "sett-prob" || name == "sink";
}

// Deviates beyond this many standard deviations are treated as the ends of the line: the
// normal distribution function there is 0 or 1 to the last bit.
constexpr double kFarTail = 40;

// The standard normal z with Φ(z) = p, found between lo and hi by halving the interval: the
// distribution function is the model's own (distributions::NormalCdf), and so is its inverse.
double NormalQuantile(double p, double lo, double hi) {
  for (int i = 0; i < 200; ++i) {
    const double mid = lo + (hi - lo) / 2;
    if (mid <= lo || mid >= hi) break;
    if (distributions::NormalCdf(mid) < p) {
      lo = mid;
    } else {
      hi = mid;
    }
  }
  return lo + (hi - lo) / 2;
}

}  // namespace

ParameterRange RangeOf(size_t parameter) {
  if (IsProbability(parameter)) return {0, 1};
  if (kParameters[parameter].integer != nullptr) return {0, 2147483647.0};
  return {0, std::numeric_limits<double>::infinity()};
}

double DrawUncertain(const UncertainParameter& uncertain, double centre, double u) {
  const double spread = uncertain.spread;
  if (spread == 0) return centre;
  const ParameterRange range = RangeOf(uncertain.parameter);
  double value = centre;
  switch (uncertain.kind) {
    case Spread::kNormal: {
      const double a = std::clamp((range.low - centre) / spread, -kFarTail, kFarTail);
      const double b = std::clamp((range.high - centre) / spread, -kFarTail, kFarTail);
      const double pa = distributions::NormalCdf(a);
      const double pb = distributions::NormalCdf(b);
      value = centre + spread * NormalQuantile(pa + u * (pb - pa), a, b);
      break;
    }
    case Spread::kUniform: {
      const double lo = std::max(centre - spread, range.low);
      const double hi = std::min(centre + spread, range.high);
      value = lo + u * (hi - lo);
      break;
    }
    case Spread::kBeta: {
      const auto shape = distributions::BetaShape(centre, spread);
      value = distributions::BetaQuantile(shape->first, shape->second, u);
      break;
    }
  }
  value = std::clamp(value, range.low, range.high);
  if (kParameters[uncertain.parameter].integer != nullptr) value = std::floor(value + 0.5);
  return value;
}

std::string UncertainProblem(const UncertainParameter& uncertain, double centre, bool centred) {
  const std::string name = kParameters[uncertain.parameter].name;
  const std::string what =
      "uncertain: " + name + "=" + SpreadName(uncertain.kind) + "(" + Text(uncertain.spread) + ")";
  if (name == "n-sim") return what + ": the number of runs is not drawn; it cannot be uncertain";
  if (!(uncertain.spread >= 0 && std::isfinite(uncertain.spread))) {
    return what + ": the spread is " + Text(uncertain.spread) + "; it is 0 or more";
  }
  if (uncertain.kind == Spread::kBeta && !IsProbability(uncertain.parameter)) {
    return what + ": beta is for the probabilities (rep-prob, surv-prob, sett-prob, sink)";
  }
  if (!centred || uncertain.spread == 0) return {};
  const ParameterRange range = RangeOf(uncertain.parameter);
  if (!(centre >= range.low && centre <= range.high)) {
    return what + ": the value it varies around is " + Text(centre) +
           (IsProbability(uncertain.parameter) ? "; it lies in 0..1" : "; it is 0 or more");
  }
  if (uncertain.kind == Spread::kBeta && !distributions::BetaShape(centre, uncertain.spread)) {
    if (!(centre > 0 && centre < 1)) {
      return what + ": around " + Text(centre) +
             " a probability varies only between 0 and 1, both excluded";
    }
    // The bound itself is out of reach: it is told to four digits, rounded down.
    char bound[32];
    std::snprintf(bound, sizeof bound, "%.4f",
                  std::floor(std::sqrt(centre * (1 - centre)) * 1e4) / 1e4);
    return what + ": around " + Text(centre) + " the standard deviation must be below " + bound;
  }
  return {};
}

uint32_t UncertainSeed(uint32_t seed) {
  return SplitMixSeed(seed, 2);
}

const char* SpreadName(Spread kind) {
  switch (kind) {
    case Spread::kNormal:
      return "normal";
    case Spread::kUniform:
      return "uniform";
    case Spread::kBeta:
      return "beta";
  }
  return "";
}

}  // namespace marlune
