#include "model/batch.hpp"

#include <algorithm>
#include <cmath>
#include <new>
#include <string>

#include "model/distributions.hpp"
#include "model/doubletext.hpp"
#include "model/error.hpp"
#include "model/numtext.hpp"
#include "model/proportion.hpp"

namespace marlune {

uint32_t Batch::SEED(std::optional<uint32_t> seed) {
  if (seed) {
    random_.RANDSEED = *seed;
  } else {
    random_.RANDOMIZE();
  }
  return random_.RANDSEED;
}

void Batch::RUN(const ParameterTexts& texts) {
  ReadParameters(texts, parameters_);
  landscape_.READMAP(parameters_.MAPNAME, parameters_.LIMITS);
  RATE_CURVES();
  BATCH();
}

void Batch::RUN(const ParameterTexts& texts, const HabitatCodes& map) {
  ReadParameters(texts, parameters_);
  RequireCells(parameters_.LIMITS, parameters_.MAPNAME.substr(0, 255), "map", map.columns,
               map.rows);
  landscape_.SetMap(map);
  RATE_CURVES();
  BATCH();
}

void Batch::RATE_CURVES() {
  try {
    RateCurves(parameters_, rate_curves_);
  } catch (...) {
    for (BatchObserver* observer : observers_) observer->RateCurvesEvaluated(rate_curves_);
    throw;
  }
  for (BatchObserver* observer : observers_) observer->RateCurvesEvaluated(rate_curves_);
}

void Batch::CheckHorizon() const {
  const int32_t years = parameters_.YEARS;
  if (years < 1 || years > MAX_HORIZON) {
    throw RunError("the number of years is " + std::to_string(years) + "; a run lasts 1 to " +
                   std::to_string(MAX_HORIZON) + " years");
  }
}

std::string TargetProblem(const Parameters& parameters) {
  const double width = parameters.TARGET_WIDTH;
  const int32_t max_sim = parameters.MAX_SIM;
  if (width == 0) {
    if (max_sim == 0) return {};
    return "max-sim is " + std::to_string(max_sim) +
           " without a target width; it caps the runs of a batch that has one";
  }
  // Written as the shortest text that reads back to the value.
  if (!(width > 0 && width <= 1)) {
    return "the target width is " + DoubleText(width) + "; it is above 0 and at most 1";
  }
  if (max_sim == 0) return "a target width needs max-sim, the most runs the batch makes";
  if (max_sim < 1) return "max-sim is " + std::to_string(max_sim) + "; it is 1 or more";
  if (max_sim < parameters.N_SIM) {
    return "max-sim is " + std::to_string(max_sim) + ", below n-sim, " +
           std::to_string(parameters.N_SIM) + "; a batch with a target width makes n-sim runs " +
           "at least";
  }
  return {};
}

bool TargetReached(const Parameters& parameters, int32_t extinct, int32_t runs) {
  if (parameters.TARGET_WIDTH == 0 || runs < parameters.N_SIM) return false;
  return WilsonProportion(extinct, runs).width() <= parameters.TARGET_WIDTH;
}

namespace {

std::string Size(int32_t columns, int32_t rows) {
  return std::to_string(columns) + " columns and " + std::to_string(rows) + " rows";
}

std::string Named(const std::string& name) {
  return name.empty() ? "the map" : name;
}

// The batch's map in a message beside another map.
std::string BatchMap(const std::string& name) {
  return name.empty() ? "the batch's map" : name;
}

}  // namespace

std::string ScheduleProblem(const std::vector<ScheduledMap>& schedule, int32_t years,
                            int32_t columns, int32_t rows, const std::string& map) {
  for (size_t i = 0; i < schedule.size(); ++i) {
    const ScheduledMap& change = schedule[i];
    const std::string year = "year " + std::to_string(change.year);
    if (change.year < 1) {
      return "landscape: " + year + " (" + Named(change.name) + ") is before year 1";
    }
    if (change.year > years) {
      return "landscape: " + year + " (" + Named(change.name) + ") is past the last year, " +
             std::to_string(years);
    }
    if (i > 0 && change.year <= schedule[i - 1].year) {
      return "landscape: " + year + " (" + Named(change.name) + ") comes after year " +
             std::to_string(schedule[i - 1].year) + "; the years must rise";
    }
    if (change.codes.columns != columns || change.codes.rows != rows) {
      return Named(change.name) + ": the map has " + Size(change.codes.columns, change.codes.rows) +
             "; " + BatchMap(map) + " has " + Size(columns, rows);
    }
  }
  return {};
}

std::string StartGridProblem(const StartGrid& grid, int32_t columns, int32_t rows,
                             const std::string& map) {
  if (grid.grid.columns == columns && grid.grid.rows == rows) return {};
  return (grid.name.empty() ? "the start grid" : grid.name) + ": the grid has " +
         Size(grid.grid.columns, grid.grid.rows) + "; " + BatchMap(map) + " has " +
         Size(columns, rows);
}

void Batch::CheckScheduleAndGrid() const {
  const std::string map = parameters_.MAPNAME.substr(0, 255);
  const int32_t columns = landscape_.MAPDIMX();
  const int32_t rows = landscape_.MAPDIMY();
  std::string problem =
      ScheduleProblem(parameters_.LANDSCAPE, parameters_.YEARS, columns, rows, map);
  if (problem.empty()) {
    problem = EventProblem(parameters_.EVENTS, parameters_.SURV_PROB, parameters_.REP_PROB, columns,
                           rows);
  }
  if (problem.empty() && parameters_.START_GRID) {
    problem = StartGridProblem(*parameters_.START_GRID, columns, rows, map);
  }
  if (!problem.empty()) throw RunError(problem);
}

void Batch::CheckAnimals() const {
  // A batch without runs makes no animals.
  const int32_t runs = parameters_.TARGET_WIDTH != 0 ? parameters_.MAX_SIM : parameters_.N_SIM;
  if (runs < 1) return;
  const int32_t count = Cycle::StartCount(parameters_);
  if (static_cast<size_t>(std::max(count, 0)) > population_.POPULATION.capacity()) {
    Cycle::RequireStartMemory(parameters_, count);
  }
  const BatchLimits& limits = parameters_.LIMITS;
  for (const Supplement& supplement : parameters_.EVENTS.SUPPLEMENTS) {
    // The years are checked (EventProblem): the first is a year of every run, unless past the
    // last.
    if (supplement.years.first > parameters_.YEARS || supplement.animals <= limits.animals) {
      continue;
    }
    throw RunError(msg::kOutOfMemory, limits.Option("supplement") + ": " +
                                          std::to_string(supplement.animals) + " animals are " +
                                          MoreThanARunHolds(limits));
  }
}

void Batch::BeginEventYear(int32_t year, double surv, double rep) {
  const EventOptions& events = parameters_.EVENTS;
  year_events_ = YearEvents{};
  if (events.EV_SURV != 0 || events.EV_REP != 0) {
    // Two correlated standard normal deviates, each following its own first-order
    // autoregression, mapped through the normal distribution function onto the quantiles of
    // the beta distribution of the maximum's mean and spread.
    const auto [e1, e2] = distributions::NormalPair(events_random_);
    const double r = events.EV_CORR;
    const double x_surv = e1;
    const double x_rep = r * e1 + std::sqrt(1 - r * r) * e2;
    if (year == 1) {
      deviate_surv_ = x_surv;
      deviate_rep_ = x_rep;
    } else {
      const double a = events.EV_AUTOCORR;
      const double k = std::sqrt(1 - a * a);
      deviate_surv_ = a * deviate_surv_ + k * x_surv;
      deviate_rep_ = a * deviate_rep_ + k * x_rep;
    }
    if (events.EV_SURV != 0) {
      surv = distributions::BetaQuantile(surv_shape_.first, surv_shape_.second,
                                         distributions::NormalCdf(deviate_surv_));
    }
    if (events.EV_REP != 0) {
      rep = distributions::BetaQuantile(rep_shape_.first, rep_shape_.second,
                                        distributions::NormalCdf(deviate_rep_));
    }
  }
  year_events_.surv_max = surv;
  year_events_.rep_max = rep;
  local_strikes_.clear();
  for (const Catastrophe& catastrophe : events.CATASTROPHES) {
    if (events_random_.RANDOM() < catastrophe.probability) {
      if (catastrophe.area) {
        local_strikes_.push_back(&catastrophe);
      } else {
        surv *= catastrophe.survival;
        rep *= catastrophe.reproduction;
      }
      ++year_events_.catastrophes;
    }
  }
  year_survival_.M = surv;
  year_reproduction_.M = rep;
  // Translocations come before the year's supplements: animals added this year stay put.
  for (const Translocation& translocation : events.TRANSLOCATIONS) {
    if (!translocation.years.Contains(year)) continue;
    const int32_t moved = Cycle::TRANSLOCATE(translocation, population_, events_random_);
    year_events_.translocated = AddChecked(year_events_.translocated, moved);
    year_events_.short_of = AddChecked(year_events_.short_of, translocation.animals - moved);
  }
  for (const Supplement& supplement : events.SUPPLEMENTS) {
    if (!supplement.years.Contains(year)) continue;
    Cycle::SUPPLEMENT(parameters_, population_, events_random_, supplement.animals,
                      supplement.column, supplement.row);
    year_events_.added = AddChecked(year_events_.added, supplement.animals);
  }
}

namespace {

// The value of a numeric parameter, and a value put in it (an integer's is whole already).
double ValueOf(const Parameters& parameters, size_t index) {
  const ParameterInfo& p = kParameters[index];
  return p.integer != nullptr ? parameters.*p.integer : parameters.*p.real;
}

void SetValue(Parameters& parameters, size_t index, double value) {
  const ParameterInfo& p = kParameters[index];
  if (p.integer != nullptr) {
    parameters.*p.integer = static_cast<int32_t>(value);
  } else {
    parameters.*p.real = value;
  }
}

}  // namespace

void Batch::DrawUncertain(Random& stream, std::vector<double>& values, int32_t run) {
  const std::vector<UncertainParameter>& uncertain = parameters_.EVENTS.UNCERTAIN;
  for (size_t i = 0; i < uncertain.size(); ++i) {
    // One draw per parameter and run, whatever its spread: the values of a parameter do not
    // depend on the spreads of the others.
    const double u = stream.RANDOM();
    values[i] = marlune::DrawUncertain(uncertain[i], uncertain_centres_[i], u);
    SetValue(parameters_, uncertain[i].parameter, values[i]);
  }
  const EventOptions& events = parameters_.EVENTS;
  if (events.EV_SURV == 0 && events.EV_REP == 0) return;
  // The environmental variation spreads around the maxima of the run.
  const auto surv = distributions::BetaShape(parameters_.SURV_PROB, events.EV_SURV);
  const auto rep = distributions::BetaShape(parameters_.REP_PROB, events.EV_REP);
  if ((events.EV_SURV != 0 && !surv) || (events.EV_REP != 0 && !rep)) {
    throw RunError("run " + std::to_string(run) + ", with the uncertain values drawn: " +
                   EventProblem(events, parameters_.SURV_PROB, parameters_.REP_PROB,
                                landscape_.MAPDIMX(), landscape_.MAPDIMY()));
  }
  if (surv) surv_shape_ = *surv;
  if (rep) rep_shape_ = *rep;
}

void Batch::CheckUncertainRuns(int32_t runs) {
  // The values of every run come from their own stream, so they are known before the first
  // run: a copy of the stream draws them as the runs will. A run that could not start with its
  // values (more animals than a run holds, a spread its maxima cannot have) stops the batch
  // here, not after the runs before it have been written.
  Random stream = uncertain_random_;
  std::vector<double> values(uncertain_centres_.size());
  const auto saved_surv = surv_shape_, saved_rep = rep_shape_;
  try {
    for (int32_t run = 1; run <= runs; ++run) {
      DrawUncertain(stream, values, run);
      try {
        CheckAnimals();
      } catch (RunError& e) {
        e.SetDescription("run " + std::to_string(run) +
                         ", with the uncertain values drawn: " + e.Describe());
        throw;
      }
    }
  } catch (...) {
    RestoreCentres();
    throw;
  }
  RestoreCentres();
  surv_shape_ = saved_surv;
  rep_shape_ = saved_rep;
}

void Batch::RestoreCentres() {
  const std::vector<UncertainParameter>& uncertain = parameters_.EVENTS.UNCERTAIN;
  for (size_t i = 0; i < uncertain.size() && i < uncertain_centres_.size(); ++i) {
    SetValue(parameters_, uncertain[i].parameter, uncertain_centres_[i]);
  }
}

void Batch::ChangeLandscape(int32_t year) {
  const std::vector<ScheduledMap>& schedule = parameters_.LANDSCAPE;
  if (next_change_ < schedule.size() && schedule[next_change_].year == year) {
    landscape_.SetCodes(schedule[next_change_].codes);
    map_changed_ = true;
    ++next_change_;
  }
}

void Batch::SizeTables() {
  // Resizing keeps the counts of the years both horizons share, as the tables of a fixed
  // horizon kept them from one batch to the next.
  const size_t size = static_cast<size_t>(parameters_.YEARS) + 1;
  POP_SIZE_.resize(size, 0);
  SUM_POP_SIZE_.resize(size, 0);
  N_SIM_NO_EXT_.resize(size, 0);
}

void Batch::POP_DYNAMICS() {
  CheckHorizon();
  SizeTables();
  const int32_t years = parameters_.YEARS;
  const bool scheduled = !parameters_.LANDSCAPE.empty();
  next_change_ = 0;
  const bool with_events = parameters_.EVENTS.Any();
  const std::optional<Harvest>& harvest = parameters_.EVENTS.HARVEST;
  local_strikes_.clear();
  // The year's rates: the parameters' own, their maxima drawn anew each year with events.
  year_reproduction_ = parameters_.Reproduction();
  year_survival_ = parameters_.Survival();
  for (int32_t year = 1; year <= years; ++year) {
    if (scheduled) ChangeLandscape(year);
    if (with_events) BeginEventYear(year, parameters_.SURV_PROB, parameters_.REP_PROB);
    const size_t before_births = population_.POPULATION.size();
    cycle_.REPRODUCTION(parameters_, year_reproduction_, landscape_, population_, random_);
    // A local catastrophe takes its share of the young born in its cells, then of the animals
    // that survived there.
    for (const Catastrophe* strike : local_strikes_) {
      Cycle::STRIKE(*strike->area, strike->reproduction, before_births, false, landscape_,
                    population_, events_random_);
    }
    cycle_.SURVIVAL(parameters_, year_survival_, landscape_, population_, random_);
    for (const Catastrophe* strike : local_strikes_) {
      Cycle::STRIKE(*strike->area, strike->survival, 0, true, landscape_, population_,
                    events_random_);
    }
    if (harvest && harvest->years.Contains(year)) {
      year_events_.harvested = Cycle::HARVEST(*harvest, landscape_, population_, events_random_);
    }
    if (steps_kill_) {
      year_events_.died_dispersing = cycle_.DISPERSAL(parameters_, step_deaths_, landscape_,
                                                      population_, random_, events_random_);
    } else {
      cycle_.DISPERSAL(parameters_, landscape_, population_, random_);
    }
    const int32_t count = population_.POPULATIONSIZE;
    if (MAX_POP_SIZE_ < count) MAX_POP_SIZE_ = count;
    POP_SIZE_[year] = count;
    SUM_POP_SIZE_[year] = AddChecked(SUM_POP_SIZE_[year], count);
    if (count > 0) N_SIM_NO_EXT_[year] = AddChecked(N_SIM_NO_EXT_[year], 1);
    const YearView view{landscape_,        population_, CURRENT_SIM_,
                        parameters_.N_SIM, year,        count,
                        MAX_POP_SIZE_,     years,       with_events ? &year_events_ : nullptr};
    for (BatchObserver* observer : observers_) observer->YearEnded(view);
  }
  if (population_.POPULATIONSIZE == 0) N_EXTINT_ = AddChecked(N_EXTINT_, 1);
}

void Batch::BATCH() {
  // A block that cannot be had, wherever in the batch, is "Out of memory" like the others; the
  // batch stays as the failing statement left it, ready for the next one.
  try {
    RunBatch();
  } catch (const std::bad_alloc&) {
    throw RunError(msg::kOutOfMemory);
  } catch (RunError& e) {
    // The map is not checked against the start cell: the first individual's first grid access
    // fails, with the output file begun. Said as it is, that would not tell the user what is
    // wrong.
    const int32_t columns = landscape_.MAPDIMX();
    const int32_t rows = landscape_.MAPDIMY();
    const int32_t column = parameters_.START_COLUMN;
    const int32_t row = parameters_.START_ROW;
    const bool start_off_map = column < 1 || row < 1 || column > columns || row > rows;
    if (start_off_map && parameters_.N_INI > 0 && !parameters_.START_GRID && !e.described() &&
        std::string(e.what()) == msg::kRangeCheck) {
      const std::string name = parameters_.MAPNAME.substr(0, 255);
      e.SetDescription((name.empty() ? std::string() : name + ": ") +
                       StartCellProblem(columns, rows, column, row));
    }
    throw;
  }
}

void Batch::RunBatch() {
  CheckHorizon();
  if (std::string problem = TargetProblem(parameters_); !problem.empty()) throw RunError(problem);
  CheckScheduleAndGrid();
  CheckAnimals();
  for (const UncertainParameter& uncertain : parameters_.EVENTS.UNCERTAIN) {
    const std::string problem =
        UncertainProblem(uncertain, ValueOf(parameters_, uncertain.parameter), true);
    if (!problem.empty()) throw RunError(problem);
  }
  uncertain_centres_.clear();
  uncertain_values_.clear();
  if (!parameters_.EVENTS.UNCERTAIN.empty()) {
    // As the event stream: afresh for every batch, from the seed in force at its start.
    uncertain_random_ = Random();
    uncertain_random_.RANDSEED = UncertainSeed(random_.RANDSEED);
    for (const UncertainParameter& uncertain : parameters_.EVENTS.UNCERTAIN) {
      uncertain_centres_.push_back(ValueOf(parameters_, uncertain.parameter));
    }
    uncertain_values_ = uncertain_centres_;
    // With a target width the runs that will be made are not known in advance: each is checked
    // as it starts.
    if (parameters_.TARGET_WIDTH == 0) CheckUncertainRuns(parameters_.N_SIM);
  }
  for (BatchObserver* observer : observers_) observer->BatchStarting(*this);
  map_changed_ = false;
  if (!parameters_.LANDSCAPE.empty()) first_map_ = landscape_.Codes();
  steps_kill_ = parameters_.EVENTS.StepsKill();
  if (steps_kill_) step_deaths_ = StepDeathsOf(parameters_.EVENTS);
  if (parameters_.EVENTS.Any()) {
    // The event stream starts afresh for every batch, from the seed in force at its start.
    events_random_ = Random();
    events_random_.set_refill_path(random_.refill_path());  // as the model's own stream
    events_random_.RANDSEED = EventSeed(random_.RANDSEED);
    const EventOptions& events = parameters_.EVENTS;
    if (events.EV_SURV != 0) {
      surv_shape_ = *distributions::BetaShape(parameters_.SURV_PROB, events.EV_SURV);
    }
    if (events.EV_REP != 0) {
      rep_shape_ = *distributions::BetaShape(parameters_.REP_PROB, events.EV_REP);
    }
  }
  for (BatchObserver* observer : observers_) observer->BatchStarted(*this);
  N_EXTINT_ = 0;
  SizeTables();
  std::fill(SUM_POP_SIZE_.begin(), SUM_POP_SIZE_.end(), 0);
  std::fill(N_SIM_NO_EXT_.begin(), N_SIM_NO_EXT_.end(), 0);
  // With a target width the runs go on from the same stream as more runs of N_SIM would, so
  // that the first N_SIM are those of a batch without one.
  const bool target = parameters_.TARGET_WIDTH != 0;
  const int32_t runs = target ? parameters_.MAX_SIM : parameters_.N_SIM;
  // However the runs end, the parameters are left with the values they were given.
  struct Centres {
    Batch& batch;
    ~Centres() { batch.RestoreCentres(); }
  } centres{*this};
  for (CURRENT_SIM_ = 1; CURRENT_SIM_ <= runs; ++CURRENT_SIM_) {
    MAX_POP_SIZE_ = 0;
    if (!uncertain_centres_.empty()) {
      DrawUncertain(uncertain_random_, uncertain_values_, CURRENT_SIM_);
    }
    if (map_changed_) {
      landscape_.SetCodes(first_map_);
      map_changed_ = false;
    }
    for (BatchObserver* observer : observers_) observer->RunStarted(CURRENT_SIM_);
    cycle_.STARTPOPULATION(parameters_, population_, random_);
    POP_DYNAMICS();
    const bool last =
        CURRENT_SIM_ == runs || (target && TargetReached(parameters_, N_EXTINT_, CURRENT_SIM_));
    const RunCounts counts{CURRENT_SIM_,  runs,      POP_SIZE_, SUM_POP_SIZE_,
                           N_SIM_NO_EXT_, N_EXTINT_, last};
    for (BatchObserver* observer : observers_) observer->RunEnded(counts);
    if (last) break;  // CURRENT_SIM stays the number of the last run
  }
  RestoreCentres();
  for (BatchObserver* observer : observers_) observer->BatchEnded(*this);
}

std::string StartCellProblem(int32_t columns, int32_t rows, int32_t column, int32_t row) {
  const std::string cell =
      "the start cell (column " + std::to_string(column) + ", row " + std::to_string(row) + ")";
  const std::string map =
      std::to_string(columns) + " columns and " + std::to_string(rows) + " rows";
  if (column < 1 || row < 1) return cell + " is not on the map of " + map + "; both count from 1";
  return "the map has " + map + "; " + cell + " needs at least " + std::to_string(column) +
         " columns and " + std::to_string(row) + " rows";
}

}  // namespace marlune
