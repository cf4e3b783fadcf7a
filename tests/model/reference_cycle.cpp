/*
 * Takes a World through reproduction, survival and dispersal, one individual at a time in list
 * order, and compares two Worlds field by field. The passes share the population list and the
 * grids of counts and males: Reproduction only reads the grids, Survival rebuilds both from the
 * survivors, and Dispersal raises the count where an individual settles. Each pass takes
 * POPULATIONSIZE afresh from the list. The order and number of random draws are part of the
 * result, so moving or skipping a draw changes all that follows.
 */
#include "reference_cycle.hpp"

#include <limits>
#include <map>
#include <string>
#include <utility>

namespace marlune::reference {

namespace {

// Dispersal draws an index for each table separately, so the entries do not pair up as directions.
// Each table holds 0, 1 and -1 three times, which makes all nine moves, staying included, equally
// likely.
constexpr int32_t DX[9] = {0, 0, 1, 1, 1, 0, -1, -1, -1};
constexpr int32_t DY[9] = {0, 1, 1, 0, -1, -1, -1, 0, 1};

// Throws where a bare cast would wrap: 65536 would become column 0.
uint16_t ToCoordinate(int32_t value) {
  if (value < 0 || value > 65535) throw RunError(msg::kRangeCheck);
  return static_cast<uint16_t>(value);
}

int32_t ListCount(const std::vector<AGENT>& list) {
  if (list.size() > static_cast<size_t>(std::numeric_limits<int32_t>::max())) {
    throw RunError(msg::kRangeCheck);
  }
  return static_cast<int32_t>(list.size());
}

// The grids are written through at() and read through the const at(), every access checked.
int32_t Count(const World& m, int32_t x, int32_t y) {
  return m.ABUNDANCEMAP().at(x, y);
}
uint8_t Habitat(const World& m, int32_t x, int32_t y) {
  return m.HABITATMAP().at(x, y);
}

// DENSITY_RATE for each count met, remembered within the pass; a failure is not remembered,
// so it recurs wherever its count comes up.
class Rates {
 public:
  Rates(const RateTriple& triple, double sink) : triple_(triple), sink_(sink) {}
  double Of(int32_t n, bool sink) {
    // The sink flag belongs in the key, since the same count gives a different rate in a sink
    // cell.
    const auto key = std::make_pair(n, sink);
    if (const auto known = known_.find(key); known != known_.end()) return known->second;
    const double rate = DENSITY_RATE(triple_, n, sink, sink_);
    known_.emplace(key, rate);
    return rate;
  }

 private:
  RateTriple triple_;
  double sink_;
  std::map<std::pair<int32_t, bool>, double> known_;
};

// Called before a pass makes its first draw, so grids that do not match fail with the generator
// and the population list untouched.
void CheckShapes(const World& m) {
  if (!m.HABITATMAP().SameShape(m.MALESMAP()) || !m.HABITATMAP().SameShape(m.ABUNDANCEMAP())) {
    throw RunError(msg::kRangeCheck);
  }
}

}  // namespace

void Reproduction(World& m) {
  m.POPULATIONSIZE = ListCount(m.POPULATION);
  // One individual or none returns without a draw, and before the shapes are checked.
  if (m.POPULATIONSIZE <= 1) return;
  CheckShapes(m);
  Rates rates({m.REP_PROB, m.ALPHAR, m.BETAR}, m.SINK);
  // Fixed before the loop, so the young appended during the pass are not visited. POPULATIONSIZE
  // leaves them out too, until the next pass recounts.
  const int32_t visits = m.POPULATIONSIZE;
  for (int32_t A = 0; A < visits; ++A) {
    // A copy, because push_back below may move the list's storage.
    const AGENT mother = m.POPULATION[A];
    const World& view = m;
    const int32_t LOCALPOP = Count(view, mother.COOR_X, mother.COOR_Y);
    // Worked out before the mother is tested, so a count whose rate fails stops the pass even when
    // the individual there is a male.
    const double CURRENT_REP = rates.Of(LOCALPOP, Habitat(view, mother.COOR_X, mother.COOR_Y) == 1);
    if (mother.SEX != 'f' || mother.STATUS != 1 || mother.AGE < MIN_REP_AGE ||
        view.MALESMAP().at(mother.COOR_X, mother.COOR_Y) != 1) {
      continue;
    }
    // Draws come in a fixed order: birth, sex, then steps. An individual that cannot breed makes
    // none.
    if (m.RANDOM() < CURRENT_REP) {
      AGENT young;
      young.AGE = 0;
      young.SEX = m.RANDOM() < 0.5 ? 'f' : 'm';
      young.STATUS = 0;
      young.COOR_X = mother.COOR_X;
      young.COOR_Y = mother.COOR_Y;
      young.N_STEPS = m.RANDOMPOISSON(m.AVG_STEPS);
      m.POPULATION.push_back(young);
    }
  }
}

void Survival(World& m) {
  m.POPULATIONSIZE = ListCount(m.POPULATION);
  CheckShapes(m);
  Rates rates({m.SURV_PROB, m.ALPHAS, m.BETAS}, m.SINK);
  // Every decision on the counts of the pass start. The dead are dropped as deleting each in
  // turn would: survivors move down, and a failure leaves the list as it stood at that entry.
  const World& view = m;
  // Entries before kept are survivors in their old order; those from kept up to B are free to
  // overwrite.
  size_t kept = 0;
  size_t B = 0;
  try {
    for (; B < m.POPULATION.size(); ++B) {
      const AGENT individual = m.POPULATION[B];
      const int32_t LOCALPOP = Count(view, individual.COOR_X, individual.COOR_Y);
      const double CURRENT_SURV =
          rates.Of(LOCALPOP, Habitat(view, individual.COOR_X, individual.COOR_Y) == 1);
      // An individual past MAX_AGE dies without a draw, as the || skips RANDOM(). One exactly at
      // MAX_AGE still draws.
      const bool DIE = individual.AGE > m.MAX_AGE || m.RANDOM() > CURRENT_SURV;
      if (!DIE) m.POPULATION[kept++] = individual;
    }
  } catch (...) {
    // Only the gap goes; entry B and those after it stay. With entry 1 dead and a failure at entry
    // 3, kept is 2, so index 2 is erased and the old entries 0, 2, 3 and onwards remain.
    m.POPULATION.erase(m.POPULATION.begin() + static_cast<std::ptrdiff_t>(kept),
                       m.POPULATION.begin() + static_cast<std::ptrdiff_t>(B));
    throw;
  }
  m.POPULATION.resize(kept);
  m.POPULATIONSIZE = ListCount(m.POPULATION);
  // Cleared only now, since the decisions above read the old counts.
  for (int32_t x = 0; x < m.ABUNDANCEMAP().columns(); ++x) {
    for (int32_t y = 0; y < m.ABUNDANCEMAP().rows(); ++y) {
      m.ABUNDANCEMAP().at(x, y) = 0;
      m.MALESMAP().at(x, y) = 0;
    }
  }
  for (AGENT& individual : m.POPULATION) {
    individual.AGE = AddChecked(individual.AGE, 1);
    int32_t& count = m.ABUNDANCEMAP().at(individual.COOR_X, individual.COOR_Y);
    count = AddChecked(count, 1);
    // A flag, not a count: one male of whatever age or status marks the cell.
    if (individual.SEX == 'm') m.MALESMAP().at(individual.COOR_X, individual.COOR_Y) = 1;
  }
}

void Dispersal(World& m) {
  m.POPULATIONSIZE = ListCount(m.POPULATION);
  CheckShapes(m);
  Rates rates({m.SETT_PROB, m.ALPHAD, m.BETAD}, m.SINK);
  for (int32_t A = 0; A < m.POPULATIONSIZE; ++A) {
    AGENT& individual = m.POPULATION[A];
    // An individual that runs out of steps keeps STATUS 0 and its N_STEPS, so the next call moves
    // it again from where it stopped.
    if (individual.STATUS != 0) continue;
    const int32_t TEMPSTEPS = individual.N_STEPS;
    for (int32_t B = 1; B <= TEMPSTEPS; ++B) {
      // Separate statements keep the column's draw ahead of the row's.
      const int32_t XP = m.RANGEX(individual.COOR_X + DX[m.RANDOM(9)]);
      const int32_t YP = m.RANGEY(individual.COOR_Y + DY[m.RANDOM(9)]);
      individual.COOR_X = ToCoordinate(XP);
      individual.COOR_Y = ToCoordinate(YP);
      const uint8_t habitat = Habitat(m, XP, YP);
      // A step onto habitat 0 makes no settlement draw, and the walk goes on.
      if (habitat > 0) {
        const int32_t LOCALPOP = Count(m, XP, YP);
        const double LOCAL_SETT_PROB = rates.Of(LOCALPOP, habitat == 1);
        if (m.RANDOM() < LOCAL_SETT_PROB) {
          individual.STATUS = 1;
          // Raised at once, so individuals later in the list meet the higher density in this same
          // pass.
          m.ABUNDANCEMAP().at(XP, YP) = AddChecked(LOCALPOP, 1);
          break;
        }
      }
    }
  }
}

// Stops at the first mismatch and names it in difference, which is left as it was when the states
// are equal.
bool SameState(const World& a, const World& b, std::string& difference) {
  auto differ = [&](const std::string& what) {
    difference = what;
    return false;
  };
  if (a.POPULATIONSIZE != b.POPULATIONSIZE) return differ("POPULATIONSIZE");
  if (a.POPULATION.size() != b.POPULATION.size()) return differ("population size");
  for (size_t i = 0; i < a.POPULATION.size(); ++i) {
    const AGENT& p = a.POPULATION[i];
    const AGENT& q = b.POPULATION[i];
    if (p.SEX != q.SEX || p.AGE != q.AGE || p.STATUS != q.STATUS || p.COOR_X != q.COOR_X ||
        p.COOR_Y != q.COOR_Y || p.N_STEPS != q.N_STEPS) {
      return differ("individual " + std::to_string(i));
    }
  }
  // Shapes come before cells, because the loops below take their bounds from one grid of a and
  // index all six with them.
  if (!a.HABITATMAP().SameShape(b.HABITATMAP()) || !a.MALESMAP().SameShape(b.MALESMAP()) ||
      !a.ABUNDANCEMAP().SameShape(b.ABUNDANCEMAP())) {
    return differ("grid shapes");
  }
  for (int32_t x = 0; x < a.ABUNDANCEMAP().columns(); ++x) {
    for (int32_t y = 0; y < a.ABUNDANCEMAP().rows(); ++y) {
      if (a.ABUNDANCEMAP().at(x, y) != b.ABUNDANCEMAP().at(x, y) ||
          a.MALESMAP().at(x, y) != b.MALESMAP().at(x, y) ||
          a.HABITATMAP().at(x, y) != b.HABITATMAP().at(x, y)) {
        return differ("cell " + std::to_string(x) + "," + std::to_string(y));
      }
    }
  }
  // Catches a surplus or missing draw that has not yet changed an individual or a cell.
  if (a.draw_count() != b.draw_count()) return differ("draw count");
  if (a.RANDSEED != b.RANDSEED || a.OLDRANDSEED != b.OLDRANDSEED) return differ("seeds");
  return true;
}

}  // namespace marlune::reference
