#pragma once

#include <cstdint>

namespace marlune {

// A count of runs out of n with its probability, standard error sqrt(p(1-p)/n) and Wilson score
// 95 % interval. The bounds are exactly 0 at k = 0 and exactly 1 at k = n; every figure is NaN
// when n is 0. The model stops a batch with a target width on this interval, and the reports
// give it, so the two always agree on the width a batch reached.
struct Proportion {
  int32_t k = 0;
  int32_t n = 0;
  double p = 0, se = 0, lower = 0, upper = 0;

  // upper - lower; NaN when n is 0.
  double width() const { return upper - lower; }
};
inline constexpr double kWilsonZ = 1.959963984540054;
Proportion WilsonProportion(int32_t k, int32_t n);

}  // namespace marlune
