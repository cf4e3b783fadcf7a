#pragma once

#include <cstdint>
#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace marlune {

// A column that a design varies, as its record tells it: the range as typed (FROM and TO;
// both empty for a list) and the levels the design chose from (empty for a design that draws
// its values). A one-at-a-time design also tells the base.
struct DesignFactor {
  std::string name;
  std::string from, to;
  std::vector<std::string> levels;
  std::string base;
};

// What a row of a sensitivity design is for. A one-at-a-time row is the base ("base") or moves
// `factor` away from its base ("oat"). A Morris row is step `step` (0 for the start) of
// trajectory `group`, moving `factor` in `direction` (+1 up the grid, -1 down). A Saltelli row
// is row `step` (from 1) of block "A", "B" or "AB", the last with `factor`'s column from B.
struct RowRole {
  std::string block;
  int64_t group = 0;
  int64_t step = 0;
  std::string factor;
  int direction = 0;
};

// A scenario table made from a design, before its "scenario" column is added: the names of
// the columns and one row of cell texts per scenario, with the varied factors and, for a
// sensitivity design, the role of every row.
struct DesignTable {
  std::vector<std::string> columns;
  std::vector<std::vector<std::string>> rows;
  std::vector<DesignFactor> factors;
  std::vector<RowRole> roles;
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

// One-at-a-time variation around a base: the variables as FactorialDesign takes them, and a
// base "NAME=VALUE" for each of them, checked as a level is. The first row holds every base;
// then, for each variable in the order given, one row for each of its levels (in order) that
// differs from its base, every other column at its base. A level differs from the base when
// its text does, unless the model reads both as the same number (0.50 and 0.5, 007 and 7).
DesignTable OneAtATimeDesign(const std::vector<std::string>& variables,
                             const std::vector<std::string>& bases);

// Morris screening: `trajectories` trajectories of k + 1 rows over the k variables given as
// "NAME=FROM:TO". Each variable takes the `levels` (P, even, 2 or more) levels that
// "NAME=FROM:TO:P" gives a factorial design, indexed 0..P-1 (the grid {0, 1/(P-1), ..., 1}
// scaled to the range); a step moves one variable by P/2 levels, the step P/(2(P-1)) of the
// unit grid. For each trajectory in turn, one std::mt19937_64 seeded with `seed` gives: the
// start index of each variable in the order given, DrawBelow(P/2); the direction of each, in
// order, DrawBelow(2) (0 up, 1 down); then the order in which they move, Fisher-Yates from the
// identity as in LatinHypercubeDesign. A variable going up starts at its index, one going down
// at its index + P/2; the row after step m has the m-th variable of the order moved, so that
// every row is on the grid and each step moves one variable by exactly P/2 levels.
DesignTable MorrisDesign(const std::vector<std::string>& variables, int64_t trajectories,
                         int64_t levels, uint64_t seed);

// The Saltelli design for first-order and total Sobol' indices: matrices A and B of `count`
// rows over the k variables given as "NAME=FROM:TO", drawn at random from one
// std::mt19937_64 seeded with `seed`: A row by row, each row's variables in the order given,
// then B the same way, one DrawUnit u a cell, scaled as a Latin hypercube of one row scales it
// (FROM + (TO - FROM) * u; an integer column floor(FROM + (TO - FROM + 1) * u), at most TO).
// Rows: A, B, then for each variable i in order the matrix AB_i (A with column i from B):
// count * (k + 2) rows.
DesignTable SaltelliDesign(const std::vector<std::string>& variables, int64_t count, uint64_t seed);

// Adds a column held at one value in every row for each "NAME=VALUE", in the order given,
// the value checked as a level of that column is. Any column of a table may be set but
// "scenario" and "seed"; a column cannot be set twice nor be one the design varies.
void SetColumns(DesignTable& table, const std::vector<std::string>& settings);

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
