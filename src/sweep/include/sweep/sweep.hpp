#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "analysis/sync_batch.hpp"
#include "sweep/scenario_table.hpp"
#include "sweep/sweep_folder.hpp"

namespace marlune {

// Which rows of a table one invocation runs: all of them, a range A:B (1-based, inclusive), or
// the share of one task of an array: rows r with (r - 1) mod count == index.
struct RowSelection {
  std::optional<std::pair<int, int>> range;
  std::optional<std::pair<int, int>> share;  // index, count

  bool Includes(int row) const;
};

// The outcome of one scenario of a sweep: run (done or failed), finished by an earlier run
// (skipped), not run because the sweep was stopped first, or left to the other process that
// holds its lock (elsewhere).
struct ScenarioOutcome {
  enum class State { kDone, kFailed, kSkipped, kNotRun, kElsewhere };
  State state = State::kDone;
  std::string error;  // the model's message for a failed scenario
};

// What one run of a sweep did with its selected rows.
struct SweepCounts {
  size_t selected = 0;   // rows the options selected
  size_t done = 0;       // run and done
  size_t failed = 0;     // run and failed
  size_t before = 0;     // finished by an earlier run, skipped
  size_t not_run = 0;    // not run: the sweep was stopped first
  size_t elsewhere = 0;  // not run: another process holds its lock and runs it
};

// The counts of what a run of a sweep did with each of its rows.
SweepCounts CountOutcomes(const std::vector<ScenarioOutcome>& outcomes);

// A sweep over the scenarios of one table, written to one folder:
//   DIR/.<scenario>.lock        held by the process running the scenario (see ScenarioLock)
//   DIR/<scenario>/output.txt   the batch's output file, as marlune-cli writes it
//   DIR/<scenario>/report.json  the batch report
//   DIR/<scenario>/scenario.json  the record of the row it came from, and its state
//   DIR/results.csv             one row per scenario, rebuilt from the folders once every row of
//                               the table has its results, and only then
//   DIR/.sweep.json             the record of the table, for "merge" and "status"
// A scenario is run in DIR/.<scenario>.partial and renamed into place when complete, so a
// folder under its final name is always whole. Running the same sweep again skips scenarios
// whose record matches, reruns unfinished and failed ones, and refuses a folder that holds
// anything of another table. Each scenario runs on its own model object, exactly as a fresh
// marlune-cli process with that row's seed, parameters and options (start cell, start grid,
// horizon, landscape schedule, events) would; the files a row's options name are read when it runs.
//
// A scenario's folder is whole under its final name, for other processes and after a kill, as
// soon as it is renamed there; the disk confirms the folders in batches (see SyncBatch), at the
// latest a second after they are in place, and always before results.csv is written. A power
// loss can cost the scenarios of that last second: their folders are missing, or hold files that
// are missing or empty, which running the sweep again takes for unfinished and runs again.
class Sweep {
 public:
  // Reads the table, checks DIR against it and records the table in DIR; throws RunError.
  // Without a sweep seed, one left by an earlier run in DIR is taken, and otherwise one is
  // drawn from the clock.
  Sweep(const std::string& table, const std::string& dir, std::optional<uint64_t> sweep_seed,
        int32_t quasi);
  // Reads the table only, for a process that runs the scenarios another one hands out once
  // that one has checked DIR: checking it here as well would race with the processes already
  // renaming finished scenarios into place.
  struct Unchecked {};
  Sweep(const std::string& table, const std::string& dir, uint64_t sweep_seed, int32_t quasi,
        Unchecked);

  // Whether Run runs again the finished rows whose map has changed since they ran; without it
  // Run refuses them.
  void RedoChangedMaps(bool redo) { redo_changed_ = redo; }
  // Whether Run writes summary.csv beside results.csv (see FinishResults).
  void KeepSummary(bool summary) { summary_ = summary; }
  // How long a finished scenario's folder may wait for the disk to confirm it: a second unless
  // set; zero confirms each scenario before its thread goes on to the next.
  void SetConfirmInterval(std::chrono::milliseconds interval) { confirmed_.SetInterval(interval); }

  uint64_t sweep_seed() const { return sweep_seed_; }
  // Why the folder keeps no record of the table's design although TABLE.design.json is there
  // (see RecordDesign), for the front end to show.
  const std::optional<std::string>& design_warning() const { return design_warning_; }
  const std::vector<Scenario>& scenarios() const { return scenarios_; }

  // What a run of the selected rows does, decided once for every way of running a sweep (on
  // threads, or over MPI ranks): `work` lists the scenarios to run (indices into scenarios()),
  // `outcomes` has the finished ones as skipped and the others as not run, and `redo` marks
  // the finished ones to run again. Finished rows whose map has changed since are refused
  // (RunError naming them) unless RedoChangedMaps(true).
  struct Plan {
    std::vector<size_t> work;
    std::vector<ScenarioOutcome> outcomes;
    std::vector<bool> redo;
  };
  Plan PlanOf(const RowSelection& rows) const;
  uint32_t SeedOf(const Scenario& scenario) const;

  // Runs the selected scenarios on `threads` threads, each taking the next row as it finishes,
  // and writes results.csv when the folder then holds every row (FinishResults). A finished
  // row whose map's SHA-256 is no longer the one its record holds is run again when
  // RedoChangedMaps is set; otherwise Run throws RunError naming those rows. Stops taking
  // rows once `stop` is set. `progress` is called from the worker threads, one at a time,
  // after each scenario. Returns the outcome of each selected row, in row order, and what the
  // folder holds of the whole table.
  struct Progress {
    virtual ~Progress() = default;
    virtual void Started(size_t total) = 0;
    virtual void Finished(const Scenario& scenario, const ScenarioOutcome& outcome) = 0;
  };
  struct Result {
    std::vector<ScenarioOutcome> outcomes;
    StudyStatus study;
  };
  Result Run(const RowSelection& rows, int threads, Progress& progress,
             const std::atomic<bool>& stop);

  // Run on a thread of its own while the calling thread waits, calling `between` on the calling
  // thread about every tenth of a second and once more when the rows are done: a front end
  // whose interpreter may be entered from its own thread only shows progress and takes an
  // interrupt there. When `between` throws, `stop` is set, the scenarios in progress finish and
  // the exception leaves after them; an error of the sweep leaves likewise once it has ended.
  Result RunBeside(const RowSelection& rows, int threads, Progress& progress,
                   std::atomic<bool>& stop, const std::function<void()>& between);

  // One scenario, whatever its state in DIR, unless another process holds its lock; safe to
  // call from several threads at once for different scenarios. Its folder is confirmed on the
  // disk later (ConfirmScenarios).
  ScenarioOutcome RunScenario(const Scenario& scenario) const;
  // Returns once the disk has confirmed the folders of every scenario run so far, and the records
  // of the table written into DIR (.sweep.json); throws RunError when it cannot. Run does this
  // itself before writing results.csv; a process that runs scenarios with RunScenario does it
  // before another writes results.csv from them.
  void ConfirmScenarios() const { confirmed_.Flush(); }
  // Whether the scenario's folder holds its finished results: a record of this row that says
  // done, a report and an output file.
  bool IsFinished(const Scenario& scenario) const;

 private:
  nlohmann::ordered_json RecordOf(const Scenario& scenario) const;
  // Whether the map of a finished scenario differs from the one it ran on; `checksums` keeps
  // the SHA-256 of each map read so far.
  bool MapChanged(const Scenario& scenario, std::map<std::string, std::string>& checksums) const;
  // RunScenario once the scenario's lock is held.
  ScenarioOutcome RunLocked(const Scenario& scenario) const;
  // Makes DIR when it is not there, and says whether it did.
  bool CheckFolder();
  void RecordStudy() const;

  std::string dir_;
  std::string folder_;  // the table's, which the files its cells name are found from
  std::vector<Scenario> scenarios_;
  uint64_t sweep_seed_ = 0;
  int32_t quasi_ = 0;
  bool redo_changed_ = false;
  bool summary_ = false;
  std::optional<std::string> design_warning_;
  // The folders of the scenarios run here, on their way to the disk (mutable: RunScenario is
  // const and safe from several threads at once, and so is the batch).
  mutable SyncBatch confirmed_;
};

// The progress of a sweep that a waiting thread looks at (RunBeside): the rows it is to run,
// once known, and the rows finished. Sets `stop` once `stop_after` rows have finished, when that
// is above 0, so that a test can interrupt a sweep at a known point.
class SweepTally : public Sweep::Progress {
 public:
  SweepTally(std::atomic<bool>& stop, int stop_after) : stop_(stop), stop_after_(stop_after) {}
  void Started(size_t rows) override { total_.store(static_cast<int>(rows)); }
  void Finished(const Scenario&, const ScenarioOutcome&) override {
    if (finished_.fetch_add(1) + 1 == stop_after_) stop_.store(true);
  }
  // The rows to run; -1 until they are known.
  int total() const { return total_.load(); }
  int finished() const { return finished_.load(); }

 private:
  std::atomic<bool>& stop_;
  int stop_after_;
  std::atomic<int> total_{-1};
  std::atomic<int> finished_{0};
};

// Reads "A:B" (1 <= A <= B) as a range of rows; empty when the text is not one.
std::optional<std::pair<int, int>> ParseRowRange(const std::string& text);

}  // namespace marlune
