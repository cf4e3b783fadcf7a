/*
 * Gathers what events did over a batch: yearly rows for a CSV file, totals, and how often runs
 * struck by a catastrophe died out compared with the others. The calls must come in the order
 * BatchStarted, then RunStarted, YearEnded for the years in turn and RunEnded for each run, since
 * each year is judged by the count the one before left behind.
 */
#include "analysis/event_records.hpp"

#include "analysis/atomic_file.hpp"
#include "analysis/report.hpp"
#include "model/batch.hpp"

namespace marlune {

void EventRecorder::BatchStarted(const Batch& batch) {
  const Parameters& parameters = batch.parameters();
  surv_max_ = parameters.SURV_PROB;
  rep_max_ = parameters.REP_PROB;
  // A start grid takes precedence over N_INI; one cell with animals is enough.
  if (parameters.START_GRID) {
    start_animals_ = false;
    for (const int32_t count : parameters.START_GRID->grid.counts) {
      if (count > 0) start_animals_ = true;
    }
  } else {
    start_animals_ = parameters.N_INI > 0;
  }
  years_.clear();
  totals_ = EventTotals{};
  struck_runs_ = struck_extinct_ = other_runs_ = other_extinct_ = 0;
  moves_ = !parameters.EVENTS.TRANSLOCATIONS.empty();
  if (csv_) csv_->Write(moves_ ? kEventsCsvMovesHeader : kEventsCsvHeader);
}

void EventRecorder::RunStarted(int32_t run) {
  (void)run;
  struck_ = false;
  had_animals_ = start_animals_;
}

void EventRecorder::YearEnded(const YearView& view) {
  EventYear year{view.run, view.year, {}};
  if (view.events) {
    year.events = *view.events;
  } else {
    // A batch without events has the parameters' maxima every year and no event.
    year.events.surv_max = surv_max_;
    year.events.rep_max = rep_max_;
  }
  const YearEvents& e = year.events;
  totals_.harvested += e.harvested;
  totals_.added += e.added;
  totals_.died_dispersing += e.died_dispersing;
  totals_.translocated += e.translocated;
  totals_.short_of += e.short_of;
  if (e.catastrophes > 0) {
    ++totals_.catastrophe_years;
    // A catastrophe marks the run as struck only if there were animals to hit. One in year 6 of a
    // run that died out in year 4 still counts as a catastrophe year, but must not make that
    // extinction look like its result.
    if (had_animals_ || e.added > 0) struck_ = true;
  }
  // Has to follow the test above, which needs last year's state.
  had_animals_ = view.count > 0;
  if (csv_) csv_->Write(EventsCsvRow(year, moves_));
  if (keep_) years_.push_back(year);
}

void EventRecorder::RunEnded(const RunCounts& counts) {
  const bool extinct = counts.POP_SIZE[static_cast<size_t>(counts.years())] == 0;
  if (struck_) {
    ++struck_runs_;
    struck_extinct_ += extinct ? 1 : 0;
  } else {
    ++other_runs_;
    other_extinct_ += extinct ? 1 : 0;
  }
}

EventTotals EventRecorder::totals() const {
  // Works on a copy, so it can be called repeatedly.
  EventTotals totals = totals_;
  totals.extinct_struck = WilsonProportion(struck_extinct_, struck_runs_);
  totals.extinct_never_struck = WilsonProportion(other_extinct_, other_runs_);
  return totals;
}

std::string EventsCsvRow(const EventYear& y, bool moves) {
  const YearEvents& e = y.events;
  std::string row = std::to_string(y.run) + ',' + std::to_string(y.year) + ',' +
                    CsvNumber(e.surv_max) + ',' + CsvNumber(e.rep_max) + ',' +
                    std::to_string(e.catastrophes) + ',' + std::to_string(e.harvested) + ',' +
                    std::to_string(e.added);
  // Must agree with the header chosen in BatchStarted: 7 columns, or 9 with moves.
  if (moves) row += ',' + std::to_string(e.translocated) + ',' + std::to_string(e.short_of);
  return row + '\n';
}

}  // namespace marlune
