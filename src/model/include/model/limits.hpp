#pragma once

#include <cstdint>
#include <string>

namespace marlune {

// The defaults of BatchLimits: far beyond any study the model is made for, and within a few
// gigabytes (an animal takes 20 bytes, a map cell 6 in the landscape's grids).
inline constexpr int32_t kDefaultMaxAnimals = 100000000;
inline constexpr uint64_t kDefaultMaxCells = 400000000;

// The most animals a run holds and the most cells a map or a grid of counts may have. They are
// fixed in advance, so that a batch too large for them is refused the same on every machine, and
// before the memory is taken: a map by its header, a start population or a supplement before the
// batch starts, a growing population as it passes the limit. Each refusal is "Out of memory",
// described with the option that raises the limit. RequireMemory, which looks at the memory free
// at the moment, stays behind them as the last guard.
struct BatchLimits {
  int32_t animals = kDefaultMaxAnimals;  // 1..2147483647
  uint64_t cells = kDefaultMaxCells;
  // What the front end puts before an option's name in its messages: "--" on the command line.
  std::string option_prefix;

  // An option's name as the messages give it: Option("max-cells") is "--max-cells".
  std::string Option(const char* name) const { return option_prefix + name; }
  // " (--max-animals raises it)", " (--max-cells raises it)": how a refusal ends.
  std::string RaisedBy(const char* name) const { return " (" + Option(name) + " raises it)"; }
};

// "Out of memory" when a map or grid (`what`) of that many columns and rows has more cells than
// the limit, described as "big.tif: a map of 50000 columns and 50000 rows has more than
// 400000000 cells (--max-cells raises it)". `file` names it, unless empty. Sizes below 1 have no
// cells.
void RequireCells(const BatchLimits& limits, const std::string& file, const char* what,
                  int64_t columns, int64_t rows);

// How a refusal of animals beyond the limit ends: "more than the 100000000 a run holds
// (--max-animals raises it)".
std::string MoreThanARunHolds(const BatchLimits& limits);

}  // namespace marlune
