#pragma once

#include <string>
#include <vector>

#include "compare/differences.hpp"

namespace marlune {

// One comparison as the differences figure draws it: scenario B against A.
struct ComparedPair {
  std::string a, b;
  bool paired = false;
  Differences differences;
};

// The differences B - A as an SVG picture: one panel per measure (extinction probability, EMA,
// mean final size), in each a line per comparison, sorted by the difference, with the
// difference as a dot, its paired 95 % interval as a thick whisker and its unpaired one as a
// thin whisker beneath, and a dashed line at 0. The same comparisons give the same bytes on
// every platform.
std::string DifferencesSvg(const std::vector<ComparedPair>& pairs);

// One scenario of the study figure: its x value, its line and its extinction probability.
struct StudyPoint {
  std::string scenario, group;
  double value = 0;
  double p = 0, lower = 0, upper = 0;
};

// The extinction probability with its Wilson 95 % interval against a varied parameter (x axis
// named `parameter`), one line per group in the order of first appearance, the points of each
// line in the order of their x values; the legend names the groups as "`group_by` = value".
std::string StudySvg(const std::vector<StudyPoint>& points, const std::string& parameter,
                     const std::string& group_by);

}  // namespace marlune
