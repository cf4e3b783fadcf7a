/*
 * Turns parsed command-line options into the sweep, merge and status commands: checks them, calls
 * the sweep or survey code, and maps what comes back to text and an exit status. RunSweep settles
 * the row selection first, then builds a Sweep and runs it with a ProgressReport that writes to
 * the error stream while scenarios end. RunMerge and RunStatus run no scenarios; they survey
 * existing folders and share StatusText for the listing. Exceptions thrown inside the commands'
 * try blocks become one "error:" line through CommandErrorText and exit status 1.
 */
#include "sweep/sweep_command.hpp"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <new>
#include <ostream>

#include "analysis/message_text.hpp"
#include "model/error.hpp"
#include "model/numtext.hpp"
#include "model/platform.hpp"
#include "sweep/scenario_table.hpp"

namespace marlune {

namespace {

// An unset variable and one whose text is not an integer give the same nullopt, so callers handle
// both as absent. The lookup is passed in as a function, which lets a caller supply values without
// touching the real environment.
std::optional<int> EnvNumber(const char* (*get_env)(const char*), const char* name) {
  const char* text = get_env(name);
  if (!text || !IsIntegerText(text)) return std::nullopt;
  return TextToInteger(text);
}

}  // namespace

ProgressReport::ProgressReport(std::ostream& err, bool terminal) : err_(err), terminal_(terminal) {}

// Sweep::Run calls this once its plan is made and before its workers start, so the clock leaves
// out the planning and the total counts only scenarios still to be run.
void ProgressReport::Started(size_t total) {
  total_ = total;
  start_ = std::chrono::steady_clock::now();
}

// Has no lock of its own: Sweep::Run calls it with its mutex held, which keeps the count right and
// the lines of different threads apart.
void ProgressReport::Finished(const Scenario& scenario, const ScenarioOutcome& outcome) {
  ++done_;
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
  // The rate is an average since the start. With 10 of 40 scenarios ended after 5 s it is 2/s, and
  // the remaining 30 give about 15 s left. The two guards avoid dividing by zero when no time has
  // measurably passed.
  const double rate = seconds > 0 ? static_cast<double>(done_) / seconds : 0;
  const double left = rate > 0 ? static_cast<double>(total_ - done_) / rate : 0;
  char figures[96];
  std::snprintf(figures, sizeof figures, "%.3g/s, about %.0f s left", rate, left);
  // What the line tells besides the scenario's name: why it did not end done.
  std::string note;
  if (outcome.state == ScenarioOutcome::State::kFailed) note = " failed: " + outcome.error;
  if (outcome.state == ScenarioOutcome::State::kElsewhere) note = " " + outcome.error;
  // Rows found finished during planning never get here, so a skipped outcome means the scenario
  // was completed between the plan and the moment a worker took its lock.
  if (outcome.state == ScenarioOutcome::State::kSkipped) note = " finished by another process";
  if (terminal_) {
    constexpr size_t kWidth = 30;
    // Rounds down, so the bar is full only at the last scenario: 10 of 40 fills 7 of 30 places.
    // The total is not zero here, since a scenario can end only if it was counted in Started.
    const size_t filled = done_ * kWidth / total_;
    // Carriage return and erase-to-end-of-line remove the old bar first. The note ends with a line
    // break and so stays on screen, while the bar is drawn anew below it.
    if (!note.empty()) err_ << "\r\033[K" << scenario.name << note << '\n';
    err_ << "\r\033[K[" << std::string(filled, '#') << std::string(kWidth - filled, ' ') << "] "
         << done_ << " of " << total_ << " scenarios, " << figures << std::flush;
    if (done_ == total_) err_ << '\n';
    return;
  }
  err_ << "scenario " << done_ << " of " << total_ << " (" << scenario.name << note << "), "
       << figures << '\n';
}

// Takes the exception by reference, so its dynamic type survives and the casts can pick the more
// specific text; what() is the fallback.
std::string CommandErrorText(const std::exception& e) {
  if (dynamic_cast<const std::bad_alloc*>(&e)) return msg::kOutOfMemory;
  if (const auto* run_error = dynamic_cast<const RunError*>(&e)) return run_error->Describe();
  if (const auto* fs_error = dynamic_cast<const std::filesystem::filesystem_error*>(&e)) {
    return FileSystemErrorText(*fs_error);
  }
  return e.what();
}

std::pair<int, int> ArrayTaskShare(const char* (*get_env)(const char*)) {
  const auto id = EnvNumber(get_env, "SLURM_ARRAY_TASK_ID");
  const auto min = EnvNumber(get_env, "SLURM_ARRAY_TASK_MIN");
  const auto max = EnvNumber(get_env, "SLURM_ARRAY_TASK_MAX");
  const auto count = EnvNumber(get_env, "SLURM_ARRAY_TASK_COUNT");
  const int step = EnvNumber(get_env, "SLURM_ARRAY_TASK_STEP").value_or(1);
  if (!id || !min || (!max && !count) || step < 1) {
    throw RunError(
        "--array-task needs SLURM_ARRAY_TASK_ID, SLURM_ARRAY_TASK_MIN and "
        "SLURM_ARRAY_TASK_MAX or SLURM_ARRAY_TASK_COUNT (run it inside an sbatch --array job)");
  }
  // With MIN 1, MAX 10 and STEP 3 the tasks are 1, 4, 7 and 10, so tasks is 9 / 3 + 1 = 4. ID 7
  // gets index 2, and RowSelection::Includes then gives it rows 3, 7, 11 and so on. A COUNT, when
  // set, takes precedence over the value worked out from MAX.
  const int tasks = count ? *count : (*max - *min) / step + 1;
  const int index = (*id - *min) / step;
  // The remainder test rejects an ID between two steps, such as 8 in an array 1, 4, 7, 10, which
  // the division would otherwise round down to the index of task 7.
  if (tasks < 1 || *id < *min || (*id - *min) % step != 0 || index >= tasks) {
    throw RunError("SLURM_ARRAY_TASK_ID " + std::to_string(*id) + " is outside the array");
  }
  return {index, tasks};
}

// Without --rows the range stays unset, which RowSelection::Includes treats as no limit.
bool ReadRowsAndQuasi(const SweepOptions& o, const std::string& program, std::ostream& err,
                      RowSelection& rows, int32_t& quasi) {
  if (!o.rows.empty()) {
    rows.range = ParseRowRange(o.rows);
    if (!rows.range) {
      err << program << ": --rows: " << QuotedText(o.rows)
          << " is not a range A:B with 1 <= A <= B\n";
      return false;
    }
  }
  const std::optional<int32_t> threshold = ReadQuasi(o.quasi, program, err);
  if (!threshold) return false;
  quasi = *threshold;
  return true;
}

// The counts cover the rows selected for this run, but the study covers the whole table. An array
// task can therefore report all its own rows as run and still say that the results are not
// written.
std::string ClosingLine(const SweepCounts& c, const StudyStatus& study, const std::string& dir,
                        bool summary) {
  std::string line = std::to_string(c.selected) + " scenarios: " + std::to_string(c.done) +
                     " run, " + std::to_string(c.failed) + " failed, " + std::to_string(c.before) +
                     " finished before";
  if (c.not_run > 0) line += ", " + std::to_string(c.not_run) + " not run";
  if (c.elsewhere > 0) line += ", " + std::to_string(c.elsewhere) + " in progress elsewhere";
  if (study.Complete()) {
    line += "; results in " + (std::filesystem::path(dir) / kResultsFileName).string();
    if (summary) line += " and " + (std::filesystem::path(dir) / kSummaryFileName).string();
    return line;
  }
  const size_t unfinished = study.Count(RowState::kPartial) + study.Count(RowState::kMissing);
  return line + "; " + std::to_string(unfinished) + " of " + std::to_string(study.rows.size()) +
         " scenarios of the table are unfinished, so " +
         (summary ? "results.csv and summary.csv are" : "results.csv is") +
         " not written (marlune-cli status " + dir + " lists them)";
}

std::string StatusText(const StudyStatus& study, const std::vector<std::string>& dirs) {
  // Done has to stay first: its count follows the colon with a space, and the others are joined
  // with commas.
  constexpr std::pair<RowState, const char*> kStates[] = {{RowState::kDone, "done"},
                                                          {RowState::kFailed, "failed"},
                                                          {RowState::kPartial, "partial"},
                                                          {RowState::kMissing, "missing"}};
  std::string folders;
  for (const std::string& dir : dirs) folders += (folders.empty() ? "" : ", ") + dir;
  std::string text = std::to_string(study.rows.size()) + " scenarios in " + folders + ":";
  for (const auto& [state, name] : kStates) {
    text += std::string(state == RowState::kDone ? " " : ", ") +
            std::to_string(study.Count(state)) + ' ' + name;
  }
  text += '\n';
  // The rows of each state but done, as ranges that --rows takes.
  for (const auto& [state, name] : kStates) {
    if (state == RowState::kDone) continue;
    std::vector<int> rows;
    for (const RowStatus& r : study.rows) {
      if (r.state == state) rows.push_back(r.row);
    }
    if (!rows.empty()) text += std::string(name) + " rows: " + RowList(rows) + '\n';
  }
  for (const RowStatus& r : study.rows) {
    if (r.state == RowState::kFailed) {
      text += "row " + std::to_string(r.row) + " (" + r.scenario + "): " + r.error + '\n';
    }
  }
  return text;
}

int RunSweep(const SweepOptions& o, std::ostream& out, std::ostream& err, bool terminal,
             const std::atomic<bool>& stop) {
  RowSelection rows;
  int32_t quasi = 0;
  // Bad options end here with 2, before the Sweep constructor creates the folder or writes its
  // records.
  if (!ReadRowsAndQuasi(o, "marlune-cli", err, rows, quasi)) return 2;
  try {
    if (o.array_task)
      rows.share = ArrayTaskShare([](const char* n) -> const char* { return std::getenv(n); });
    Sweep sweep(o.table, o.out, o.seed, quasi);
    // Both settings must be made before Run: its plan refuses finished rows on a changed map
    // unless redoing is on, and its last step passes the summary setting on to the results.
    sweep.RedoChangedMaps(o.redo_changed);
    sweep.KeepSummary(o.summary);
    err << "seed: " << sweep.sweep_seed() << '\n';
    for (const std::string& warning : ScenarioWarnings(sweep.scenarios())) {
      err << "warning: " << o.table << ", " << warning << '\n';
    }
    if (sweep.design_warning()) err << "warning: " << *sweep.design_warning() << '\n';
    ProgressReport progress(err, terminal);
    const Sweep::Result result =
        sweep.Run(rows, o.threads.value_or(platform::AvailableCpus()), progress, stop);
    const SweepCounts counts = CountOutcomes(result.outcomes);
    // The bar of a stopped sweep never reached its end, and with it its line end.
    if (terminal && counts.not_run > 0 && counts.done + counts.failed > 0) err << '\n';
    out << ClosingLine(counts, result.study, o.out, o.summary) << '\n';
    // Checked before failures, so a stopped sweep returns 130 even if some of its scenarios
    // failed.
    if (counts.not_run > 0) {
      err << "interrupted: run the same command again to finish the sweep\n";
      return 130;
    }
    return counts.failed > 0 ? 1 : 0;
  } catch (const std::exception& e) {
    err << "error: " << CommandErrorText(e) << '\n';
  }
  return 1;
}

int RunMerge(const SweepOptions& o, std::ostream& out, std::ostream& err) {
  if (o.dirs.size() > 1 && o.merge_out.empty()) {
    err << "marlune-cli: merge: several folders need --out FILE for the results\n";
    return 2;
  }
  // Needs at least one folder in dirs when no output file is given.
  const std::string file = o.merge_out.empty()
                               ? (std::filesystem::path(o.dirs.front()) / kResultsFileName).string()
                               : o.merge_out;
  // The per-year table goes beside the results table, whatever that is named.
  const std::string summary =
      (std::filesystem::path(file).parent_path() / kSummaryFileName).string();
  try {
    const StudyStatus study = SurveySweep(o.dirs);
    if (!study.Complete()) {
      out << StatusText(study, o.dirs);
      err << "error: " << study.Count(RowState::kPartial) + study.Count(RowState::kMissing)
          << " of " << study.rows.size() << " scenarios are unfinished, so " << file
          << (o.summary ? " and " + summary + " are" : std::string(" is")) << " not written\n";
      return 1;
    }
    WriteResults(study, file, platform::AvailableCpus());
    if (o.summary) WriteSummary(study, summary);
    if (o.merge_out.empty()) RemoveStaleSensitivity(o.dirs.front());
    out << study.rows.size() << " scenarios in " << file
        << (o.summary ? " and " + summary : std::string()) << '\n';
    // Failed scenarios do not keep the results from being written; they only add the status
    // listing and make the exit status 1.
    if (study.Count(RowState::kFailed) == 0) return 0;
    out << StatusText(study, o.dirs);
  } catch (const std::exception& e) {
    err << "error: " << CommandErrorText(e) << '\n';
  }
  return 1;
}

int RunStatus(const SweepOptions& o, std::ostream& out, std::ostream& err) {
  try {
    const StudyStatus study = SurveySweep(o.dirs);
    out << StatusText(study, o.dirs);
    // Gives 0 only for a complete study without failures, so a script can test the exit status
    // instead of reading the text.
    return study.Complete() && study.Count(RowState::kFailed) == 0 ? 0 : 1;
  } catch (const std::exception& e) {
    err << "error: " << CommandErrorText(e) << '\n';
  }
  return 1;
}

}  // namespace marlune
