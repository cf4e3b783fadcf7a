#include "model/proportion.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace marlune {

Proportion WilsonProportion(int32_t k, int32_t n) {
  Proportion r;
  r.k = k;
  r.n = n;
  if (n <= 0) {
    r.p = r.se = r.lower = r.upper = std::numeric_limits<double>::quiet_NaN();
    return r;
  }
  const double nd = n;
  const double z2 = kWilsonZ * kWilsonZ;
  r.p = k / nd;
  r.se = std::sqrt(r.p * (1 - r.p) / nd);
  const double denominator = 1 + z2 / nd;
  const double centre = (r.p + z2 / (2 * nd)) / denominator;
  const double half = kWilsonZ * std::sqrt(r.p * (1 - r.p) / nd + z2 / (4 * nd * nd)) / denominator;
  // At the ends the bounds are 0 and 1 exactly; rounding would leave them a hair off.
  r.lower = k == 0 ? 0.0 : std::max(0.0, centre - half);
  r.upper = k == n ? 1.0 : std::min(1.0, centre + half);
  return r;
}

}  // namespace marlune
