/*
 * Checks a set of event options and words the first problem it finds; an empty string means that
 * none was found. Both public checks run the same walk through the options: one passes the rate
 * probabilities and the map size, the other a null map, which drops the tests that need them.
 * Helpers word the problems of year ranges, spreads and areas, and the walk adds which entry is
 * meant. Besides this, a seed for events is derived from another seed, and step mortality and step
 * costs are merged into one table of death probabilities per code.
 */
#include "model/events.hpp"

#include <cmath>
#include <cstdio>

#include "model/distributions.hpp"
#include "model/doubletext.hpp"
#include "model/parameters.hpp"
#include "model/random.hpp"

namespace marlune {

namespace {

// A number as the shortest text that reads back to it.
std::string Text(double value) {
  return DoubleText(value);
}

// The order of the tests matters to the message: a range such as 0-5 is told about its first year,
// and only a valid first year is compared with the last. A range of one year, first equal to last,
// passes.
std::string YearsProblem(const YearRange& years) {
  if (years.first < 1)
    return "the first year is " + std::to_string(years.first) + "; years count from 1";
  if (years.last < years.first) {
    return "years " + std::to_string(years.first) + "-" + std::to_string(years.last) +
           ": the first year comes after the last";
  }
  if (years.every < 1) {
    return "every " + std::to_string(years.every) + " years: the interval is 1 or more";
  }
  return {};
}

// Why environmental variation of this spread cannot be had around this maximum probability.
std::string SpreadProblem(const char* rate, double maximum, double sd) {
  const std::string what = std::string("the environmental standard deviation of ") + rate;
  // Written as a negated comparison so that NaN, for which every comparison is false, is refused
  // along with negative values.
  if (!(sd >= 0)) return what + " is " + Text(sd) + "; it is 0 or more";
  // A spread of 0 passes before BetaShape is asked, since BetaShape gives nothing for it; so a
  // maximum of exactly 0 or 1 is fine as long as nothing varies.
  if (sd == 0 || distributions::BetaShape(maximum, sd)) return {};
  if (!(maximum > 0 && maximum < 1)) {
    return what + " is " + Text(sd) + ", but the maximum " + rate + " probability is " +
           Text(maximum) + "; it varies only between 0 and 1, both excluded";
  }
  // The bound itself is out of reach: it is told to four digits, rounded down.
  char bound[32];
  // Rounding to nearest could name a bound that is itself refused. For a maximum of 0.7 the limit
  // is sqrt(0.21) = 0.45825..., told as 0.4582; 0.4583 would already be too large.
  std::snprintf(bound, sizeof bound, "%.4f",
                std::floor(std::sqrt(maximum * (1 - maximum)) * 1e4) / 1e4);
  return what + " is " + Text(sd) + "; around a maximum of " + Text(maximum) +
         " it must be below " + bound;
}

}  // namespace

uint32_t EventSeed(uint32_t seed) {
  return SplitMixSeed(seed, 1);
}

// An animal survives a step only if it survives both the general mortality and the cost of the
// code, so the survival chances are multiplied. With a mortality of 0.1 and a cost of 0.2 the
// entry is 1 - 0.9 * 0.8 = 0.28. Codes beyond the end of STEP_COST, which may be empty, cost
// nothing.
StepDeaths StepDeathsOf(const EventOptions& events) {
  StepDeaths deaths{};
  for (size_t code = 0; code < deaths.size(); ++code) {
    const double cost = code < events.STEP_COST.size() ? events.STEP_COST[code] : 0;
    deaths[code] = 1 - (1 - events.STEP_MORTALITY) * (1 - cost);
  }
  return deaths;
}

namespace {

// The problems of EventProblem; without `map` those that depend on neither the parameters nor
// the map alone (a spread of 0 or more is all that is checked of the standard deviations).
struct MapSize {
  // Cells count from 1, so these are also the largest valid column and row.
  int32_t columns, rows;
};

std::string SizeText(const MapSize& map) {
  return std::to_string(map.columns) + " columns and " + std::to_string(map.rows) + " rows";
}

// A rectangle as typed: C1,R1-C2,R2.
std::string AreaText(const CellArea& area) {
  return std::to_string(area.first_column) + "," + std::to_string(area.first_row) + "-" +
         std::to_string(area.last_column) + "," + std::to_string(area.last_row);
}

// Why the area does not fit the map: a mask of another size, a rectangle reaching off it.
std::string AreaProblem(const CellArea& area, const MapSize& map) {
  // A mask is judged by the size of its grid alone; its rectangle fields are not looked at.
  if (area.Masked()) {
    if (area.mask_columns == map.columns && area.mask_rows == map.rows) return {};
    return area.mask_name + ": the grid has " + SizeText({area.mask_columns, area.mask_rows}) +
           "; the map has " + SizeText(map);
  }
  // Testing the low side of the first cell and the high side of the last is enough, because
  // Problem has already refused rectangles whose first column or row exceeds the last.
  if (area.first_column >= 1 && area.first_row >= 1 && area.last_column <= map.columns &&
      area.last_row <= map.rows) {
    return {};
  }
  return "the rectangle " + AreaText(area) + " is not on the map of " + SizeText(map);
}

// Returns at the first problem, so later tests may rely on earlier ones. The probabilities are
// read only when there is a map.
std::string Problem(const EventOptions& events, double surv_prob, double rep_prob,
                    const MapSize* map) {
  if (map != nullptr) {
    if (auto problem = SpreadProblem("survival", surv_prob, events.EV_SURV); !problem.empty()) {
      return problem;
    }
    if (auto problem = SpreadProblem("reproduction", rep_prob, events.EV_REP); !problem.empty()) {
      return problem;
    }
  } else {
    // Without the parameters only a negative spread is known to be wrong.
    if (!(events.EV_SURV >= 0)) return SpreadProblem("survival", 0.5, events.EV_SURV);
    // The 0.5 never reaches the message: a negative or NaN spread returns from SpreadProblem
    // before the maximum is used.
    if (!(events.EV_REP >= 0)) return SpreadProblem("reproduction", 0.5, events.EV_REP);
  }
  if (!(events.EV_CORR >= -1 && events.EV_CORR <= 1)) {
    return "the correlation of survival and reproduction is " + Text(events.EV_CORR) +
           "; it lies in -1..1";
  }
  if (!(events.EV_AUTOCORR > -1 && events.EV_AUTOCORR < 1)) {
    return "the correlation of a year with the one before is " + Text(events.EV_AUTOCORR) +
           "; it lies between -1 and 1, both excluded";
  }
  for (size_t i = 0; i < events.CATASTROPHES.size(); ++i) {
    const Catastrophe& c = events.CATASTROPHES[i];
    const std::string kind = "catastrophe " + std::to_string(i + 1) + ": ";
    if (!(c.probability >= 0 && c.probability <= 1)) {
      return kind + "the probability is " + Text(c.probability) + "; it lies in 0..1";
    }
    if (!(c.survival >= 0))
      return kind + "the survival factor is " + Text(c.survival) + "; it is 0 or more";
    if (!(c.reproduction >= 0)) {
      return kind + "the reproduction factor is " + Text(c.reproduction) + "; it is 0 or more";
    }
    // Only catastrophes with an area have their factors capped at 1; without one, a factor above 1
    // is accepted.
    if (c.area) {
      if (!(c.survival <= 1)) {
        return kind + "the survival factor of a local catastrophe is " + Text(c.survival) +
               "; it is at most 1";
      }
      if (!(c.reproduction <= 1)) {
        return kind + "the reproduction factor of a local catastrophe is " + Text(c.reproduction) +
               "; it is at most 1";
      }
      // Equal bounds pass, so a rectangle may be a single cell, column or row.
      if (!c.area->Masked() &&
          (c.area->first_column > c.area->last_column || c.area->first_row > c.area->last_row)) {
        return kind + "the area " + AreaText(*c.area) +
               " is empty; its first column and row come before its last";
      }
      if (map != nullptr) {
        if (auto problem = AreaProblem(*c.area, *map); !problem.empty()) return kind + problem;
      }
    }
  }
  if (events.HARVEST) {
    const Harvest& h = *events.HARVEST;
    // A negative percent is no problem by itself: the number of animals is then what counts, and
    // only then is it checked.
    if (h.percent < 0 && h.animals < 0) {
      return "harvest: the number of animals is " + std::to_string(h.animals) + "; it is 0 or more";
    }
    // NaN needs its own test, as it is neither below 0 nor above 100 and would slip through both
    // comparisons.
    if (h.percent > 100 || std::isnan(h.percent)) {
      return "harvest: the percentage is " + Text(h.percent) + "; it lies in 0..100";
    }
    if (h.min_age < 0) {
      return "harvest: the least age is " + std::to_string(h.min_age) + "; it is 0 or more";
    }
    // A sex of 0 passes too, next to the two letters.
    if (h.sex != 0 && h.sex != 'f' && h.sex != 'm') {
      return "harvest: the sex is \"" + std::string(1, h.sex) + "\"; it is f or m";
    }
    if (auto problem = YearsProblem(h.years); !problem.empty()) return "harvest: " + problem;
  }
  for (size_t i = 0; i < events.SUPPLEMENTS.size(); ++i) {
    const Supplement& s = events.SUPPLEMENTS[i];
    const std::string which = "supplement " + std::to_string(i + 1) + ": ";
    if (s.animals < 0) {
      return which + "the number of animals is " + std::to_string(s.animals) + "; it is 0 or more";
    }
    // Without a map the cell is not checked at all, not even for a column or row below 1.
    if (map != nullptr &&
        (s.column < 1 || s.row < 1 || s.column > map->columns || s.row > map->rows)) {
      return which + "the cell (column " + std::to_string(s.column) + ", row " +
             std::to_string(s.row) + ") is not on the map of " + std::to_string(map->columns) +
             " columns and " + std::to_string(map->rows) + " rows";
    }
    if (auto problem = YearsProblem(s.years); !problem.empty()) return which + problem;
  }
  for (size_t i = 0; i < events.TRANSLOCATIONS.size(); ++i) {
    const Translocation& t = events.TRANSLOCATIONS[i];
    const std::string which = "translocation " + std::to_string(i + 1) + ": ";
    if (t.animals < 0) {
      return which + "the number of animals is " + std::to_string(t.animals) + "; it is 0 or more";
    }
    const CellArea& source = t.source;
    if (!source.Masked() &&
        (source.first_column > source.last_column || source.first_row > source.last_row)) {
      return which + "the source " + AreaText(source) +
             " is empty; its first column and row come before its last";
    }
    if (map != nullptr) {
      if (auto problem = AreaProblem(source, *map); !problem.empty()) return which + problem;
      if (t.column < 1 || t.row < 1 || t.column > map->columns || t.row > map->rows) {
        return which + "the target cell (column " + std::to_string(t.column) + ", row " +
               std::to_string(t.row) + ") is not on the map of " + SizeText(*map);
      }
    }
    if (auto problem = YearsProblem(t.years); !problem.empty()) return which + problem;
  }
  if (!(events.STEP_MORTALITY >= 0 && events.STEP_MORTALITY <= 1)) {
    return "step-mortality: the probability is " + Text(events.STEP_MORTALITY) +
           "; it lies in 0..1";
  }
  // An unset distance passes; a set one must be finite, which also refuses NaN.
  if (events.AVG_DISTANCE && !(*events.AVG_DISTANCE > 0 && std::isfinite(*events.AVG_DISTANCE))) {
    return "avg-distance: the distance is " + Text(*events.AVG_DISTANCE) + "; it is above 0";
  }
  // The table is either absent or complete, so a short one is refused here although StepDeathsOf
  // would read its missing codes as free.
  if (!events.STEP_COST.empty() && events.STEP_COST.size() != 256) {
    return "step-cost: the table has " + std::to_string(events.STEP_COST.size()) +
           " codes; it has one for each of the 256";
  }
  for (size_t code = 0; code < events.STEP_COST.size(); ++code) {
    const double cost = events.STEP_COST[code];
    if (!(cost >= 0 && cost <= 1)) {
      return "step-cost: the mortality of code " + std::to_string(code) + " is " + Text(cost) +
             "; it lies in 0..1";
    }
  }
  for (size_t i = 0; i < events.UNCERTAIN.size(); ++i) {
    const UncertainParameter& u = events.UNCERTAIN[i];
    if (auto problem = UncertainProblem(u, 0, false); !problem.empty()) return problem;
    // Each entry is compared with those before it, so a repeated parameter is found at its second
    // mention.
    for (size_t j = 0; j < i; ++j) {
      if (events.UNCERTAIN[j].parameter == u.parameter) {
        return std::string("uncertain: ") + kParameters[u.parameter].name +
               " is given twice; a parameter has one distribution";
      }
    }
  }
  return {};
}

}  // namespace

std::string EventProblem(const EventOptions& events, double surv_prob, double rep_prob,
                         int32_t columns, int32_t rows) {
  const MapSize map{columns, rows};
  return Problem(events, surv_prob, rep_prob, &map);
}

// The two zeros are never read, since a null map makes Problem skip the tests that use them.
std::string EventRangeProblem(const EventOptions& events) {
  return Problem(events, 0, 0, nullptr);
}

}  // namespace marlune
