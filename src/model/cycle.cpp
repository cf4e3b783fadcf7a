#include "model/cycle.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>
#include <string>
#include <utility>

#include "model/bit_cast.hpp"
#include "model/error.hpp"
#include "model/numtext.hpp"
#include "model/platform.hpp"

namespace marlune {

namespace {

constexpr int32_t DX[9] = {0, 0, 1, 1, 1, 0, -1, -1, -1};
constexpr int32_t DY[9] = {0, 1, 1, 0, -1, -1, -1, 0, 1};

uint16_t ToCoordinate(int32_t value) {
  if (value < 0 || value > 65535) throw RunError(msg::kRangeCheck);
  return static_cast<uint16_t>(value);
}

// A start column or row: a map cell has coordinates 1..65535.
uint16_t StartCoordinate(int32_t value) {
  if (value < 1 || value > 65535) throw RunError(msg::kRangeCheck);
  return static_cast<uint16_t>(value);
}

int32_t ListCount(const std::vector<AGENT>& list) {
  if (list.size() > static_cast<size_t>(std::numeric_limits<int32_t>::max())) {
    throw RunError(msg::kRangeCheck);
  }
  return static_cast<int32_t>(list.size());
}

// RANDOM(n) for n > 0 from one output.
int32_t Below(uint32_t output, int32_t n) {
  return static_cast<int32_t>((static_cast<int64_t>(output) * n) >> 32);
}
// Copies an individual to its own place or one below: all of it is read before it is written,
// as a few whole words rather than field by field.
void MoveDown(AGENT* to, const AGENT* from) {
  static_assert(sizeof(AGENT) == 20, "three words");
  uint64_t low, middle;
  uint32_t high;
  std::memcpy(&low, reinterpret_cast<const char*>(from), 8);
  std::memcpy(&middle, reinterpret_cast<const char*>(from) + 8, 8);
  std::memcpy(&high, reinterpret_cast<const char*>(from) + 16, 4);
  std::memcpy(reinterpret_cast<char*>(to), &low, 8);
  std::memcpy(reinterpret_cast<char*>(to) + 8, &middle, 8);
  std::memcpy(reinterpret_cast<char*>(to) + 16, &high, 4);
}

// RANDOM() < 0.5 ? 'f' : 'm': the draw is below one half exactly when the top bit is clear.
char Sex(uint32_t output) {
  return static_cast<char>('f' + ('m' - 'f') * static_cast<int>(output >> 31));
}

// The checked position of a cell in the three grids, which share one shape. The passes keep a
// copy of the shape so that it stays in registers: stores to the population or to a grid of
// bytes could otherwise change the grids' own fields, as far as the compiler can tell.
struct Cells {
  uint32_t columns;
  uint32_t rows;
  bool Inside(uint32_t x, uint32_t y) const { return (x < columns) & (y < rows); }
  size_t Unchecked(uint32_t x, uint32_t y) const {
    return static_cast<size_t>(x) * rows + static_cast<size_t>(y);
  }
  size_t operator()(int32_t x, int32_t y) const {
    if (static_cast<uint32_t>(x) >= columns || static_cast<uint32_t>(y) >= rows) [[unlikely]] {
      throw RunError(msg::kRangeCheck);
    }
    return static_cast<size_t>(x) * rows + static_cast<size_t>(y);
  }
};

// A new animal of the start rule on cell (x, y): a disperser with an age drawn from 0..9, a sex
// drawn with probability one half each and its steps drawn from the Poisson distribution, in
// that order.
AGENT NewAnimal(const Parameters& parameters, Random& random, uint16_t x, uint16_t y) {
  AGENT individual;
  individual.AGE = random.RANDOM(10);
  individual.SEX = random.RANDOM() < 0.5 ? 'f' : 'm';
  individual.STATUS = 0;
  individual.COOR_X = x;
  individual.COOR_Y = y;
  individual.N_STEPS = random.RANDOMPOISSON(parameters.AVG_STEPS);
  return individual;
}

}  // namespace

int32_t Cycle::StartCount(const Parameters& parameters) {
  const BatchLimits& limits = parameters.LIMITS;
  const StartGrid* const start_grid = parameters.START_GRID.get();
  if (start_grid == nullptr) {
    if (parameters.N_INI > limits.animals) {
      throw RunError(msg::kOutOfMemory, limits.Option("n-ini") + ": " +
                                            std::to_string(parameters.N_INI) + " animals are " +
                                            MoreThanARunHolds(limits));
    }
    return parameters.N_INI;
  }
  int64_t total = 0;
  for (const int32_t cell : start_grid->grid.counts) total += cell > 0 ? cell : 0;
  if (total > std::numeric_limits<int32_t>::max()) {
    throw RunError(msg::kRangeCheck, start_grid->name + ": the start grid holds " +
                                         std::to_string(total) +
                                         " animals; a population holds at most 2147483647");
  }
  if (total > limits.animals) {
    throw RunError(msg::kOutOfMemory, start_grid->name + ": the start grid holds " +
                                          std::to_string(total) + " animals, " +
                                          MoreThanARunHolds(limits));
  }
  return static_cast<int32_t>(total);
}

void Cycle::RequireStartMemory(const Parameters& parameters, int32_t count) {
  if (count <= 0 || MemoryFits(static_cast<uint64_t>(count), sizeof(AGENT))) return;
  const StartGrid* const start_grid = parameters.START_GRID.get();
  throw RunError(msg::kOutOfMemory,
                 (start_grid != nullptr ? start_grid->name + ": the start grid's "
                                        : parameters.LIMITS.Option("n-ini") + ": ") +
                     std::to_string(count) + " animals do not fit in the memory left");
}

void Cycle::STARTPOPULATION(const Parameters& parameters, Population& individuals, Random& random) {
  individuals.POPULATION.clear();
  const StartGrid* const start_grid = parameters.START_GRID.get();
  const int32_t count = StartCount(parameters);
  // A list far larger than needed (after a batch that grew large) goes back to the system.
  constexpr size_t kSmallList = size_t{1} << 16;
  if (individuals.POPULATION.capacity() > kSmallList &&
      individuals.POPULATION.capacity() / 4 > static_cast<size_t>(count > 0 ? count : 0)) {
    std::vector<AGENT>().swap(individuals.POPULATION);
  }
  if (count > 0) {
    RequireStartMemory(parameters, count);
    try {
      individuals.POPULATION.reserve(static_cast<size_t>(count));
    } catch (const std::bad_alloc&) {
      throw RunError(msg::kOutOfMemory);
    }
  }
  // Every animal of the start population is made by the same draws in the same order.
  const auto add = [&](uint16_t x, uint16_t y) {
    individuals.POPULATION.push_back(NewAnimal(parameters, random, x, y));
  };
  if (start_grid != nullptr) {
    // Cell by cell in the grid file's order: row 1 (the northern) first, within a row column 1
    // (the western) first; a cell's animals one after another.
    const CountGrid& grid = start_grid->grid;
    if (grid.counts.size() != static_cast<size_t>(std::max(grid.columns, 0)) *
                                  static_cast<size_t>(std::max(grid.rows, 0))) {
      throw RunError(msg::kRangeCheck);
    }
    size_t i = 0;
    for (int32_t row = 1; row <= grid.rows; ++row) {
      for (int32_t column = 1; column <= grid.columns; ++column) {
        const int32_t animals = grid.counts[i++];
        if (animals <= 0) continue;
        const uint16_t x = StartCoordinate(column);
        const uint16_t y = StartCoordinate(row);
        for (int32_t A = 1; A <= animals; ++A) add(x, y);
      }
    }
    return;
  }
  // A start cell off the grids' coordinates fails as any other cell off the map does.
  const uint16_t start_x = count > 0 ? StartCoordinate(parameters.START_COLUMN) : 0;
  const uint16_t start_y = count > 0 ? StartCoordinate(parameters.START_ROW) : 0;
  for (int32_t A = 1; A <= count; ++A) add(start_x, start_y);
}

// Every individual's rate is looked up before the tests of eligibility, so that an evaluation
// that fails does so at the first individual in its cell, eligible or not. Only the eligible
// draw, each once, in list order.
//
// The pass takes the list in stretches. A first loop, which draws nothing and calls nothing,
// looks up the rates of a stretch and notes its eligible individuals with their rates; it stops
// early at an individual whose cell is off the map or whose rate is not yet known. A second loop
// then makes the birth draws of the noted individuals in order, and the births. The individual
// the first loop stopped at comes next, the general way: its rate is evaluated, or its cell
// fails, only after every draw before it, exactly as the cycle is defined. Looking up a known
// rate early changes nothing, since it neither draws nor fails.
void Cycle::REPRODUCTION(const Parameters& parameters, const RateTriple& triple,
                         Landscape& landscape, Population& individuals, Random& random) {
  individuals.POPULATIONSIZE = ListCount(individuals.POPULATION);
  if (individuals.POPULATIONSIZE <= 1) return;
  landscape.CheckGridShapes();
  if (parameters.HABITAT_TABLE || parameters.AGE_RATES) {
    ScaledReproduction(parameters, triple, landscape, individuals, random);
    return;
  }
  rep_rates_.Use(triple, parameters.SINK);
  const Cells cells{static_cast<uint32_t>(landscape.HABITATMAP_.columns()),
                    static_cast<uint32_t>(landscape.HABITATMAP_.rows())};
  const uint8_t* const habitat = std::as_const(landscape.HABITATMAP_).data();
  const int32_t* const abundance = std::as_const(landscape.ABUNDANCEMAP_).data();
  const uint8_t* const males = std::as_const(landscape.MALESMAP_).data();
  const int32_t visits = individuals.POPULATIONSIZE;  // newborns appended below are not visited
  RateTable::Reader rates(rep_rates_);
  Random::Cursor draws(random);

  // A female, settled and old enough, in a cell with a male; tested without branches.
  const auto may_reproduce = [](const AGENT& mother, uint8_t males_in_cell) {
    return (mother.SEX == 'f') & (mother.STATUS == 1) & (mother.AGE >= MIN_REP_AGE) &
           (males_in_cell == 1);
  };
  struct Noted {
    uint64_t threshold;
    uint16_t x;
    uint16_t y;
  };
  constexpr int32_t kStretch = 256;
  std::array<Noted, kStretch> noted;

  // A mother at (x, y) has young: its sex, its steps, and a place in the list.
  const auto birth = [&](uint16_t x, uint16_t y) {
    AGENT young;
    young.AGE = 0;
    young.SEX = Sex(draws.Next());
    young.STATUS = 0;
    young.COOR_X = x;
    young.COOR_Y = y;
    draws.Release();
    young.N_STEPS = random.RANDOMPOISSON(parameters.AVG_STEPS);
    draws.Resume();
    return young;
  };
  int32_t A = 0;
  // The young of a stretch gather here and join the list at its end, which they would reach
  // one by one; nothing reads them before. The list always has room for them: its size plus
  // born_count stays within its capacity, so joining them never moves the list.
  std::array<AGENT, kStretch> born;
  size_t born_count = 0;
  const auto join = [&] {
    individuals.POPULATION.insert(individuals.POPULATION.end(), born.begin(),
                                  born.begin() + static_cast<std::ptrdiff_t>(born_count));
    born_count = 0;
  };
  // The young fill the list up to its capacity or the limit of animals, whichever is less; the
  // list then grows, or the limit stops the run.
  const auto most = static_cast<size_t>(std::max(parameters.LIMITS.animals, 0));
  size_t room = std::min(individuals.POPULATION.capacity(), most);
  // Each visit from A on adds at most one young.
  const auto add = [&](const AGENT& young) {
    if (individuals.POPULATION.size() + born_count >= room) {
      join();
      individuals.GrowPopulation(individuals.POPULATION.size() + static_cast<size_t>(visits - A),
                                 parameters.LIMITS);
      room = std::min(individuals.POPULATION.capacity(), most);
    }
    born[born_count++] = young;
  };
  try {
    while (A < visits) {
      const int32_t stretch_end = std::min(visits, A + kStretch);
      const AGENT* const population = individuals.POPULATION.data();
      int32_t count = 0;
      int32_t B = A;
      for (; B < stretch_end; ++B) {
        const AGENT& mother = population[B];
        if (!cells.Inside(mother.COOR_X, mother.COOR_Y)) break;
        const size_t cell = cells.Unchecked(mother.COOR_X, mother.COOR_Y);
        uint64_t CURRENT_REP;
        if (!rates.Known(abundance[cell], habitat[cell] == 1, CURRENT_REP)) break;
        const bool eligible = may_reproduce(mother, males[cell]);
        noted[static_cast<size_t>(count)] = {CURRENT_REP, mother.COOR_X, mother.COOR_Y};
        count += static_cast<int32_t>(AsNumber(eligible));
      }
      for (int32_t k = 0; k < count; ++k) {
        const Noted& mother = noted[static_cast<size_t>(k)];
        if (draws.Next() < mother.threshold) add(birth(mother.x, mother.y));
      }
      join();
      A = B;
      if (B == stretch_end) continue;

      const AGENT mother = individuals.POPULATION[static_cast<size_t>(B)];
      const size_t cell = cells(mother.COOR_X, mother.COOR_Y);
      const uint64_t CURRENT_REP = rates.Threshold(abundance[cell], habitat[cell] == 1);
      if (may_reproduce(mother, males[cell]) && draws.Next() < CURRENT_REP)
        add(birth(mother.COOR_X, mother.COOR_Y));
      join();
      A = B + 1;
    }
  } catch (...) {
    draws.Release();
    join();
    throw;
  }
  draws.Release();
}

// The dead are removed by one stable compaction: survivors move down to `kept`. Every decision
// uses the grids as they stood when the pass began, so the result is the same as deleting each
// dead entry in turn. Each individual is copied down and counted as kept by the outcome of its
// draw, and the draw is counted as made only for those not beyond MAX_AGE, without branches.
void Cycle::SURVIVAL(const Parameters& parameters, const RateTriple& triple, Landscape& landscape,
                     Population& individuals, Random& random) {
  individuals.POPULATIONSIZE = ListCount(individuals.POPULATION);
  landscape.CheckGridShapes();
  const Cells cells{static_cast<uint32_t>(landscape.HABITATMAP_.columns()),
                    static_cast<uint32_t>(landscape.HABITATMAP_.rows())};
  AGENT* const population = individuals.POPULATION.data();
  const size_t size = individuals.POPULATION.size();
  size_t kept = 0;
  size_t B = 0;
  if (parameters.HABITAT_TABLE || parameters.AGE_RATES) {
    kept = ScaledSurvival(parameters, triple, landscape, individuals, random);
  } else {
    surv_rates_.Use(triple, parameters.SINK);
    const uint8_t* const habitat = std::as_const(landscape.HABITATMAP_).data();
    const int32_t* const abundance = std::as_const(landscape.ABUNDANCEMAP_).data();
    const int32_t max_age = parameters.MAX_AGE;
    RateTable::Reader rates(surv_rates_);
    Random::Cursor draws(random);
    try {
      for (; B < size; ++B) {
        // The fast gear walks the list by pointers, to spare registers.
        const AGENT* individual = population + B;
        const AGENT* const end = population + size;
        AGENT* keep = population + kept;
        for (; individual != end; ++individual) {
          if (!cells.Inside(individual->COOR_X, individual->COOR_Y)) break;
          const size_t cell = cells.Unchecked(individual->COOR_X, individual->COOR_Y);
          uint64_t CURRENT_SURV;
          if (!rates.Known(abundance[cell], habitat[cell] == 1, CURRENT_SURV)) break;
          if (!draws.Ready()) break;
          const bool young_enough = individual->AGE <= max_age;
          const uint32_t survival_draw = draws.Take(young_enough);
          const bool lives = young_enough & (survival_draw < CURRENT_SURV);
          MoveDown(keep, individual);
          keep += AsNumber(lives);
        }
        B = static_cast<size_t>(individual - population);
        kept = static_cast<size_t>(keep - population);
        if (B == size) break;
        const size_t cell = cells(individual->COOR_X, individual->COOR_Y);
        const uint64_t CURRENT_SURV = rates.Threshold(abundance[cell], habitat[cell] == 1);
        const bool young_enough = individual->AGE <= max_age;
        const uint32_t survival_draw = draws.Next(young_enough);
        const bool lives = young_enough & (survival_draw < CURRENT_SURV);
        MoveDown(&population[kept], individual);
        kept += lives ? 1 : 0;
      }
    } catch (...) {
      draws.Release();
      // Leave the list as deleting one by one would have left it at the failing entry.
      individuals.POPULATION.erase(
          individuals.POPULATION.begin() + static_cast<std::ptrdiff_t>(kept),
          individuals.POPULATION.begin() + static_cast<std::ptrdiff_t>(B));
      throw;
    }
    draws.Release();
  }
  individuals.POPULATION.resize(kept);
  individuals.POPULATIONSIZE = ListCount(individuals.POPULATION);

  // The recount, in the same two gears: the general step ages and counts an individual whose
  // cell is off the map or for whose cell the list of counted cells has no room. An age cannot
  // overflow below a MAX_AGE less than the largest integer, since every survivor is at most
  // MAX_AGE old; nor can a count, which starts from a cleared grid and rises by one per
  // survivor. The general step checks both all the same.
  landscape.ClearCounts();
  int32_t* const abundance = landscape.ABUNDANCEMAP_.data();
  uint8_t* const males = landscape.MALESMAP_.data();
  size_t* counted = landscape.counted_cells_.data();
  size_t count = landscape.counted_;
  size_t room = landscape.counted_cells_.size();
  const bool ages_fit = parameters.MAX_AGE < std::numeric_limits<int32_t>::max();
  size_t i = 0;
  try {
    for (; i < kept; ++i) {
      AGENT* individual = population + i;
      if (ages_fit) {
        for (AGENT* const end = population + kept; individual != end; ++individual) {
          if (!cells.Inside(individual->COOR_X, individual->COOR_Y)) break;
          if (count == room) break;
          const size_t cell = cells.Unchecked(individual->COOR_X, individual->COOR_Y);
          individual->AGE += 1;
          const int32_t before = abundance[cell];
          abundance[cell] = before + 1;
          males[cell] |= individual->SEX == 'm' ? 1 : 0;
          counted[count] = cell;
          count += before == 0 ? 1 : 0;
        }
        i = static_cast<size_t>(individual - population);
        if (i == kept) break;
      }
      individual->AGE = AddChecked(individual->AGE, 1);
      const size_t cell = cells(individual->COOR_X, individual->COOR_Y);
      const int32_t before = abundance[cell];
      abundance[cell] = AddChecked(before, 1);
      males[cell] |= individual->SEX == 'm' ? 1 : 0;
      if (count == room) {
        landscape.counted_ = count;
        landscape.MakeRoomForCounted();
        counted = landscape.counted_cells_.data();
        count = landscape.counted_;
        room = landscape.counted_cells_.size();
      }
      counted[count] = cell;
      count += before == 0 ? 1 : 0;
    }
  } catch (...) {
    landscape.counted_ = count;
    throw;
  }
  landscape.counted_ = count;
}

// The grids and the map's size as DISPERSAL finds them, for the walks.
struct Cycle::WalkArea {
  Cells cells;
  const uint8_t* habitat;
  int32_t* abundance;
  int32_t max_x;
  int32_t max_y;
  // Every clamped position is a coordinate and a cell: maps of 1 to 65535 columns and rows
  // whose grids have the map's size.
  bool fast;
};

// A step in the fast gear looks at the outputs it would draw, finds the cell they lead to and
// takes them only when it can finish the step: the outputs of the step and of the settlement
// draw are at hand, the rate is known, and the count and the list of counted cells can take
// one more. Otherwise the general step takes the step the ordinary way.
[[gnu::always_inline]] inline void Cycle::Walk(AGENT& individual, const WalkArea& area,
                                               Landscape& landscape, RateTable::Reader& rates,
                                               Random::Cursor& draws) {
  const Cells cells = area.cells;
  const uint8_t* const habitat = area.habitat;
  int32_t* const abundance = area.abundance;
  const int32_t max_x = area.max_x;
  const int32_t max_y = area.max_y;
  {
    const int32_t TEMPSTEPS = individual.N_STEPS;
    for (int32_t B = 1; B <= TEMPSTEPS; ++B) {
      if (area.fast) {
        int32_t x = individual.COOR_X;
        int32_t y = individual.COOR_Y;
        size_t* const counted = landscape.counted_cells_.data();
        const size_t room = landscape.counted_cells_.size();
        size_t count = landscape.counted_;
        bool settled = false;
        for (; B <= TEMPSTEPS && draws.Ready(3); ++B) {
          int32_t XP = x + DX[Below(draws.Peek(0), 9)];
          XP = XP > max_x ? max_x : (XP < 1 ? 1 : XP);
          int32_t YP = y + DY[Below(draws.Peek(1), 9)];
          YP = YP > max_y ? max_y : (YP < 1 ? 1 : YP);
          const size_t cell = cells.Unchecked(static_cast<uint32_t>(XP), static_cast<uint32_t>(YP));
          const uint8_t code = habitat[cell];
          if (code == 0) {
            draws.Skip(2);
            x = XP;
            y = YP;
            continue;
          }
          const int32_t LOCALPOP = abundance[cell];
          uint64_t LOCAL_SETT_PROB;
          if (!rates.Known(LOCALPOP, code == 1, LOCAL_SETT_PROB)) break;
          if (LOCALPOP == std::numeric_limits<int32_t>::max() || (LOCALPOP == 0 && count == room)) {
            break;
          }
          const uint32_t settlement_draw = draws.Peek(2);
          draws.Skip(3);
          x = XP;
          y = YP;
          if (settlement_draw < LOCAL_SETT_PROB) {
            abundance[cell] = LOCALPOP + 1;
            if (LOCALPOP == 0) counted[count++] = cell;
            settled = true;
            break;
          }
        }
        individual.COOR_X = static_cast<uint16_t>(x);
        individual.COOR_Y = static_cast<uint16_t>(y);
        landscape.counted_ = count;
        if (settled) {
          individual.STATUS = 1;
          break;
        }
        if (B > TEMPSTEPS) break;
      }
      // RANGEX and RANGEY.
      int32_t XP = individual.COOR_X + DX[Below(draws.Next(), 9)];
      XP = XP > max_x ? max_x : (XP < 1 ? 1 : XP);
      int32_t YP = individual.COOR_Y + DY[Below(draws.Next(), 9)];
      YP = YP > max_y ? max_y : (YP < 1 ? 1 : YP);
      individual.COOR_X = ToCoordinate(XP);
      individual.COOR_Y = ToCoordinate(YP);
      const size_t cell = cells(XP, YP);
      const uint8_t code = habitat[cell];
      if (code > 0) {
        const int32_t LOCALPOP = abundance[cell];
        const uint64_t LOCAL_SETT_PROB = rates.Threshold(LOCALPOP, code == 1);
        if (draws.Next() < LOCAL_SETT_PROB) {
          individual.STATUS = 1;
          abundance[cell] = AddChecked(LOCALPOP, 1);
          if (LOCALPOP == 0) {
            if (landscape.counted_ == landscape.counted_cells_.size())
              landscape.MakeRoomForCounted();
            landscape.counted_cells_[landscape.counted_++] = cell;
          }
          break;  // the walk ends with this step
        }
      }
    }
  }
}

Cycle::WalkArea Cycle::AreaOf(Landscape& landscape) {
  WalkArea area;
  area.cells = {static_cast<uint32_t>(landscape.HABITATMAP_.columns()),
                static_cast<uint32_t>(landscape.HABITATMAP_.rows())};
  area.habitat = std::as_const(landscape.HABITATMAP_).data();
  area.abundance = landscape.ABUNDANCEMAP_.data();
  area.max_x = landscape.MAPDIMX_;
  area.max_y = landscape.MAPDIMY_;
  area.fast = area.max_x >= 1 && area.max_x <= 65535 && area.max_y >= 1 && area.max_y <= 65535 &&
              static_cast<uint32_t>(area.max_x) < area.cells.columns &&
              static_cast<uint32_t>(area.max_y) < area.cells.rows;
  return area;
}

// The general step of Walk, with the step's death between its moves and its settlement. The
// fast gear is left to walks that cannot die: a death draws from another stream, and is rare
// enough not to matter to the speed of a study that asks for it.
bool Cycle::CostlyWalk(AGENT& individual, const WalkArea& area, const StepDeaths& deaths,
                       Landscape& landscape, RateTable::Reader& rates, Random::Cursor& draws,
                       Random& events) {
  const int32_t TEMPSTEPS = individual.N_STEPS;
  for (int32_t B = 1; B <= TEMPSTEPS; ++B) {
    int32_t XP = individual.COOR_X + DX[Below(draws.Next(), 9)];
    XP = XP > area.max_x ? area.max_x : (XP < 1 ? 1 : XP);
    int32_t YP = individual.COOR_Y + DY[Below(draws.Next(), 9)];
    YP = YP > area.max_y ? area.max_y : (YP < 1 ? 1 : YP);
    individual.COOR_X = ToCoordinate(XP);
    individual.COOR_Y = ToCoordinate(YP);
    const size_t cell = area.cells(XP, YP);
    const uint8_t code = area.habitat[cell];
    const double death = deaths[code];
    if (death > 0 && events.RANDOM() < death) return false;
    if (code > 0) {
      const int32_t LOCALPOP = area.abundance[cell];
      const uint64_t LOCAL_SETT_PROB = rates.Threshold(LOCALPOP, code == 1);
      if (draws.Next() < LOCAL_SETT_PROB) {
        individual.STATUS = 1;
        area.abundance[cell] = AddChecked(LOCALPOP, 1);
        if (LOCALPOP == 0) {
          if (landscape.counted_ == landscape.counted_cells_.size()) landscape.MakeRoomForCounted();
          landscape.counted_cells_[landscape.counted_++] = cell;
        }
        break;
      }
    }
  }
  return true;
}

int32_t Cycle::DISPERSAL(const Parameters& parameters, const StepDeaths& deaths,
                         Landscape& landscape, Population& individuals, Random& random,
                         Random& events) {
  individuals.POPULATIONSIZE = ListCount(individuals.POPULATION);
  landscape.CheckGridShapes();
  if (parameters.HABITAT_TABLE || parameters.AGE_RATES) {
    return ScaledDispersal(parameters, landscape, individuals, random, &deaths, &events);
  }
  sett_rates_.Use(parameters.Settlement(), parameters.SINK);
  const WalkArea area = AreaOf(landscape);
  AGENT* const population = individuals.POPULATION.data();
  const size_t size = individuals.POPULATION.size();
  RateTable::Reader rates(sett_rates_);
  Random::Cursor draws(random);
  size_t kept = 0;
  size_t i = 0;
  try {
    for (; i < size; ++i) {
      AGENT& individual = population[i];
      const bool lives = individual.STATUS != 0 ||
                         CostlyWalk(individual, area, deaths, landscape, rates, draws, events);
      if (lives) MoveDown(&population[kept++], &individual);
    }
  } catch (...) {
    draws.Release();
    // The walker at fault stays, and those before it that died are gone.
    individuals.POPULATION.erase(individuals.POPULATION.begin() + static_cast<std::ptrdiff_t>(kept),
                                 individuals.POPULATION.begin() + static_cast<std::ptrdiff_t>(i));
    individuals.POPULATIONSIZE = ListCount(individuals.POPULATION);
    throw;
  }
  draws.Release();
  individuals.POPULATION.resize(kept);
  individuals.POPULATIONSIZE = ListCount(individuals.POPULATION);
  return static_cast<int32_t>(size - kept);
}

void Cycle::DISPERSAL(const Parameters& parameters, Landscape& landscape, Population& individuals,
                      Random& random) {
  individuals.POPULATIONSIZE = ListCount(individuals.POPULATION);
  landscape.CheckGridShapes();
  if (parameters.HABITAT_TABLE || parameters.AGE_RATES) {
    ScaledDispersal(parameters, landscape, individuals, random);
    return;
  }
  sett_rates_.Use(parameters.Settlement(), parameters.SINK);
  const WalkArea area = AreaOf(landscape);
  AGENT* const population = individuals.POPULATION.data();
  AGENT* const end = population + individuals.POPULATIONSIZE;
  // No walk draws by itself, so one hold on the stream and one reader serve the whole pass.
  RateTable::Reader rates(sett_rates_);
  Random::Cursor draws(random);
  try {
    for (AGENT* individual = population; individual != end; ++individual) {
      if (individual->STATUS == 0) Walk(*individual, area, landscape, rates, draws);
    }
  } catch (...) {
    draws.Release();
    throw;
  }
  draws.Release();
}

size_t Cycle::Classes::Of(uint8_t code_of_cell, char sex, int32_t years) const {
  const std::vector<uint32_t>& ages = age[sex == 'm' ? 1 : 0];
  const size_t last = ages.size() - 1;
  const size_t a = std::min(static_cast<size_t>(static_cast<uint32_t>(years)), last);
  return code[code_of_cell] + ages[a];
}

// An unlisted code keeps the model's rule: code 1 scales all three maxima by SINK, every other
// code by 1. Equal multipliers (bit for bit) share a class, so that their values are evaluated
// once.
void Cycle::Classify(const Parameters& parameters, Rate rate, Classes& classes) {
  const auto index_of = [](std::vector<double>& distinct, double value) {
    for (size_t i = 0; i < distinct.size(); ++i) {
      if (BitCast<uint64_t>(distinct[i]) == BitCast<uint64_t>(value)) return i;
    }
    distinct.push_back(value);
    return distinct.size() - 1;
  };
  std::vector<double> age_factors;
  const AgeRates* const ages = rate == Rate::kSettlement ? nullptr : parameters.AGE_RATES.get();
  for (size_t sex = 0; sex < 2; ++sex) {
    std::vector<uint32_t>& classes_of_age = classes.age[sex];
    classes_of_age.clear();
    if (ages != nullptr) {
      const std::vector<double>& factors =
          rate == Rate::kReproduction ? ages->rep[sex] : ages->surv[sex];
      for (const double factor : factors) {
        classes_of_age.push_back(static_cast<uint32_t>(index_of(age_factors, factor)));
      }
    }
    classes_of_age.push_back(static_cast<uint32_t>(index_of(age_factors, 1.0)));
  }
  std::vector<double> habitat_factors;
  const HabitatTable* const table = parameters.HABITAT_TABLE.get();
  for (size_t c = 0; c < 256; ++c) {
    double factor = c == 1 ? parameters.SINK : 1.0;
    classes.capacity[c].reset();
    if (table != nullptr && table->codes[c]) {
      const HabitatQuality& quality = *table->codes[c];
      factor = rate == Rate::kReproduction ? quality.rep
               : rate == Rate::kSurvival   ? quality.surv
                                           : quality.sett;
      if (rate == Rate::kSettlement) classes.capacity[c] = quality.capacity;
    }
    classes.code[c] = static_cast<uint32_t>(index_of(habitat_factors, factor) * age_factors.size());
  }
  classes.factors.clear();
  for (const double habitat : habitat_factors) {
    for (const double age : age_factors) classes.factors.emplace_back(habitat, age);
  }
}

void Cycle::ScaledReproduction(const Parameters& parameters, const RateTriple& triple,
                               Landscape& landscape, Population& individuals, Random& random) {
  Classify(parameters, Rate::kReproduction, rep_classes_);
  scaled_rep_.Use(triple, rep_classes_.factors);
  const Cells cells{static_cast<uint32_t>(landscape.HABITATMAP_.columns()),
                    static_cast<uint32_t>(landscape.HABITATMAP_.rows())};
  const uint8_t* const habitat = std::as_const(landscape.HABITATMAP_).data();
  const int32_t* const abundance = std::as_const(landscape.ABUNDANCEMAP_).data();
  const uint8_t* const males = std::as_const(landscape.MALESMAP_).data();
  const int32_t visits = individuals.POPULATIONSIZE;  // newborns appended below are not visited
  std::vector<AGENT>& list = individuals.POPULATION;
  for (int32_t A = 0; A < visits; ++A) {
    const AGENT mother = list[static_cast<size_t>(A)];
    const size_t cell = cells(mother.COOR_X, mother.COOR_Y);
    const uint64_t CURRENT_REP = scaled_rep_.Threshold(
        abundance[cell], rep_classes_.Of(habitat[cell], mother.SEX, mother.AGE));
    if (mother.SEX == 'f' && mother.STATUS == 1 && mother.AGE >= MIN_REP_AGE && males[cell] == 1 &&
        random.GENRAND_MT19937() < CURRENT_REP) {
      AGENT young;
      young.AGE = 0;
      young.SEX = Sex(random.GENRAND_MT19937());
      young.STATUS = 0;
      young.COOR_X = mother.COOR_X;
      young.COOR_Y = mother.COOR_Y;
      young.N_STEPS = random.RANDOMPOISSON(parameters.AVG_STEPS);
      // The list grows, or the limit of animals stops the run, as in the plain pass.
      if (list.size() >=
          std::min(list.capacity(), static_cast<size_t>(std::max(parameters.LIMITS.animals, 0)))) {
        individuals.GrowPopulation(list.size() + static_cast<size_t>(visits - A),
                                   parameters.LIMITS);
      }
      list.push_back(young);
    }
  }
}

size_t Cycle::ScaledSurvival(const Parameters& parameters, const RateTriple& triple,
                             Landscape& landscape, Population& individuals, Random& random) {
  Classify(parameters, Rate::kSurvival, surv_classes_);
  scaled_surv_.Use(triple, surv_classes_.factors);
  const Cells cells{static_cast<uint32_t>(landscape.HABITATMAP_.columns()),
                    static_cast<uint32_t>(landscape.HABITATMAP_.rows())};
  const uint8_t* const habitat = std::as_const(landscape.HABITATMAP_).data();
  const int32_t* const abundance = std::as_const(landscape.ABUNDANCEMAP_).data();
  AGENT* const population = individuals.POPULATION.data();
  const size_t size = individuals.POPULATION.size();
  size_t kept = 0;
  size_t B = 0;
  try {
    for (; B < size; ++B) {
      const AGENT* const individual = population + B;
      const size_t cell = cells(individual->COOR_X, individual->COOR_Y);
      const uint64_t CURRENT_SURV = scaled_surv_.Threshold(
          abundance[cell], surv_classes_.Of(habitat[cell], individual->SEX, individual->AGE));
      const bool lives =
          individual->AGE <= parameters.MAX_AGE && random.GENRAND_MT19937() < CURRENT_SURV;
      MoveDown(&population[kept], individual);
      kept += lives ? 1 : 0;
    }
  } catch (...) {
    // Leave the list as deleting one by one would have left it at the failing entry.
    individuals.POPULATION.erase(individuals.POPULATION.begin() + static_cast<std::ptrdiff_t>(kept),
                                 individuals.POPULATION.begin() + static_cast<std::ptrdiff_t>(B));
    throw;
  }
  return kept;
}

// The walks as the general step takes them. A cell whose code has a ceiling and holds that many
// animals or more takes no settler: the settlement draw is made all the same and fails. With
// `deaths`, a step may kill the walker as CostlyWalk's does: the death is drawn from `events`
// after the step's moves, before its settlement draw, and the dead leave the list in place.
int32_t Cycle::ScaledDispersal(const Parameters& parameters, Landscape& landscape,
                               Population& individuals, Random& random, const StepDeaths* deaths,
                               Random* events) {
  Classify(parameters, Rate::kSettlement, sett_classes_);
  scaled_sett_.Use(parameters.Settlement(), sett_classes_.factors);
  const Cells cells{static_cast<uint32_t>(landscape.HABITATMAP_.columns()),
                    static_cast<uint32_t>(landscape.HABITATMAP_.rows())};
  const uint8_t* const habitat = std::as_const(landscape.HABITATMAP_).data();
  int32_t* const abundance = landscape.ABUNDANCEMAP_.data();
  const int32_t max_x = landscape.MAPDIMX_;
  const int32_t max_y = landscape.MAPDIMY_;
  // The walk of one disperser; false when a step killed it.
  const auto walk = [&](AGENT& individual) {
    const int32_t TEMPSTEPS = individual.N_STEPS;
    for (int32_t B = 1; B <= TEMPSTEPS; ++B) {
      int32_t XP = individual.COOR_X + DX[Below(random.GENRAND_MT19937(), 9)];
      XP = XP > max_x ? max_x : (XP < 1 ? 1 : XP);
      int32_t YP = individual.COOR_Y + DY[Below(random.GENRAND_MT19937(), 9)];
      YP = YP > max_y ? max_y : (YP < 1 ? 1 : YP);
      individual.COOR_X = ToCoordinate(XP);
      individual.COOR_Y = ToCoordinate(YP);
      const size_t cell = cells(XP, YP);
      const uint8_t code = habitat[cell];
      if (deaths != nullptr) {
        const double death = (*deaths)[code];
        if (death > 0 && events->RANDOM() < death) return false;
      }
      if (code == 0) continue;
      const int32_t LOCALPOP = abundance[cell];
      uint64_t LOCAL_SETT_PROB =
          scaled_sett_.Threshold(LOCALPOP, sett_classes_.Of(code, individual.SEX, 0));
      const std::optional<int32_t>& ceiling = sett_classes_.capacity[code];
      if (ceiling && LOCALPOP >= *ceiling) LOCAL_SETT_PROB = 0;
      if (random.GENRAND_MT19937() < LOCAL_SETT_PROB) {
        individual.STATUS = 1;
        abundance[cell] = AddChecked(LOCALPOP, 1);
        if (LOCALPOP == 0) {
          if (landscape.counted_ == landscape.counted_cells_.size()) landscape.MakeRoomForCounted();
          landscape.counted_cells_[landscape.counted_++] = cell;
        }
        break;  // the walk ends with this step
      }
    }
    return true;
  };
  if (deaths == nullptr) {
    for (AGENT& individual : individuals.POPULATION) {
      if (individual.STATUS == 0) walk(individual);
    }
    return 0;
  }
  AGENT* const population = individuals.POPULATION.data();
  const size_t size = individuals.POPULATION.size();
  size_t kept = 0;
  size_t i = 0;
  try {
    for (; i < size; ++i) {
      AGENT& individual = population[i];
      if (individual.STATUS != 0 || walk(individual)) MoveDown(&population[kept++], &individual);
    }
  } catch (...) {
    // The walker at fault stays, and those before it that died are gone.
    individuals.POPULATION.erase(individuals.POPULATION.begin() + static_cast<std::ptrdiff_t>(kept),
                                 individuals.POPULATION.begin() + static_cast<std::ptrdiff_t>(i));
    individuals.POPULATIONSIZE = ListCount(individuals.POPULATION);
    throw;
  }
  individuals.POPULATION.resize(kept);
  individuals.POPULATIONSIZE = ListCount(individuals.POPULATION);
  return static_cast<int32_t>(size - kept);
}

void Cycle::SUPPLEMENT(const Parameters& parameters, Population& individuals, Random& random,
                       int32_t animals, int32_t column, int32_t row) {
  if (animals <= 0) return;
  const uint16_t x = StartCoordinate(column);
  const uint16_t y = StartCoordinate(row);
  const size_t size = individuals.POPULATION.size();
  const BatchLimits& limits = parameters.LIMITS;
  const auto refuse = [&](const std::string& why) {
    throw RunError(msg::kOutOfMemory, limits.Option("supplement") + ": " + std::to_string(animals) +
                                          " animals and the " + std::to_string(size) + why);
  };
  // The limit is at most 2147483647, so that a list within it can be counted.
  if (size + static_cast<size_t>(animals) > static_cast<size_t>(std::max(limits.animals, 0))) {
    refuse(" of the run are " + MoreThanARunHolds(limits));
  }
  if (!MemoryFits(size + static_cast<uint64_t>(animals), sizeof(AGENT))) {
    refuse(" of the run do not fit in the memory left");
  }
  try {
    individuals.POPULATION.reserve(size + static_cast<size_t>(animals));
  } catch (const std::bad_alloc&) {
    throw RunError(msg::kOutOfMemory);
  }
  for (int32_t A = 1; A <= animals; ++A) {
    individuals.POPULATION.push_back(NewAnimal(parameters, random, x, y));
  }
  individuals.POPULATIONSIZE = ListCount(individuals.POPULATION);
}

int32_t Cycle::HARVEST(const Harvest& harvest, Landscape& landscape, Population& individuals,
                       Random& random) {
  std::vector<AGENT>& list = individuals.POPULATION;
  int64_t eligible = 0;
  const auto may_be_taken = [&](const AGENT& a) {
    return a.AGE >= harvest.min_age && (harvest.sex == 0 || a.SEX == harvest.sex);
  };
  for (const AGENT& a : list) eligible += may_be_taken(a) ? 1 : 0;
  // A percentage of the eligible animals is rounded half up: 2.5 animals are 3.
  int64_t take = harvest.percent >= 0
                     ? static_cast<int64_t>(
                           std::floor(harvest.percent / 100 * static_cast<double>(eligible) + 0.5))
                     : harvest.animals;
  take = std::clamp<int64_t>(take, 0, eligible);
  if (take == 0) return 0;
  int64_t left = eligible;
  int64_t needed = take;
  size_t kept = 0;
  for (size_t i = 0; i < list.size(); ++i) {
    const AGENT individual = list[i];
    if (needed > 0 && may_be_taken(individual)) {
      const bool taken = random.RANDOM(static_cast<int32_t>(left)) < needed;
      --left;
      if (taken) {
        --needed;
        continue;
      }
    }
    list[kept++] = individual;
  }
  list.resize(kept);
  individuals.POPULATIONSIZE = ListCount(list);
  CountAgain(landscape, list);
  return static_cast<int32_t>(take);
}

// The counts of the year's recount no longer hold after animals were removed: the grids are
// counted anew from the animals left, as the recount counts them (without ageing them again).
void Cycle::CountAgain(Landscape& landscape, const std::vector<AGENT>& list) {
  landscape.ClearCounts();
  const Cells cells{static_cast<uint32_t>(landscape.ABUNDANCEMAP_.columns()),
                    static_cast<uint32_t>(landscape.ABUNDANCEMAP_.rows())};
  for (const AGENT& individual : list) {
    const size_t cell = cells(individual.COOR_X, individual.COOR_Y);
    int32_t* const abundance = landscape.ABUNDANCEMAP_.data();
    const int32_t before = abundance[cell];
    abundance[cell] = AddChecked(before, 1);
    landscape.MALESMAP_.data()[cell] |= individual.SEX == 'm' ? 1 : 0;
    if (before == 0) {
      if (landscape.counted_ == landscape.counted_cells_.size()) landscape.MakeRoomForCounted();
      landscape.counted_cells_[landscape.counted_] = cell;
      landscape.counted_ += 1;
    }
  }
}

int32_t Cycle::STRIKE(const CellArea& area, double keep, size_t from, bool recount,
                      Landscape& landscape, Population& individuals, Random& random) {
  if (keep >= 1) return 0;
  std::vector<AGENT>& list = individuals.POPULATION;
  size_t kept = std::min(from, list.size());
  for (size_t i = kept; i < list.size(); ++i) {
    const AGENT individual = list[i];
    if (area.Contains(individual.COOR_X, individual.COOR_Y) && !(random.RANDOM() < keep)) {
      continue;
    }
    list[kept++] = individual;
  }
  const auto removed = static_cast<int32_t>(list.size() - kept);
  list.resize(kept);
  individuals.POPULATIONSIZE = ListCount(list);
  if (recount && removed > 0) CountAgain(landscape, list);
  return removed;
}

int32_t Cycle::TRANSLOCATE(const Translocation& translocation, Population& individuals,
                           Random& random) {
  std::vector<AGENT>& list = individuals.POPULATION;
  const CellArea& source = translocation.source;
  const auto in_source = [&](const AGENT& a) { return source.Contains(a.COOR_X, a.COOR_Y); };
  int64_t eligible = 0;
  for (const AGENT& a : list) eligible += in_source(a) ? 1 : 0;
  const int64_t take = std::clamp<int64_t>(translocation.animals, 0, eligible);
  if (take == 0) return 0;
  const uint16_t x = StartCoordinate(translocation.column);
  const uint16_t y = StartCoordinate(translocation.row);
  int64_t left = eligible;
  int64_t needed = take;
  for (AGENT& individual : list) {
    if (needed == 0) break;
    if (!in_source(individual)) continue;
    const bool taken = random.RANDOM(static_cast<int32_t>(left)) < needed;
    --left;
    if (!taken) continue;
    --needed;
    individual.COOR_X = x;
    individual.COOR_Y = y;
    individual.STATUS = 1;
  }
  return static_cast<int32_t>(take);
}

}  // namespace marlune
