// Throughput of a sweep: scenarios per second for a table of small scenarios (two runs each on
// the bundled map), on one thread and on two. Every iteration runs the whole table into an
// empty folder, so nothing is skipped; emptying the folder is not timed. The time is wall-clock
// time, as the work is spread over threads, and the CPU time that of the whole process: the
// difference is time spent waiting, mostly for the disk to confirm each scenario's files (the
// scratch folder is under TMPDIR; on a tmpfs that wait vanishes).

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <string>

#include "sweep/sweep.hpp"

namespace {

constexpr int kScenarios = 16;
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
      table << 's' << i << ',' << 20 + 2 * i << ",2," << MARLUNE_MAP << '\n';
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
  const Scratch scratch;
  NoProgress progress;
  const std::atomic<bool> stop{false};
  int64_t scenarios = 0;
  for (auto _ : state) {
    state.PauseTiming();
    std::filesystem::remove_all(scratch.OutPath());
    state.ResumeTiming();
    marlune::Sweep sweep(scratch.TablePath(), scratch.OutPath(), kSweepSeed, 0);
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
    ->ArgName("threads")
    ->Arg(1)
    ->Arg(2)
    ->UseRealTime()
    ->MeasureProcessCPUTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
