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

// A kind of catastrophe: each year it strikes with its probability, and then multiplies the
// year's maximum survival and reproduction probabilities by its factors.
struct Catastrophe {
  double probability = 0;
  double survival = 1;
  double reproduction = 1;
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

// What happens to a run beside its demography: environmental variation of the maximum survival
// and reproduction probabilities, catastrophes, harvest and supplementation. All of it draws
// from a stream of its own, seeded from the batch's seed (EventSeed), so that without any of
// it the model's draws and files are exactly those of the fixed experiment.
struct EventOptions {
  double EV_SURV = 0;      // standard deviation of the year's maximum survival probability
  double EV_REP = 0;       // the same for reproduction
  double EV_CORR = 0;      // the correlation of the two within a year
  double EV_AUTOCORR = 0;  // the correlation of a year with the one before
  std::vector<Catastrophe> CATASTROPHES;
  std::optional<Harvest> HARVEST;
  std::vector<Supplement> SUPPLEMENTS;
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
           !SUPPLEMENTS.empty() || StepsKill();
  }
};

// The probability that a step into a cell of each code kills the walker: 1 - (1 -
// STEP_MORTALITY) * (1 - STEP_COST[code]).
using StepDeaths = std::array<double, 256>;
StepDeaths StepDeathsOf(const EventOptions& events);

// What the events of one year of a run were: the maximum probabilities as drawn (before any
// catastrophe), the catastrophes that struck and the animals harvested and added.
struct YearEvents {
  double surv_max = 0;
  double rep_max = 0;
  int32_t catastrophes = 0;
  int32_t harvested = 0;
  int32_t added = 0;
  int32_t died_dispersing = 0;  // walkers killed by a step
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
