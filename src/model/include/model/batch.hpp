#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "cycle.hpp"
#include "landscape.hpp"
#include "observer.hpp"
#include "parameters.hpp"
#include "population.hpp"
#include "random.hpp"

namespace marlune {

// A batch of replicate runs: the generator, the parameters, the landscape, the population and
// the yearly cycle, with the statistics over the runs. Each run starts a population on the
// parameters' start cell and lets it live their YEARS years; the observers attached hear of every
// run and year. The batch keeps no file itself: front ends attach what they want written.
//
// The state outlives a batch, so that a front end can show the landscape once it is over, and
// so that a generator seeded once runs on from one batch to the next.
class Batch {
 public:
  Batch() = default;
  Batch(const Batch&) = delete;
  Batch& operator=(const Batch&) = delete;

  // Stores a given seed in RANDSEED, or seeds from the clock; returns the seed in force.
  uint32_t SEED(std::optional<uint32_t> seed);

  // Observers are called in the order attached. They must outlive the batches they follow.
  void Attach(BatchObserver& observer) { observers_.push_back(&observer); }
  // Stops telling an observer attached before; nothing when it is not attached.
  void Detach(const BatchObserver& observer) { std::erase(observers_, &observer); }

  // Everything a press of "Run" does after seeding: the parameters, the map, the rate curves,
  // the batch. Parameter errors come before map errors, and both before rate curve errors.
  void RUN(const ParameterTexts& texts);
  // The same with a map read elsewhere (a front end's matrix), which replaces the map file:
  // texts.MAPNAME only names it in messages, and may be empty.
  void RUN(const ParameterTexts& texts, const HabitatCodes& map);
  // Evaluates the rate curves of the parameters in force for the observers; an evaluation that
  // fails stops the batch before it starts.
  void RATE_CURVES();
  // N_SIM replicate runs on the parameters and map in force; with a target width, more until
  // the extinction probability is known to it (TargetReached) or MAX_SIM runs are made.
  void BATCH();
  // One run of YEARS years on the population just created.
  void POP_DYNAMICS();

  Random& random() { return random_; }
  const Random& random() const { return random_; }
  Parameters& parameters() { return parameters_; }
  const Parameters& parameters() const { return parameters_; }
  Landscape& landscape() { return landscape_; }
  const Landscape& landscape() const { return landscape_; }
  Population& population() { return population_; }
  const Population& population() const { return population_; }
  Cycle& cycle() { return cycle_; }

  // Statistics, by year 1..YEARS of the last batch (MAX_YEARS before the first): the counts of the
  // current (or last) run, their sums over the runs so far and the runs not yet extinct by each
  // year.
  const YearTable& POP_SIZE() const { return POP_SIZE_; }
  const YearTable& SUM_POP_SIZE() const { return SUM_POP_SIZE_; }
  const YearTable& N_SIM_NO_EXT() const { return N_SIM_NO_EXT_; }
  int32_t MAX_POP_SIZE() const { return MAX_POP_SIZE_; }
  int32_t N_EXTINT() const { return N_EXTINT_; }
  int32_t CURRENT_SIM() const { return CURRENT_SIM_; }
  // The values the uncertain parameters (EVENTS.UNCERTAIN, in that order) have in the run in
  // progress, or had in the last run; empty for a batch without any. While a run is in
  // progress the parameters hold them; before the first run and after the last, the values the
  // parameters were given.
  const std::vector<double>& uncertain_values() const { return uncertain_values_; }

 private:
  // Tests set statistics no batch of a test's size reaches.
  friend class BatchEditor;
  void RunBatch();
  // A horizon outside 1..MAX_HORIZON is an error before anything is written.
  void CheckHorizon() const;
  // A landscape schedule or start grid that does not fit the map and horizon is an error
  // before anything is written.
  void CheckScheduleAndGrid() const;
  // A start population or a supplement that a run cannot hold, by the limit of animals or by
  // the memory free now, is an error before anything is written, as it would be in the run.
  void CheckAnimals() const;
  // The habitat codes in force from the start of that year of a run.
  void ChangeLandscape(int32_t year);
  // The events at the start of a year: the year's maximum probabilities, the catastrophes, the
  // animals moved and added. Sets the year's probabilities in the parameters; `surv` and `rep` are
  // the maxima the parameters were given.
  void BeginEventYear(int32_t year, double surv, double rep);
  // The uncertain parameters: the values of run `run` drawn from `stream` into `values` and
  // put in the parameters, every run's values checked before the first run, and the values
  // given put back.
  void DrawUncertain(Random& stream, std::vector<double>& values, int32_t run);
  void CheckUncertainRuns(int32_t runs);
  void RestoreCentres();
  // The year tables get the horizon's size.
  void SizeTables();

  Random random_;
  Parameters parameters_;
  Landscape landscape_;
  Population population_;
  Cycle cycle_;
  std::vector<BatchObserver*> observers_;
  RateCurveSet rate_curves_;
  // With a landscape schedule: the map read for the batch, which every run starts on, whether
  // the codes in force are other ones, and the next change of the run.
  HabitatCodes first_map_;
  bool map_changed_ = false;
  size_t next_change_ = 0;
  // With events: their stream (seeded from the batch's seed as EventSeed says), the beta shapes
  // of the two maxima, the correlated normal deviates of the last year, and the year's record.
  Random events_random_;
  std::pair<double, double> surv_shape_, rep_shape_;
  double deviate_surv_ = 0, deviate_rep_ = 0;
  YearEvents year_events_;
  std::vector<const Catastrophe*> local_strikes_;  // the local catastrophes that struck this year
  // With steps that may kill: the probability of death of a step into a cell of each code.
  bool steps_kill_ = false;
  StepDeaths step_deaths_{};
  // With uncertain parameters: their stream (seeded as UncertainSeed says), the values the
  // parameters were given, and those of the run.
  Random uncertain_random_;
  std::vector<double> uncertain_centres_, uncertain_values_;
  // The reproduction and survival rates of the year in progress: the parameters', with the
  // maxima the year's events drew.
  RateTriple year_reproduction_, year_survival_;

  YearTable POP_SIZE_ = YearTable(MAX_YEARS + 1, 0);
  YearTable SUM_POP_SIZE_ = YearTable(MAX_YEARS + 1, 0);
  YearTable N_SIM_NO_EXT_ = YearTable(MAX_YEARS + 1, 0);
  int32_t MAX_POP_SIZE_ = 0;
  int32_t N_EXTINT_ = 0;
  int32_t CURRENT_SIM_ = 0;
};

// What is wrong with a batch's target width and max-sim, as the messages say it ("the target
// width is 1.5; it is above 0 and at most 1"); empty when nothing is. The batch refuses them
// before anything is written.
std::string TargetProblem(const Parameters& parameters);

// Whether a batch with a target width has made enough runs: `runs` at least N_SIM, and the
// Wilson 95 % interval of `extinct` out of `runs` at most TARGET_WIDTH wide. False without a
// target.
bool TargetReached(const Parameters& parameters, int32_t extinct, int32_t runs);

// What is wrong with a start cell the map of that size does not contain, as the messages say
// it: "the map has 10 columns and 10 rows; the start cell (column 11, row 14) needs at least 11
// columns and 14 rows".
std::string StartCellProblem(int32_t columns, int32_t rows, int32_t column, int32_t row);

// What is wrong with a landscape schedule or a start grid for a map of that size and a run of
// that many years, as the messages say it; empty when nothing is. `map` names the map.
std::string ScheduleProblem(const std::vector<ScheduledMap>& schedule, int32_t years,
                            int32_t columns, int32_t rows, const std::string& map);
std::string StartGridProblem(const StartGrid& grid, int32_t columns, int32_t rows,
                             const std::string& map);

}  // namespace marlune
