#pragma once

#include <limits>
#include <string>
#include <vector>

namespace marlune {

// One index of a sensitivity analysis as sensitivity.csv lists it; an interval that the
// index has not is NaN, and so is an index the responses cannot give.
struct IndexRow {
  std::string method, response, factor, index;
  double value = 0;
  double lower = std::numeric_limits<double>::quiet_NaN();
  double upper = std::numeric_limits<double>::quiet_NaN();
};

// The indices drawn as an SVG picture: one panel per response, in the order of first
// appearance; in each panel one line per factor with a horizontal bar for each kind of index
// (mu_star and sigma, S1 and ST, PRCC, change), its 95 % interval as a whisker where it has
// one, and "NA" where the index has no value. Each panel has its own scale, which always holds
// 0. The same indices give the same bytes on every platform.
std::string IndicesSvg(const std::vector<IndexRow>& rows);

}  // namespace marlune
