/*
 * Helpers for SVG text: escaping markup characters, writing tick labels and choosing round tick
 * steps.
 */
#include "analysis/svg_text.hpp"

#include <cmath>

namespace marlune::svg {

std::string Escaped(std::string_view text) {
  std::string escaped;
  for (const char c : text) {
    switch (c) {
      case '&':
        escaped += "&amp;";
        break;
      case '<':
        escaped += "&lt;";
        break;
      case '>':
        escaped += "&gt;";
        break;
      case '"':
        escaped += "&quot;";
        break;
      default:
        escaped += c;
    }
  }
  return escaped;
}

std::string TickText(double value) {
  // Rounding leftovers near zero would otherwise print as tiny exponents or "-0".
  if (std::fabs(value) < 1e-12) return "0";
  char text[32];
  std::snprintf(text, sizeof text, "%.6g", value);
  return text;
}

// Both arguments must be above zero. Range 23 over 5 ticks gives 4.6, rounded up to 5; 35 gives 7,
// hence 10.
double TickStep(double range, int ticks) {
  const double rough = range / ticks;
  const double power = std::pow(10.0, std::floor(std::log10(rough)));
  for (const double m : {1.0, 2.0, 5.0}) {
    if (m * power >= rough) return m * power;
  }
  return 10 * power;
}

}  // namespace marlune::svg
