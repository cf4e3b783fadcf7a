// The command line's start against a batch, each run as a process of its own from process start
// to its end (posix_spawn and wait), as a script that runs marlune-cli many times sees it:
// BM_Help prints the help, which is start-up and nothing else; BM_Batch10 runs a typical batch of
// 10 runs on the bundled map. The help's time over the batch's is the share of start-up in such
// a batch, reported by BM_Batch10 as start_share once both have run.
//
// MARLUNE_CLI names another marlune-cli to time (an older build, say); by default it is the one
// built beside this benchmark. Output goes to a scratch folder under TMPDIR.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;

std::string Program() {
  const char* chosen = std::getenv("MARLUNE_CLI");
  return chosen && *chosen ? chosen : MARLUNE_CLI_PATH;
}

// Runs the program with `args`, its standard output and error to /dev/null; the seconds from
// the spawn to the end of the wait. A program that fails ends the benchmark.
double RunOnce(const std::vector<std::string>& args) {
  const std::string program = Program();
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  const auto start = std::chrono::steady_clock::now();
  pid_t child = 0;
  const int spawned = posix_spawn(&child, program.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  int status = 0;
  if (spawned != 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status) ||
      WEXITSTATUS(status) != 0) {
    throw std::runtime_error(program + " failed");
  }
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The mean seconds of a process of each benchmark, kept so that the batch can report the share.
double help_seconds = 0;

void Time(benchmark::State& state, const std::vector<std::string>& args, double* mean) {
  double total = 0;
  try {
    for (auto _ : state) {
      const double seconds = RunOnce(args);
      state.SetIterationTime(seconds);
      total += seconds;
    }
  } catch (const std::exception& e) {
    state.SkipWithError(e.what());
    return;
  }
  if (mean != nullptr && state.iterations() > 0) *mean = total / state.iterations();
}

void BM_Help(benchmark::State& state) {
  Time(state, {"--help"}, &help_seconds);
}
BENCHMARK(BM_Help)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_Batch10(benchmark::State& state) {
  const fs::path folder = fs::temp_directory_path() / ("marlune-start-" + std::to_string(getpid()));
  fs::create_directories(folder);
  double batch_seconds = 0;
  Time(state,
       {"--seed", "1", "--n-sim", "10", "--map", MARLUNE_MAP, "--output",
        (folder / "output.txt").string()},
       &batch_seconds);
  fs::remove_all(folder);
  if (help_seconds > 0 && batch_seconds > 0) {
    state.counters["start_share"] = help_seconds / batch_seconds;
  }
}
BENCHMARK(BM_Batch10)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace
