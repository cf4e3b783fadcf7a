#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "events.hpp"
#include "landscape.hpp"
#include "parameters.hpp"
#include "population.hpp"
#include "random.hpp"
#include "rate_table.hpp"

namespace marlune {

inline constexpr int32_t MIN_REP_AGE = 3;

// The yearly cycle: the four passes over the population, drawing through the generator in list
// order, on the landscape's grids and with the parameters given. The cycle keeps only the rate
// tables, which remember the rates evaluated while a triple and the sink factor stay the same;
// what it works on is handed to each pass, so that the state can be held and copied elsewhere.
class Cycle {
 public:
  // The start population of a run: N_INI animals on the start cell, or the start grid's. Each
  // run begins with it; a batch checks it before it starts with StartCount and
  // RequireStartMemory, which refuse it as STARTPOPULATION would.
  void STARTPOPULATION(const Parameters& parameters, Population& individuals, Random& random);
  // The number of animals of the start population, once it is known that a run holds them:
  // RunError otherwise (a start grid of more than 2147483647, "Range check error"; more than
  // the limit of animals, "Out of memory"), described with the option or the grid.
  static int32_t StartCount(const Parameters& parameters);
  // "Out of memory", described with the option or the grid, when `count` animals of the start
  // population do not fit in the memory free now.
  static void RequireStartMemory(const Parameters& parameters, int32_t count);
  // Reproduction and survival run with the parameters' rates, or with the year's: the batch
  // hands over the maxima a year of environmental variation or a catastrophe drew, and the
  // parameters stay as they were given.
  void REPRODUCTION(const Parameters& parameters, Landscape& landscape, Population& individuals,
                    Random& random) {
    REPRODUCTION(parameters, parameters.Reproduction(), landscape, individuals, random);
  }
  void REPRODUCTION(const Parameters& parameters, const RateTriple& rates, Landscape& landscape,
                    Population& individuals, Random& random);
  void SURVIVAL(const Parameters& parameters, Landscape& landscape, Population& individuals,
                Random& random) {
    SURVIVAL(parameters, parameters.Survival(), landscape, individuals, random);
  }
  void SURVIVAL(const Parameters& parameters, const RateTriple& rates, Landscape& landscape,
                Population& individuals, Random& random);
  void DISPERSAL(const Parameters& parameters, Landscape& landscape, Population& individuals,
                 Random& random);
  // DISPERSAL with steps that may kill. After a step's two moves, a walker entering a cell of
  // code c dies when a draw of `events` falls below deaths[c] (no draw where that is 0), before
  // the step's settlement draw. The dead leave the list, the others keep their order; the
  // count of the cell a dead walker left keeps it, as it keeps any walker that moved away,
  // until the next recount. The model's stream is drawn exactly as DISPERSAL draws it for the
  // walkers that live. Returns the number that died.
  int32_t DISPERSAL(const Parameters& parameters, const StepDeaths& deaths, Landscape& landscape,
                    Population& individuals, Random& random, Random& events);

  // Management. Adds `animals` dispersers on cell (column, row) at the end of the list, each
  // made as the start population's animals are, from the draws of `random`. "Out of memory",
  // described with the supplement, when the list would pass the limit of animals.
  static void SUPPLEMENT(const Parameters& parameters, Population& individuals, Random& random,
                         int32_t animals, int32_t column, int32_t row);
  // Removes the harvest's animals, chosen at random among those old enough (and of its sex, when
  // it has one) by selection
  // sampling in list order (each eligible animal in turn is taken when RANDOM(eligible left) is
  // below the number still to take), keeps the others in their order and counts the grids
  // anew. Returns the number removed.
  static int32_t HARVEST(const Harvest& harvest, Landscape& landscape, Population& individuals,
                         Random& random);
  // Moves the translocation's animals: of the animals on the cells of its source, as many as
  // it asks for (all of them when there are fewer) are chosen by selection sampling in list
  // order, as HARVEST chooses, and put on its target cell, settled. The list keeps its order
  // and the grids their counts until the year's recount, as after a walk. Returns the number
  // moved.
  static int32_t TRANSLOCATE(const Translocation& translocation, Population& individuals,
                             Random& random);
  // A local catastrophe's share of the year: each animal from the list's entry `from` on whose
  // cell is in `area` is kept when a draw of `random` falls below `keep` (no draw when keep is
  // 1 or more), so that its probability of having lived or been born is multiplied by keep.
  // The others keep their order; with `recount`, the grids are counted anew from those left,
  // as after a harvest. Returns the number removed.
  static int32_t STRIKE(const CellArea& area, double keep, size_t from, bool recount,
                        Landscape& landscape, Population& individuals, Random& random);

 private:
  // Clears the grids and counts the animals of the list on them, without ageing them.
  static void CountAgain(Landscape& landscape, const std::vector<AGENT>& list);
  // The walk of one disperser in DISPERSAL, on the grids as the pass found them.
  struct WalkArea;
  void Walk(AGENT& individual, const WalkArea& area, Landscape& landscape, RateTable::Reader& rates,
            Random::Cursor& draws);
  // The walk of one disperser whose steps may kill it; false when one did.
  static bool CostlyWalk(AGENT& individual, const WalkArea& area, const StepDeaths& deaths,
                         Landscape& landscape, RateTable::Reader& rates, Random::Cursor& draws,
                         Random& events);
  // The grids and the map's size for the walks.
  static WalkArea AreaOf(Landscape& landscape);

  RateTable rep_rates_{RateTable::Test::kBelow};
  RateTable surv_rates_{RateTable::Test::kAtMost};
  RateTable sett_rates_{RateTable::Test::kBelow};

  // With a habitat table or rates by age and sex (Parameters::HABITAT_TABLE, AGE_RATES) the
  // passes take a plainer way of their own, each animal in turn as the general step takes it,
  // with the same draws in the same order; the rate of an animal is that of its class.
  enum class Rate { kReproduction, kSurvival, kSettlement };
  // The classes of one rate: an animal on a cell of code c, of sex s (0 female, 1 male) and age
  // a is of class code[c] + age[s][min(a, last)], whose multipliers are factors[class]; the
  // last age entry serves every age from there on. Cells of a code with a ceiling take no
  // settler once they hold `capacity[c]` animals.
  struct Classes {
    std::array<uint32_t, 256> code{};
    std::array<std::vector<uint32_t>, 2> age;
    std::vector<std::pair<double, double>> factors;
    std::array<std::optional<int32_t>, 256> capacity;
    size_t Of(uint8_t code_of_cell, char sex, int32_t years) const;
  };
  static void Classify(const Parameters& parameters, Rate rate, Classes& classes);
  void ScaledReproduction(const Parameters& parameters, const RateTriple& triple,
                          Landscape& landscape, Population& individuals, Random& random);
  size_t ScaledSurvival(const Parameters& parameters, const RateTriple& triple,
                        Landscape& landscape, Population& individuals, Random& random);
  // Returns the number of walkers a step killed (none without `deaths`).
  int32_t ScaledDispersal(const Parameters& parameters, Landscape& landscape,
                          Population& individuals, Random& random,
                          const StepDeaths* deaths = nullptr, Random* events = nullptr);
  Classes rep_classes_, surv_classes_, sett_classes_;
  ScaledRateTable scaled_rep_{RateTable::Test::kBelow};
  ScaledRateTable scaled_surv_{RateTable::Test::kAtMost};
  ScaledRateTable scaled_sett_{RateTable::Test::kBelow};
};

}  // namespace marlune
