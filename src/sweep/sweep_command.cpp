#include "sweep/sweep_command.hpp"

#include <chrono>
#include <cstdlib>
#include <new>
#include <ostream>

#include "analysis/message_text.hpp"
#include "model/error.hpp"
#include "model/numtext.hpp"

namespace marlune {

namespace {

// More threads than this are surely a typing error.
constexpr uint64_t kMaxThreads = 4096;

std::string ThreadsRule() {
  return "the number of threads is a whole number from 1 to " + std::to_string(kMaxThreads);
}

std::optional<int> EnvNumber(const char* (*get_env)(const char*), const char* name) {
  const char* text = get_env(name);
  if (!text || !IsIntegerText(text)) return std::nullopt;
  return TextToInteger(text);
}

}  // namespace

ProgressReport::ProgressReport(std::ostream& err, bool terminal) : err_(err), terminal_(terminal) {}

void ProgressReport::Started(size_t total) {
  total_ = total;
  start_ = std::chrono::steady_clock::now();
}

void ProgressReport::Finished(const Scenario& scenario, const ScenarioOutcome& outcome) {
  ++done_;
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
  const double rate = seconds > 0 ? static_cast<double>(done_) / seconds : 0;
  const double left = rate > 0 ? static_cast<double>(total_ - done_) / rate : 0;
  char figures[96];
  std::snprintf(figures, sizeof figures, "%.3g/s, about %.0f s left", rate, left);
  const bool failed = outcome.state == ScenarioOutcome::State::kFailed;
  if (terminal_) {
    constexpr size_t kWidth = 30;
    const size_t filled = done_ * kWidth / total_;
    if (failed) err_ << "\r\033[K" << scenario.name << " failed: " << outcome.error << '\n';
    err_ << "\r\033[K[" << std::string(filled, '#') << std::string(kWidth - filled, ' ') << "] "
         << done_ << " of " << total_ << " scenarios, " << figures << std::flush;
    if (done_ == total_) err_ << '\n';
    return;
  }
  err_ << "scenario " << done_ << " of " << total_ << " (" << scenario.name
       << (failed ? " failed: " + outcome.error : std::string()) << "), " << figures << '\n';
}

CLI::Validator DecimalOption(uint64_t min, uint64_t max, const std::string& rule) {
  return CLI::Validator(
      [min, max, rule](std::string& text) -> std::string {
        const std::optional<uint64_t> value = ParseDecimal(text, max);
        if (!value || *value < min) return rule;
        text = std::to_string(*value);
        return std::string();
      },
      "", "");
}

CLI::Validator SeedOption(uint64_t max) {
  return DecimalOption(0, max, SeedRule(max));
}

std::pair<CLI::App*, CLI::App*> AddSweepCommands(CLI::App& parent, SweepOptions& o) {
  CLI::App* sweep = parent.add_subcommand(
      "sweep", "Runs every scenario of a table into one folder, on all the CPUs it may use.");
  sweep->add_option("TABLE", o.table, "scenario table (CSV)")->required();
  sweep->add_option("--out", o.out, "folder for the results")->required();
  sweep->add_option("--threads", o.threads, "threads; default: the CPUs this process may use")
      ->transform(DecimalOption(1, kMaxThreads, ThreadsRule()));
  sweep->add_option("--seed", o.seed, "seed from which rows without a seed of their own get one")
      ->transform(SeedOption(kMaxSweepSeed));
  sweep->add_option("--rows", o.rows, "run only rows A to B (1-based, inclusive): A:B");
  sweep->add_flag("--array-task", o.array_task,
                  "run this Slurm array task's share of the rows (every COUNT-th row)");
  sweep->add_option("--quasi", o.quasi, "quasi-extinction threshold (0: off)");

  CLI::App* merge =
      parent.add_subcommand("merge", "Rebuilds DIR/results.csv from the scenario folders in DIR.");
  merge->add_option("DIR", o.merge_dir, "folder of a sweep")->required();
  return {sweep, merge};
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
  const int tasks = count ? *count : (*max - *min) / step + 1;
  const int index = (*id - *min) / step;
  if (tasks < 1 || *id < *min || (*id - *min) % step != 0 || index >= tasks) {
    throw RunError("SLURM_ARRAY_TASK_ID " + std::to_string(*id) + " is outside the array");
  }
  return {index, tasks};
}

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
  if (!IsIntegerText(o.quasi) || TextToInteger(o.quasi) < 0) {
    err << program << ": --quasi: " << QuotedText(o.quasi)
        << " is not a count (a whole number, 0 or more)\n";
    return false;
  }
  quasi = TextToInteger(o.quasi);
  return true;
}

int RunSweep(const SweepOptions& o, std::ostream& out, std::ostream& err, bool terminal,
             const std::atomic<bool>& stop) {
  RowSelection rows;
  int32_t quasi = 0;
  if (!ReadRowsAndQuasi(o, "marlune-cli", err, rows, quasi)) return 2;
  try {
    if (o.array_task)
      rows.share = ArrayTaskShare([](const char* n) -> const char* { return std::getenv(n); });
    Sweep sweep(o.table, o.out, o.seed, quasi);
    err << "seed: " << sweep.sweep_seed() << '\n';
    ProgressReport progress(err, terminal);
    const std::vector<ScenarioOutcome> outcomes =
        sweep.Run(rows, o.threads.value_or(AvailableCpus()), progress, stop);
    size_t done = 0, failed = 0, skipped = 0;
    for (const ScenarioOutcome& outcome : outcomes) {
      switch (outcome.state) {
        case ScenarioOutcome::State::kDone:
          ++done;
          break;
        case ScenarioOutcome::State::kFailed:
          ++failed;
          break;
        case ScenarioOutcome::State::kSkipped:
          ++skipped;
          break;
      }
    }
    out << outcomes.size() << " scenarios: " << done << " run, " << failed << " failed, " << skipped
        << " finished before; results in "
        << (std::filesystem::path(o.out) / "results.csv").string() << '\n';
    if (stop.load()) {
      err << "interrupted: run the same command again to finish the sweep\n";
      return 130;
    }
    return failed > 0 ? 1 : 0;
  } catch (const RunError& e) {
    err << "error: " << e.what() << '\n';
  } catch (const std::filesystem::filesystem_error& e) {
    err << "error: " << FileSystemErrorText(e) << '\n';
  } catch (const std::bad_alloc&) {
    err << "error: " << msg::kOutOfMemory << '\n';
  } catch (const std::exception& e) {
    err << "error: " << e.what() << '\n';
  }
  return 1;
}

int RunMerge(const SweepOptions& o, std::ostream& out, std::ostream& err) {
  try {
    const size_t count = MergeResults(o.merge_dir);
    out << count << " scenarios in "
        << (std::filesystem::path(o.merge_dir) / "results.csv").string() << '\n';
    return 0;
  } catch (const RunError& e) {
    err << "error: " << e.what() << '\n';
  } catch (const std::filesystem::filesystem_error& e) {
    err << "error: " << FileSystemErrorText(e) << '\n';
  } catch (const std::exception& e) {
    err << "error: " << e.what() << '\n';
  }
  return 1;
}

}  // namespace marlune
