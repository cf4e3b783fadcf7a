#pragma once

#include <cstdint>
#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace marlune {

// A scenario table made from a design, before its "scenario" column is added: the names of
// the columns and one row of cell texts per scenario.
struct DesignTable {
  std::vector<std::string> columns;
  std::vector<std::vector<std::string>> rows;
};

// No design may have more rows than this; a larger sweep is almost surely a typing error.
inline constexpr int64_t kMaxDesignRows = 1000000;

// A full factorial design: every combination of the levels, once. Each text names a column and
// its levels, "NAME=FROM:TO:COUNT" (COUNT evenly spaced levels from FROM to TO inclusive; COUNT
// 1 gives FROM) or "NAME=a,b,c" (the texts as given; the only form for "map"). The first
// variable varies slowest and the last fastest; the columns follow the same order.
//
// In an integer column (n-ini, max-age, n-sim, avg-steps) FROM and TO must be integers and the
// levels are rounded to the nearest integer, halves away from FROM; levels that would coincide
// are an error; so are the levels of harvest (numbers of animals) and harvest-min-age, though a
// list may give harvest any of its texts ("10%@5-50"). Of the event options, catastrophe and
// supplement cannot be varied: their texts hold the separators of a range and a list. Real levels
// are computed in extended precision; as the doubles of FROM and TO may each be off from the typed
// decimals by half a double step of the larger, a level between them is the decimal with the fewest
// digits within that distance (0.1:0.9:5 gives 0.7, not 0.7000000000000001). Every level is written
// by RealLevelText, and every level must be read in full by the model's syntax for its column.
// Faults throw RunError naming the text, e.g. `--vary "n-ini=1:3:5": ...`.
DesignTable FactorialDesign(const std::vector<std::string>& variables);

// A Latin hypercube of `count` rows over variables given as "NAME=FROM:TO" (FROM <= TO).
// Every variable is drawn on its own, in the order given, from one std::mt19937_64 seeded with
// `seed`: first a random order of the strata 0..count-1 (Fisher-Yates from the identity, i
// going from count-1 down to 1, swapping i with DrawBelow(i + 1)), then one DrawUnit u for each
// row in row order. Row r takes stratum s = order[r] and the value
//   real column:    FROM + (TO - FROM) * (s + u) / count, in double, left to right;
//   integer column: floor(FROM + (TO - FROM + 1) * (s + u) / count), at most TO,
// so that every stratum of the range, and with count <= TO - FROM + 1 every integer stratum,
// is hit once. With more rows than integers in the range some values repeat.
DesignTable LatinHypercubeDesign(const std::vector<std::string>& variables, int64_t count,
                                 uint64_t seed);

// A whole number below `bound` (bound >= 1), every one equally likely: draws are rejected
// below 2^64 mod bound, so that the accepted ones cover each remainder equally often.
uint64_t DrawBelow(std::mt19937_64& generator, uint64_t bound);

// A double in [0, 1) from the upper 53 bits of one draw.
double DrawUnit(std::mt19937_64& generator);

// The shortest text that the model's TextToReal reads back as exactly `value`.
std::string RealLevelText(double value);

// The table as CSV: a header line, then the rows, LF line ends. A first column "scenario"
// names the rows s1, s2, ..., zero-padded to the width of the row count (s01..s12). Cells are
// quoted as in every table the program writes (CsvCell).
std::string FormatScenarioTable(const DesignTable& table);

}  // namespace marlune
