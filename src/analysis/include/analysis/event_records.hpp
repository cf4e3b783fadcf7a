#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "analysis/batch_summary.hpp"
#include "model/observer.hpp"

namespace marlune {

class AtomicFile;

// The events of one year of one run.
struct EventYear {
  int32_t run = 0;
  int32_t year = 0;
  YearEvents events;
};

// The events of a batch added up. A run counts as struck when a catastrophe hit it in a year
// that began with animals (year 1 with a start population, or a year after one that ended
// above 0, or a year in which animals were added): a catastrophe after the end of a run's
// population cannot have caused it. Extinct means a count of 0 in the last year, as for the
// batch's extinction.
struct EventTotals {
  int64_t harvested = 0;
  int64_t added = 0;
  int64_t catastrophe_years = 0;  // years of runs in which at least one catastrophe struck
  int64_t died_dispersing = 0;    // walkers killed by a step
  int64_t translocated = 0;       // animals moved by translocations
  int64_t short_of = 0;           // animals translocations asked for and their sources lacked
  Proportion extinct_struck;      // of the runs struck, those extinct
  Proportion extinct_never_struck;
};

// Follows a batch's events year by year: adds them up, writes them as CSV rows to a file when
// given one, and keeps them when asked (a report lists them). A batch without events has the
// maxima its parameters give and nothing else in every year, so its rows are written alike.
class EventRecorder : public BatchObserver {
 public:
  // csv: the file that takes the header and the rows (nullptr: none); keep: whether years()
  // keeps every record.
  EventRecorder(AtomicFile* csv, bool keep) : csv_(csv), keep_(keep) {}

  void BatchStarted(const Batch& batch) override;
  void RunStarted(int32_t run) override;
  void YearEnded(const YearView& view) override;
  void RunEnded(const RunCounts& counts) override;

  const std::vector<EventYear>& years() const { return years_; }
  // The records kept, handed over; the recorder keeps none after.
  std::vector<EventYear> TakeYears() { return std::move(years_); }
  // The totals of the runs ended so far.
  EventTotals totals() const;

 private:
  AtomicFile* csv_;
  bool keep_;
  double surv_max_ = 0, rep_max_ = 0;  // the parameters' maxima, for a batch without events
  bool start_animals_ = false;         // whether a run begins with animals
  std::vector<EventYear> years_;
  EventTotals totals_;
  int32_t struck_runs_ = 0, struck_extinct_ = 0, other_runs_ = 0, other_extinct_ = 0;
  bool struck_ = false;      // the run in progress has been struck
  bool had_animals_ = true;  // the year before ended with animals (or the run's start has some)
  bool moves_ = false;       // the batch translocates: its rows say how many were moved
};

// The header line of the events CSV and one row: run,year,surv_max,rep_max,catastrophes,
// harvested,added, the maxima as the shortest text that reads back. A batch that translocates
// (`moves`) has two columns more: translocated and short, the animals moved and those the
// sources lacked.
inline constexpr const char* kEventsCsvHeader =
    "run,year,surv_max,rep_max,catastrophes,harvested,added\n";
inline constexpr const char* kEventsCsvMovesHeader =
    "run,year,surv_max,rep_max,catastrophes,harvested,added,translocated,short\n";
std::string EventsCsvRow(const EventYear& year, bool moves = false);

}  // namespace marlune
