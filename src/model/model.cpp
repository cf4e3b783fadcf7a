/*
 * Simulates individuals on a habitat grid year by year and repeats the run to gather statistics. A
 * year is REPRODUCTION, SURVIVAL and DISPERSAL in that order: SURVIVAL recounts the abundance and
 * male grids that the next REPRODUCTION reads, and DISPERSAL raises the abundance as individuals
 * settle. The passes draw from one generator, so adding, dropping or reordering a draw changes the
 * results for a given seed. BATCH resets its totals, then for each run creates a population, runs
 * the years and appends rows to the output file.
 */
#include "model.hpp"

#include <bit>
#include <cmath>
#include <limits>
#include <new>

#include "fileio.hpp"
#include "numtext.hpp"

namespace marlune {

namespace {

// DISPERSAL picks its index into DX and its index into DY by separate draws, so the entries are
// not used as pairs. Each table holds -1, 0 and 1 three times; the axes move independently and a
// step can stay in place.
constexpr int32_t DX[9] = {0, 0, 1, 1, 1, 0, -1, -1, -1};
constexpr int32_t DY[9] = {0, 1, 1, 0, -1, -1, -1, 0, 1};

// Positions are stored in 16 bits, so a coordinate past 65535, possible on a wider map, is refused
// rather than wrapped.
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

}  // namespace

namespace {
// Bitwise equality, so that a change between 0 and -0 also counts as a change.
bool SameBits(double a, double b) {
  return std::bit_cast<uint64_t>(a) == std::bit_cast<uint64_t>(b);
}
}  // namespace

void RateTable::Use(const RateTriple& triple, double SINK) {
  // Comparing bits lets an unchanged NaN parameter match itself, which == would not, so it does
  // not clear the table on every call.
  if (valid_ && SameBits(triple.M, triple_.M) && SameBits(triple.ALPHA, triple_.ALPHA) &&
      SameBits(triple.BETA, triple_.BETA) && SameBits(SINK, SINK_)) {
    return;
  }
  triple_ = triple;
  SINK_ = SINK;
  valid_ = true;
  plain_.clear();
  sink_.clear();
}

double RateTable::Evaluate(int32_t n, bool sink) {
  const double rate = DENSITY_RATE(triple_, n, sink, SINK_);
  if (n >= 0) {
    std::vector<double>& values = sink ? sink_ : plain_;
    if (static_cast<size_t>(n) >= values.size()) {
      // Growth fills the counts skipped over with NaN: n = 5 on an empty table gives six slots, 0
      // to 4 NaN and 5 set below.
      values.resize(static_cast<size_t>(n) + 1, std::numeric_limits<double>::quiet_NaN());
    }
    values[n] = rate;
  }
  return rate;
}

uint32_t Model::SEED(std::optional<uint32_t> seed) {
  if (seed) {
    RANDSEED = *seed;
  } else {
    RANDOMIZE();
  }
  return RANDSEED;
}

void Model::READ_PARAMETERS(const ParameterTexts& t) {
  N_INI = TextToInteger(t.N_INI);
  REP_PROB = TextToReal(t.REP_PROB);
  SURV_PROB = TextToReal(t.SURV_PROB);
  MAX_AGE = TextToInteger(t.MAX_AGE);
  N_SIM = TextToInteger(t.N_SIM);
  ALPHAS = TextToReal(t.ALPHAS);
  BETAS = TextToReal(t.BETAS);
  ALPHAR = TextToReal(t.ALPHAR);
  BETAR = TextToReal(t.BETAR);
  SETT_PROB = TextToReal(t.SETT_PROB);
  ALPHAD = TextToReal(t.ALPHAD);
  BETAD = TextToReal(t.BETAD);
  AVG_STEPS = TextToInteger(t.AVG_STEPS);
  SINK = TextToReal(t.SINK);
  MAPNAME = t.MAPNAME;
}

void Model::RATE_CURVES(Display& display) const {
  static constexpr Series kSeries[6] = {Series::Chart2LineSeries1, Series::Chart2LineSeries2,
                                        Series::Chart2LineSeries3, Series::Chart2LineSeries4,
                                        Series::Chart2LineSeries5, Series::Chart2LineSeries6};
  for (Series s : kSeries) display.ClearSeries(s);
  const RateTriple triples[3] = {Reproduction(), Survival(), Settlement()};
  for (int i = 0; i < 6; ++i) {
    for (int32_t n = 1; n <= 100; ++n) {
      // i % 3 picks the triple and i >= 3 the sink habitat: i = 4 is survival in sink habitat.
      display.AppendPoint(kSeries[i], n, DENSITY_RATE(triples[i % 3], n, i >= 3, SINK));
    }
  }
}

void Model::STARTPOPULATION() {
  POPULATION.clear();
  const int32_t count = N_INI;
  if (count > 0) {
    RequireMemory(static_cast<uint64_t>(count), sizeof(AGENT));
    try {
      POPULATION.reserve(static_cast<size_t>(count));
    } catch (const std::bad_alloc&) {
      throw RunError(msg::kOutOfMemory);
    }
  }
  for (int32_t A = 1; A <= count; ++A) {
    AGENT individual;
    individual.AGE = RANDOM(10);
    individual.SEX = RANDOM() < 0.5 ? 'f' : 'm';
    // Founders start unsettled and REPRODUCTION needs STATUS 1, so the first year has no births.
    individual.STATUS = 0;
    individual.COOR_X = START_X;
    individual.COOR_Y = START_Y;
    individual.N_STEPS = RANDOMPOISSON(AVG_STEPS);
    POPULATION.push_back(individual);
  }
}

void Model::REPRODUCTION() {
  POPULATIONSIZE = ListCount(POPULATION);
  if (POPULATIONSIZE <= 1) return;
  CheckGridShapes();
  rep_rates_.Use(Reproduction(), SINK);
  const int32_t visits = POPULATIONSIZE;  // newborns appended below are not visited
  for (int32_t A = 0; A < visits; ++A) {
    // A copy, because the push_back below may move the storage and leave a reference dangling.
    const AGENT mother = POPULATION[A];
    const size_t cell = CELL(mother.COOR_X, mother.COOR_Y);
    const int32_t LOCALPOP = ABUNDANCEMAP[cell];
    const double CURRENT_REP = rep_rates_.Get(LOCALPOP, HABITATMAP[cell] == 1);
    if (mother.SEX != 'f' || mother.STATUS != 1 || mother.AGE < MIN_REP_AGE ||
        MALESMAP[cell] != 1) {
      continue;
    }
    if (RANDOM() < CURRENT_REP) {
      AGENT young;
      young.AGE = 0;
      young.SEX = RANDOM() < 0.5 ? 'f' : 'm';
      young.STATUS = 0;
      young.COOR_X = mother.COOR_X;
      young.COOR_Y = mother.COOR_Y;
      young.N_STEPS = RANDOMPOISSON(AVG_STEPS);
      POPULATION.push_back(young);
    }
  }
}

void Model::SURVIVAL() {
  POPULATIONSIZE = ListCount(POPULATION);
  CheckGridShapes();
  surv_rates_.Use(Survival(), SINK);
  // The dead are removed by one stable compaction: survivors move down to `kept`. Every
  // decision uses the grids as they stood when the pass began, so the result is the same as
  // deleting each dead entry in turn.
  size_t kept = 0;
  size_t B = 0;
  try {
    for (; B < POPULATION.size(); ++B) {
      const AGENT individual = POPULATION[B];
      const size_t cell = CELL(individual.COOR_X, individual.COOR_Y);
      const int32_t LOCALPOP = ABUNDANCEMAP[cell];
      const double CURRENT_SURV = surv_rates_.Get(LOCALPOP, HABITATMAP[cell] == 1);
      // The age test comes first and, when it decides, no number is drawn. With MAX_AGE 10 an
      // individual of age 11 dies at once, while one of age 10 survives a draw equal to its rate.
      const bool DIE = individual.AGE > MAX_AGE || RANDOM() > CURRENT_SURV;
      // kept never passes B, so no unvisited entry is overwritten: if the second of four dies, the
      // third moves to slot 1 and the fourth to slot 2.
      if (!DIE) POPULATION[kept++] = individual;
    }
  } catch (...) {
    // Leave the list as deleting one by one would have left it at the failing entry.
    POPULATION.erase(POPULATION.begin() + static_cast<std::ptrdiff_t>(kept),
                     POPULATION.begin() + static_cast<std::ptrdiff_t>(B));
    throw;
  }
  POPULATION.resize(kept);
  POPULATIONSIZE = ListCount(POPULATION);

  // Clearing waits until the pass is over because its rates read the old counts. The recount takes
  // in survivors of either STATUS.
  MALESMAP.Clear();
  ABUNDANCEMAP.Clear();
  for (AGENT& individual : POPULATION) {
    individual.AGE = AddChecked(individual.AGE, 1);
    const size_t cell = CELL(individual.COOR_X, individual.COOR_Y);
    ABUNDANCEMAP[cell] = AddChecked(ABUNDANCEMAP[cell], 1);
    if (individual.SEX == 'm') MALESMAP[cell] = 1;
  }
}

void Model::DISPERSAL() {
  POPULATIONSIZE = ListCount(POPULATION);
  CheckGridShapes();
  sett_rates_.Use(Settlement(), SINK);
  for (int32_t A = 0; A < POPULATIONSIZE; ++A) {
    AGENT& individual = POPULATION[A];
    // A disperser that uses up its steps without settling keeps STATUS 0 and its last position,
    // and walks again next year with the same N_STEPS.
    if (individual.STATUS != 0) continue;
    const int32_t TEMPSTEPS = individual.N_STEPS;
    for (int32_t B = 1; B <= TEMPSTEPS; ++B) {
      // X is drawn before Y in a statement of its own, which fixes the order of the two draws. A
      // step over the edge is clamped: from column 1, an offset of -1 stays in column 1.
      const int32_t XP = RANGEX(individual.COOR_X + DX[RANDOM(9)]);
      const int32_t YP = RANGEY(individual.COOR_Y + DY[RANDOM(9)]);
      individual.COOR_X = ToCoordinate(XP);
      individual.COOR_Y = ToCoordinate(YP);
      const size_t cell = CELL(XP, YP);
      const uint8_t habitat = HABITATMAP[cell];
      // Cells of code 0 can be crossed but not settled in, and cost no settlement draw.
      if (habitat > 0) {
        const int32_t LOCALPOP = ABUNDANCEMAP[cell];
        const double LOCAL_SETT_PROB = sett_rates_.Get(LOCALPOP, habitat == 1);
        if (RANDOM() < LOCAL_SETT_PROB) {
          individual.STATUS = 1;
          // The raised count affects the settlement rate of individuals that walk later in this
          // same pass.
          ABUNDANCEMAP[cell] = AddChecked(LOCALPOP, 1);
          break;  // the walk ends with this step
        }
      }
    }
  }
}

void Model::CheckGridShapes() const {
  if (!HABITATMAP.SameShape(MALESMAP) || !HABITATMAP.SameShape(ABUNDANCEMAP)) {
    throw RunError(msg::kRangeCheck);
  }
}

void Model::POP_DYNAMICS(Display& display) {
  for (int32_t year = 1; year <= MAX_YEARS; ++year) {
    REPRODUCTION();
    SURVIVAL();
    DISPERSAL();
    const int32_t count = POPULATIONSIZE;
    if (MAX_POP_SIZE < count) MAX_POP_SIZE = count;
    if (MAX_POP_SIZE > display.UpperBound()) {
      display.SetUpperBound(MAX_POP_SIZE);
      display.ProcessMessages();
    }
    POP_SIZE[year] = count;
    SUM_POP_SIZE[year] = AddChecked(SUM_POP_SIZE[year], count);
    if (count > 0) N_SIM_NO_EXT[year] = AddChecked(N_SIM_NO_EXT[year], 1);
    display.AppendPoint(Series::Chart1LineSeries1, year, count);
    display.YearEnded(*this, year);
  }
  if (POPULATIONSIZE == 0) N_EXTINT = AddChecked(N_EXTINT, 1);
}

void Model::WriteRunRows() const {
  std::string rows;
  rows.reserve(static_cast<size_t>(MAX_YEARS) * 2 * 48);
  const std::string run = std::to_string(CURRENT_SIM) + ' ';
  for (int32_t year = 1; year <= MAX_YEARS; ++year) {
    rows += run + std::to_string(year) + ' ' + std::to_string(POP_SIZE[year]) + "\r\n";
  }
  if (CURRENT_SIM == N_SIM) {
    for (int32_t year = 1; year <= MAX_YEARS; ++year) {
      const Extended mean = Extended(SUM_POP_SIZE[year]) / CURRENT_SIM;
      rows += "avg " + std::to_string(year) + ' ' + FormatMean(mean) + "\r\n";
    }
  }
  OutputFile file(FILE_NAME, OutputFile::Mode::kAppend);
  file.Write(rows);
  file.Close();
}

void Model::BATCH(Display& display) {
  N_EXTINT = 0;
  // WriteRunRows only appends, so the file is created here, even when N_SIM is below 1 and no run
  // follows.
  OutputFile(FILE_NAME, OutputFile::Mode::kCreate).Close();
  SUM_POP_SIZE.fill(0);
  N_SIM_NO_EXT.fill(0);
  const int32_t runs = N_SIM;
  for (CURRENT_SIM = 1; CURRENT_SIM <= runs; ++CURRENT_SIM) {
    MAX_POP_SIZE = 0;
    // Each run draws its own trajectory from year 1, not after the previous run's points.
    display.ClearSeries(Series::Chart1LineSeries1);
    STARTPOPULATION();
    POP_DYNAMICS(display);

    display.ClearSeries(Series::Chart1LineSeries1);
    display.ClearSeries(Series::Chart1LineSeries2);
    for (int32_t year = 1; year <= MAX_YEARS; ++year) {
      display.AppendPoint(Series::Chart1LineSeries1, year, POP_SIZE[year]);
    }
    display.ProcessMessages();
    // The average needs at least two runs and is left out once all N_SIM runs have ended extinct.
    if (CURRENT_SIM > 1 && N_SIM > 1 && N_EXTINT != N_SIM) {
      for (int32_t year = 1; year <= MAX_YEARS; ++year) {
        // Before the last run every run so far may have died out by this year: no average.
        if (N_SIM_NO_EXT[year] == 0) continue;
        // This mean covers only the runs still alive in that year, while the one in WriteRunRows
        // divides by all runs. With sizes 30 and 0 in two runs, the chart shows 30 and the file
        // 15.
        const Extended average = Extended(SUM_POP_SIZE[year]) / N_SIM_NO_EXT[year];
        display.AppendPoint(Series::Chart1LineSeries2, year, static_cast<double>(average));
      }
    }
    display.SetMemoText(FormatProbability(N_EXTINT, CURRENT_SIM));
    WriteRunRows();
    display.ProcessMessages();
    if (CURRENT_SIM == runs) break;  // CURRENT_SIM stays the number of the last run
  }
}

void Model::RUN(const ParameterTexts& texts, Display& display) {
  READ_PARAMETERS(texts);
  // The map name comes from the parameters just read, and a map that fails to load stops the run
  // before BATCH creates the output file.
  READMAP(MAPNAME);
  RATE_CURVES(display);
  BATCH(display);
}

}  // namespace marlune
