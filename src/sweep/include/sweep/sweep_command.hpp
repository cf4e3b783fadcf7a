#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

#include "sweep/sweep.hpp"

namespace marlune {

// The options of the "sweep", "merge" and "status" commands, as the command line gives them
// (cli/command_options registers them with its parser).
struct SweepOptions {
  std::string table;
  std::string out;
  std::optional<int> threads;
  std::optional<uint64_t> seed;
  std::string rows;  // "A:B"
  bool array_task = false;
  bool redo_changed = false;  // run again the finished rows whose map has changed
  bool summary = false;       // sweep, merge: write summary.csv beside results.csv
  std::string quasi = "0";
  std::vector<std::string> dirs;  // merge, status: the folders of one sweep
  std::string merge_out;          // merge: the results file when there are several folders
};

// Scenarios done of total, the rate and the time left: a bar redrawn on a terminal, a line
// per scenario otherwise. A failed scenario always gets a line of its own.
class ProgressReport : public Sweep::Progress {
 public:
  ProgressReport(std::ostream& err, bool terminal);
  void Started(size_t total) override;
  void Finished(const Scenario& scenario, const ScenarioOutcome& outcome) override;

 private:
  std::ostream& err_;
  bool terminal_;
  size_t total_ = 0, done_ = 0;
  std::chrono::steady_clock::time_point start_;
};

// The rows (--rows) and the quasi-extinction threshold (--quasi) of a sweep's options. False,
// with the message on `err` after "<program>: ", when either text is not valid.
bool ReadRowsAndQuasi(const SweepOptions& options, const std::string& program, std::ostream& err,
                      RowSelection& rows, int32_t& quasi);

// The text of an error that stops a sweep, merge or status command: the model's description,
// a file system error named by its path, or the exception's own message.
std::string CommandErrorText(const std::exception& e);

// The rows of a Slurm array task: the task's index and the number of tasks, from
// SLURM_ARRAY_TASK_ID, _MIN, _MAX, _STEP or _COUNT. Throws RunError when they are not set.
std::pair<int, int> ArrayTaskShare(const char* (*get_env)(const char*));

// The closing line of a sweep into `dir`: what it did, and where the results are, or how many
// rows of the table still lack them and so keep results.csv from being written, e.g.
// "4 scenarios: 3 run, 1 failed, 0 finished before; results in out/results.csv".
// With `summary`, summary.csv is told beside results.csv.
std::string ClosingLine(const SweepCounts& counts, const StudyStatus& study, const std::string& dir,
                        bool summary = false);

// The lines of "status": a count per state, the rows of each state that has any, and the
// error of each failed row.
std::string StatusText(const StudyStatus& study, const std::vector<std::string>& dirs);

// Runs a sweep: progress on `err` (a bar on a terminal), a closing line on `out`. Exit status
// 0 when every selected scenario finished, 1 when some failed or the sweep could not run, 2
// for bad options, 130 when `stop` was set before all selected rows ran.
int RunSweep(const SweepOptions& options, std::ostream& out, std::ostream& err, bool terminal,
             const std::atomic<bool>& stop);
// Writes the results table of the sweep in the folders when every row of its table has its
// results, and with --summary summary.csv in the results table's folder. Exit status 0 when every
// row is done, 1 when some failed, are partial or missing (their rows listed on `out`) or the
// folders are not a sweep's, 2 for bad options.
int RunMerge(const SweepOptions& options, std::ostream& out, std::ostream& err);
// Tells how far the sweep in the folders is. Exit status as for RunMerge.
int RunStatus(const SweepOptions& options, std::ostream& out, std::ostream& err);

}  // namespace marlune
