// Throughput of a sweep: scenarios per second for a table of small scenarios (two runs each on
// the bundled map), on one thread and on two, with the scenarios' folders confirmed on the disk
// in batches (confirm_ms:1000, as a sweep does) and each before its thread goes on
// (confirm_ms:0), side by side in one run so that both see the same machine. Every iteration
// runs the whole table into an empty folder, so nothing is skipped; emptying the folder is not
// timed. The time is wall-clock time, as the work is spread over threads, and the CPU time that
// of the whole process: the difference is time spent waiting, mostly for the disk (the scratch
// folder is under TMPDIR; on a tmpfs that wait vanishes).
//
// BM_SweepMemory measures the peak memory (resident set) of a sweep of many tiny scenarios and
// of a merge of its folder, each in a process of its own, so that the peak is theirs alone. The
// cost of a row is the growth of the peak over a sweep of 100 rows, divided by the rows added:
// what a sweep or merge holds for each row of its table.

#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "sweep/sweep.hpp"
#include "sweep/sweep_command.hpp"

namespace {

// Enough scenarios that the sweep's own work (reading the table, the records, results.csv) and
// the last scenario running alone weigh little against the scenarios' share of the time.
constexpr int kScenarios = 64;
constexpr uint64_t kSweepSeed = 20240601;

// A private folder holding the table and the sweep's folder, removed when done.
class Scratch {
 public:
  Scratch() {
    dir_ = std::filesystem::temp_directory_path() /
           ("marlune_sweep_bench_" + std::to_string(static_cast<long>(getpid())));
    std::filesystem::create_directories(dir_);
    std::ofstream table(TablePath(), std::ios::binary);
    table << "scenario,n-ini,n-sim,map\n";
    for (int i = 0; i < kScenarios; ++i) {
      table << 's' << i << ',' << 20 + 2 * (i % 16) << ",2," << MARLUNE_MAP << '\n';
    }
  }
  ~Scratch() {
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
  }
  Scratch(const Scratch&) = delete;
  Scratch& operator=(const Scratch&) = delete;

  std::string TablePath() const { return (dir_ / "table.csv").string(); }
  std::string OutPath() const { return (dir_ / "out").string(); }

 private:
  std::filesystem::path dir_;
};

class NoProgress : public marlune::Sweep::Progress {
 public:
  void Started(size_t) override {}
  void Finished(const marlune::Scenario&, const marlune::ScenarioOutcome&) override {}
};

void BM_Sweep(benchmark::State& state) {
  const int threads = static_cast<int>(state.range(0));
  const int64_t confirm_ms = state.range(1);
  const Scratch scratch;
  NoProgress progress;
  const std::atomic<bool> stop{false};
  int64_t scenarios = 0;
  for (auto _ : state) {
    state.PauseTiming();
    std::filesystem::remove_all(scratch.OutPath());
    state.ResumeTiming();
    marlune::Sweep sweep(scratch.TablePath(), scratch.OutPath(), kSweepSeed, 0);
    sweep.SetConfirmInterval(std::chrono::milliseconds(confirm_ms));
    const auto outcomes = sweep.Run(marlune::RowSelection{}, threads, progress, stop).outcomes;
    for (const marlune::ScenarioOutcome& outcome : outcomes) {
      if (outcome.state != marlune::ScenarioOutcome::State::kDone) {
        state.SkipWithError(("a scenario did not run: " + outcome.error).c_str());
        return;
      }
    }
    scenarios += static_cast<int64_t>(outcomes.size());
  }
  state.SetItemsProcessed(scenarios);
}
BENCHMARK(BM_Sweep)
    ->ArgNames({"threads", "confirm_ms"})
    ->ArgsProduct({{1, 2}, {0, 1000}})
    ->UseRealTime()
    ->MeasureProcessCPUTime()
    ->Unit(benchmark::kMillisecond);

// The smallest map the start cell fits in, and a table of `rows` scenarios of one run of 5 animals
// each, in a folder of its own under /dev/shm where there is one (so that the disk's confirmation
// of each file does not make 100,000 scenarios a matter of hours), removed when done.
class ManyRows {
 public:
  explicit ManyRows(int rows) {
    std::error_code ec;
    const std::filesystem::path base = std::filesystem::is_directory("/dev/shm", ec)
                                           ? std::filesystem::path("/dev/shm")
                                           : std::filesystem::temp_directory_path();
    dir_ = base / ("marlune_sweep_memory_" + std::to_string(static_cast<long>(getpid())) + "_" +
                   std::to_string(rows));
    std::filesystem::remove_all(dir_, ec);
    std::filesystem::create_directories(dir_);
    std::ofstream map((dir_ / "map.txt").string(), std::ios::binary);
    map << "11 14 columns and rows\n";
    for (int row = 0; row < 14; ++row) map << "5 4 3 5 4 3 5 4 3 5 4\n";
    std::ofstream table(TablePath(), std::ios::binary);
    table << "scenario,n-ini,n-sim,map\n";
    for (int i = 1; i <= rows; ++i) table << "row" << i << ",5,1,map.txt\n";
  }
  ~ManyRows() {
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
  }
  ManyRows(const ManyRows&) = delete;
  ManyRows& operator=(const ManyRows&) = delete;

  std::string TablePath() const { return (dir_ / "table.csv").string(); }
  std::string OutPath() const { return (dir_ / "out").string(); }

 private:
  std::filesystem::path dir_;
};

// Runs `work` in a child process; returns its peak resident set in bytes, or -1 when it failed.
template <typename Work>
int64_t PeakOfChild(Work work) {
  const pid_t child = fork();
  if (child == 0) _exit(work() ? 0 : 1);
  int status = 0;
  struct rusage usage {};
  if (child < 0 || wait4(child, &status, 0, &usage) != child || !WIFEXITED(status) ||
      WEXITSTATUS(status) != 0) {
    return -1;
  }
  return static_cast<int64_t>(usage.ru_maxrss) * 1024;  // kilobytes on Linux
}

struct Peaks {
  int64_t sweep = -1;
  int64_t merge = -1;
};

Peaks MeasureRows(int rows) {
  const ManyRows scratch(rows);
  Peaks peaks;
  peaks.sweep = PeakOfChild([&] {
    NoProgress progress;
    const std::atomic<bool> stop{false};
    marlune::Sweep sweep(scratch.TablePath(), scratch.OutPath(), kSweepSeed, 0);
    return sweep.Run(marlune::RowSelection{}, 1, progress, stop).study.Complete();
  });
  if (peaks.sweep < 0) return peaks;
  peaks.merge = PeakOfChild([&] {
    marlune::SweepOptions options;
    options.dirs = {scratch.OutPath()};
    std::ostringstream out, err;
    return marlune::RunMerge(options, out, err) == 0;
  });
  return peaks;
}

void BM_SweepMemory(benchmark::State& state) {
  const int rows = static_cast<int>(state.range(0));
  constexpr int kBaseRows = 100;
  Peaks base, peaks;
  for (auto _ : state) {
    base = MeasureRows(kBaseRows);
    peaks = MeasureRows(rows);
  }
  if (base.merge < 0 || peaks.merge < 0) {
    state.SkipWithError("the sweep or the merge failed");
    return;
  }
  constexpr double kMiB = 1024.0 * 1024.0;
  state.counters["sweep_peak_MiB"] = static_cast<double>(peaks.sweep) / kMiB;
  state.counters["merge_peak_MiB"] = static_cast<double>(peaks.merge) / kMiB;
  state.counters["sweep_bytes_per_row"] =
      static_cast<double>(peaks.sweep - base.sweep) / (rows - kBaseRows);
  state.counters["merge_bytes_per_row"] =
      static_cast<double>(peaks.merge - base.merge) / (rows - kBaseRows);
}
BENCHMARK(BM_SweepMemory)
    ->ArgName("rows")
    ->Arg(10000)
    ->Arg(100000)
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kSecond);

}  // namespace
