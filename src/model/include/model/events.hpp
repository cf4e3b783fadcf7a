#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "uncertain.hpp"

namespace marlune {

// The years of a run in which a management action takes place: first..last, every every-th
// year from the first.
struct YearRange {
  int32_t first = 1;
  int32_t last = 10000;
  int32_t every = 1;
  bool Contains(int32_t year) const {
    return year >= first && year <= last && (year - first) % every == 0;
  }
};

// Animals removed at random after the year's survival: a number, or a percentage of those
// eligible (percent >= 0), from the animals at least min_age years old and, when sex is 'f' or
// 'm', of that sex only.
struct Harvest {
  int32_t animals = 0;
  double percent = -1;  // below 0: `animals` is the number
  YearRange years;
  int32_t min_age = 0;
  char sex = 0;  // 0: either sex
};

// Animals added on one cell at the start of a year, each made as the start population's are.
struct Supplement {
  int32_t animals = 0;
  int32_t column = 0;
  int32_t row = 0;
  YearRange years;
};

// Cells of the map: the rectangle of columns first_column..last_column and rows
// first_row..last_row (counted from 1), or, when a mask is given, the cells it marks 1. The
// mask has a value for each cell of the map, row by row from the northern one, each row from
// its western column, as the map's file lists them; mask_name is its file, for messages.
struct CellArea {
  int32_t first_column = 0;
  int32_t first_row = 0;
  int32_t last_column = 0;
  int32_t last_row = 0;
  std::string mask_name;
  int32_t mask_columns = 0;
  int32_t mask_rows = 0;
  std::vector<uint8_t> mask;  // empty: the rectangle

  bool Masked() const { return !mask_name.empty(); }
  bool Contains(int32_t column, int32_t row) const {
    if (!Masked()) {
      return column >= first_column && column <= last_column && row >= first_row && row <= last_row;
    }
    if (column < 1 || row < 1 || column > mask_columns || row > mask_rows) return false;
    const size_t cell = static_cast<size_t>(row - 1) * static_cast<size_t>(mask_columns) +
                        static_cast<size_t>(column - 1);
    return cell < mask.size() && mask[cell] != 0;
  }
};

// A kind of catastrophe: each year it strikes with its probability, and then multiplies the
// year's maximum survival and reproduction probabilities by its factors. A local one (with an
// area) strikes the animals of its cells alone: their probabilities of surviving and of giving
// birth that year are multiplied by the factors, which are then at most 1.
struct Catastrophe {
  // Written {P, S, R} for a catastrophe of the whole map, as before there were local ones.
  Catastrophe(double p = 0, double s = 1, double r = 1, std::optional<CellArea> cells = {})
      : probability(p), survival(s), reproduction(r), area(std::move(cells)) {}
  double probability;
  double survival;
  double reproduction;
  std::optional<CellArea> area;
};

// Animals moved at the start of a year from the cells of `source` to cell (column, row), where
// they settle: `animals` of them, chosen at random as a harvest chooses, or all the source
// holds when it holds fewer.
struct Translocation {
  int32_t animals = 0;
  CellArea source;
  int32_t column = 0;
  int32_t row = 0;
  YearRange years;
};

// What happens to a run beside its demography: environmental variation of the maximum survival
// and reproduction probabilities, catastrophes, harvest, supplementation and translocation. All
// of it draws from a stream of its own, seeded from the batch's seed (EventSeed), so that
// without any of it the model's draws and files are exactly those of the fixed experiment.
struct EventOptions {
  double EV_SURV = 0;      // standard deviation of the year's maximum survival probability
  double EV_REP = 0;       // the same for reproduction
  double EV_CORR = 0;      // the correlation of the two within a year
  double EV_AUTOCORR = 0;  // the correlation of a year with the one before
  std::vector<Catastrophe> CATASTROPHES;
  std::optional<Harvest> HARVEST;
  std::vector<Supplement> SUPPLEMENTS;
  std::vector<Translocation> TRANSLOCATIONS;
  // Dispersal that costs: a step of a walk into a cell of code c is survived with probability
  // (1 - STEP_MORTALITY) * (1 - STEP_COST[c]). STEP_COST is empty, or holds the mortality of
  // each of the 256 codes.
  double STEP_MORTALITY = 0;
  std::vector<double> STEP_COST;
  // The mean distance of a year's walk in the map's units, when given: a front end turns it
  // into AVG_STEPS by the map's cell size before the batch; the model never reads it.
  std::optional<double> AVG_DISTANCE;
  // Parameters drawn once per run, each at most once; the batch draws them from a stream of
  // their own (UncertainSeed), so that they are no event: Any() leaves them out, and a batch
  // with them and nothing else draws nothing from the event stream.
  std::vector<UncertainParameter> UNCERTAIN;

  // Whether some step of a walk may kill.
  bool StepsKill() const {
    if (STEP_MORTALITY != 0) return true;
    for (const double cost : STEP_COST) {
      if (cost != 0) return true;
    }
    return false;
  }
  bool Any() const {
    return EV_SURV != 0 || EV_REP != 0 || !CATASTROPHES.empty() || HARVEST ||
           !SUPPLEMENTS.empty() || !TRANSLOCATIONS.empty() || StepsKill();
  }
};

// The probability that a step into a cell of each code kills the walker: 1 - (1 -
// STEP_MORTALITY) * (1 - STEP_COST[code]).
using StepDeaths = std::array<double, 256>;
StepDeaths StepDeathsOf(const EventOptions& events);

// What the events of one year of a run were: the maximum probabilities as drawn (before any
// catastrophe), the catastrophes that struck, the animals harvested, added and moved.
struct YearEvents {
  double surv_max = 0;
  double rep_max = 0;
  int32_t catastrophes = 0;
  int32_t harvested = 0;
  int32_t added = 0;
  int32_t died_dispersing = 0;  // walkers killed by a step
  int32_t translocated = 0;     // animals moved by the translocations
  int32_t short_of = 0;         // animals the translocations asked for and their sources lacked
};

// The seed of a batch's event stream: one SplitMix64 step from the batch's seed (state
// seed + 0x9E3779B97F4A7C15, mixed), its upper 32 bits.
uint32_t EventSeed(uint32_t seed);

// What is wrong with the event options for a run of these parameters on a map of that size,
// as the messages say it; empty when nothing is.
std::string EventProblem(const EventOptions& events, double surv_prob, double rep_prob,
                         int32_t columns, int32_t rows);

// The part of EventProblem that depends on neither the parameters nor the map: a front end
// refuses such a fault with the option, before any batch starts.
std::string EventRangeProblem(const EventOptions& events);

}  // namespace marlune
