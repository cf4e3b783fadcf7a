#pragma once

#include <cstdint>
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
  // What the index was computed from, of how many the design has: base rows for Sobol',
  // elementary effects for Morris, rows for a Latin hypercube and one at a time.
  int64_t rows = 0;
  int64_t rows_total = 0;
  std::string note{};  // why the index was refused, where it was
};

// The name of what `rows` counts for a method: "base rows", "elementary effects" or "rows".
std::string RowsUnit(const std::string& method);

// The unit of a column of results.csv ("animals", "years", ...), or "" for one without.
std::string ResponseUnit(const std::string& response);

// The indices drawn as an SVG picture for a paper: one panel per response, in the order of
// first appearance, its factors sorted by importance (ST for Sobol', mu_star for Morris,
// |PRCC|, |change|), one horizontal bar for each kind of index (mu_star and sigma, S1 and ST,
// PRCC, change) with its 95 % interval as a capped whisker where it has one, and "NA" where
// the index has no value. Each panel has its own scale, which always holds 0 (and 1 for
// Sobol', marked by a reference line), an axis title with the response's unit, and says how
// many rows its indices used where some were left out. A Morris panel is followed by the
// mu_star-sigma plane of its factors. `caption`, the design the indices come from, closes the
// picture. The same indices give the same bytes on every platform.
std::string IndicesSvg(const std::vector<IndexRow>& rows, const std::string& caption = "");

}  // namespace marlune
