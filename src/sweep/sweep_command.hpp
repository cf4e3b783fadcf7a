#pragma once

#include <CLI/CLI.hpp>
#include <atomic>
#include <cstdint>
#include <iosfwd>
#include <optional>
#include <string>

#include "sweep/sweep.hpp"

namespace marlune {

// The options of the "sweep" and "merge" commands.
struct SweepOptions {
  std::string table;
  std::string out;
  std::optional<int> threads;
  std::optional<uint64_t> seed;
  std::string rows;  // "A:B"
  bool array_task = false;
  std::string quasi = "0";
  std::string merge_dir;
};

// Registers "sweep" and "merge" on `parent`; returns them in that order.
std::pair<CLI::App*, CLI::App*> AddSweepCommands(CLI::App& parent, SweepOptions& options);

// The rows of a Slurm array task: the task's index and the number of tasks, from
// SLURM_ARRAY_TASK_ID, _MIN, _MAX, _STEP or _COUNT. Throws RunError when they are not set.
std::pair<int, int> ArrayTaskShare(const char* (*get_env)(const char*));

// Runs a sweep: progress on `err` (a bar on a terminal), a closing line on `out`. Exit status
// 0 when every scenario finished, 1 when some failed or the sweep could not run, 2 for bad
// options, 130 when `stop` was set before all rows ran.
int RunSweep(const SweepOptions& options, std::ostream& out, std::ostream& err, bool terminal,
             const std::atomic<bool>& stop);
int RunMerge(const SweepOptions& options, std::ostream& out, std::ostream& err);

}  // namespace marlune
