// Throughput of the population model and of its generator.
//
// BM_Batch runs whole batches on a large all-habitat map and reports individual-years per
// second (the population counts that went through the yearly cycle, summed over the years),
// generator outputs per second and the time per individual-year. BM_Year times one year of the
// cycle on populations ten times apart in size. The generator benchmarks
// report outputs per second of each kind of draw, so that a batch can be compared with the
// time the generator alone needs for the batch's draws. BM_DensityRate times one rate, with a
// fractional exponent (Arg 0) and an integral one (Arg 1).

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "model/display.hpp"
#include "model/model.hpp"
#include "model/random.hpp"

namespace {

constexpr uint32_t kSeed = 20240601;
constexpr int32_t kMapSide = 400;

// A front end that shows nothing; it keeps only the stored upper bound, which the batch reads.
class NullDisplay : public marlune::Display {
 public:
  void ClearSeries(marlune::Series) override {}
  void AppendPoint(marlune::Series, double, double) override {}
  double UpperBound() const override { return upper_bound_; }
  void SetUpperBound(double value) override { upper_bound_ = value; }
  void SetMemoText(const std::string&) override {}
  void ProcessMessages() override {}

 private:
  double upper_bound_ = 0;
};

// A private directory holding the map and the output file, removed at exit.
class Scratch {
 public:
  Scratch() {
    dir_ = std::filesystem::temp_directory_path() /
           ("marlune_bench_" + std::to_string(static_cast<long>(getpid())));
    std::filesystem::create_directories(dir_);
    std::ofstream map(MapPath(), std::ios::binary);
    map << kMapSide << ' ' << kMapSide << " columns and rows\n";
    for (int32_t y = 0; y < kMapSide; ++y) {
      for (int32_t x = 0; x < kMapSide; ++x) map << (x == 0 ? "2" : " 2");
      map << '\n';
    }
  }
  ~Scratch() {
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
  }
  std::string MapPath() const { return (dir_ / "map.txt").string(); }
  std::string OutputPath() const { return (dir_ / "output.txt").string(); }

 private:
  std::filesystem::path dir_;
};

const Scratch& Files() {
  static const Scratch scratch;
  return scratch;
}

marlune::ParameterTexts BatchTexts(int32_t n_ini) {
  marlune::ParameterTexts texts;  // the window's defaults for everything not set here
  texts.N_INI = std::to_string(n_ini);
  texts.AVG_STEPS = std::to_string(40);
  texts.N_SIM = std::to_string(1);
  texts.MAPNAME = Files().MapPath();
  return texts;
}

// Draw counts of one batch, for the generator benchmark that replays them.
struct BatchDraws {
  uint64_t draws = 0;
  uint64_t poisson_calls = 0;
};

BatchDraws& DrawsOfBatch(int32_t n_ini) {
  static BatchDraws counts[2];
  return counts[n_ini == 500 ? 0 : 1];
}

// One batch of one run per iteration, always from the same seed and from cleared grids, so that
// every iteration makes the same draws. Reading the parameters and the map is not timed.
void BM_Batch(benchmark::State& state) {
  const int32_t n_ini = static_cast<int32_t>(state.range(0));
  marlune::Model model;
  model.FILE_NAME = Files().OutputPath();
  model.READ_PARAMETERS(BatchTexts(n_ini));
  model.READMAP(model.MAPNAME);
  NullDisplay display;

  uint64_t individual_years = 0;
  uint64_t draws = 0;
  uint64_t poisson_calls = 0;
  for (auto _ : state) {
    state.PauseTiming();
    model.MALESMAP.Clear();
    model.ABUNDANCEMAP.Clear();
    model.SEED(kSeed);
    const uint64_t draws_before = model.draw_count();
    const uint64_t poisson_before = model.poisson_call_count();
    state.ResumeTiming();
    model.BATCH(display);
    draws += model.draw_count() - draws_before;
    poisson_calls += model.poisson_call_count() - poisson_before;
    for (int32_t year = 1; year <= marlune::MAX_YEARS; ++year) {
      individual_years += static_cast<uint64_t>(model.SUM_POP_SIZE[year]);
    }
  }
  const double iterations = static_cast<double>(state.iterations());
  DrawsOfBatch(n_ini) = {draws / state.iterations(), poisson_calls / state.iterations()};
  state.counters["individual_years"] =
      benchmark::Counter(static_cast<double>(individual_years), benchmark::Counter::kIsRate);
  state.counters["draws"] =
      benchmark::Counter(static_cast<double>(draws), benchmark::Counter::kIsRate);
  state.counters["time_per_individual_year"] =
      benchmark::Counter(static_cast<double>(individual_years),
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  state.counters["individual_years_per_batch"] = static_cast<double>(individual_years) / iterations;
  state.counters["draws_per_batch"] = static_cast<double>(draws) / iterations;
  state.counters["poisson_calls_per_batch"] = static_cast<double>(poisson_calls) / iterations;
}
BENCHMARK(BM_Batch)->Arg(500)->Arg(5000)->Unit(benchmark::kMillisecond);

// One year of the cycle on a population of the given size spread at random over the map, half
// of it settled: the time per individual must not grow with the population.
void BM_Year(benchmark::State& state) {
  const auto size = static_cast<int32_t>(state.range(0));
  marlune::Model start;
  start.READ_PARAMETERS(BatchTexts(0));
  start.READMAP(start.MAPNAME);
  start.SEED(kSeed);
  for (int32_t i = 0; i < size; ++i) {
    marlune::AGENT a;
    a.SEX = start.RANDOM() < 0.5 ? 'f' : 'm';
    a.AGE = start.RANDOM(10);
    a.STATUS = static_cast<int8_t>(i % 2);
    a.COOR_X = static_cast<uint16_t>(1 + start.RANDOM(kMapSide));
    a.COOR_Y = static_cast<uint16_t>(1 + start.RANDOM(kMapSide));
    a.N_STEPS = start.RANDOMPOISSON(40);
    start.POPULATION.push_back(a);
    ++start.ABUNDANCEMAP.at(a.COOR_X, a.COOR_Y);
    if (a.SEX == 'm') start.MALESMAP.at(a.COOR_X, a.COOR_Y) = 1;
  }

  uint64_t individuals = 0;
  for (auto _ : state) {
    state.PauseTiming();
    marlune::Model model = start;
    state.ResumeTiming();
    model.REPRODUCTION();
    model.SURVIVAL();
    model.DISPERSAL();
    individuals += static_cast<uint64_t>(size);
  }
  state.counters["time_per_individual"] = benchmark::Counter(
      static_cast<double>(individuals), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_Year)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

// The generator alone making the draws of one batch (BM_Batch with the same argument must run
// first): as many RANDOMPOISSON(AVG_STEPS) calls, and single draws up to the same total.
void BM_GeneratorForBatch(benchmark::State& state) {
  const BatchDraws counts = DrawsOfBatch(static_cast<int32_t>(state.range(0)));
  if (counts.draws == 0) {
    state.SkipWithError("run BM_Batch first");
    return;
  }
  marlune::Random random;
  random.RANDSEED = kSeed;
  uint64_t draws = 0;
  for (auto _ : state) {
    const uint64_t start = random.draw_count();
    for (uint64_t i = 0; i < counts.poisson_calls; ++i) {
      benchmark::DoNotOptimize(random.RANDOMPOISSON(40));
    }
    while (random.draw_count() - start + 1 < counts.draws) {
      benchmark::DoNotOptimize(random.RANDOM(9));
      benchmark::DoNotOptimize(random.RANDOM());
    }
    draws += random.draw_count() - start;
  }
  state.counters["draws"] =
      benchmark::Counter(static_cast<double>(draws), benchmark::Counter::kIsRate);
  state.counters["draws_per_batch"] =
      static_cast<double>(draws) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_GeneratorForBatch)->Arg(500)->Arg(5000)->Unit(benchmark::kMillisecond);

// The generator alone, draws of each kind the batch makes.
template <typename Draw>
void RunGenerator(benchmark::State& state, Draw draw) {
  marlune::Random random;
  random.RANDSEED = kSeed;
  const uint64_t draws_before = random.draw_count();
  for (auto _ : state) benchmark::DoNotOptimize(draw(random));
  state.counters["draws"] = benchmark::Counter(
      static_cast<double>(random.draw_count() - draws_before), benchmark::Counter::kIsRate);
}

void BM_GenrandMt19937(benchmark::State& state) {
  RunGenerator(state, [](marlune::Random& r) { return r.GENRAND_MT19937(); });
}
BENCHMARK(BM_GenrandMt19937);

void BM_RandomInteger9(benchmark::State& state) {
  RunGenerator(state, [](marlune::Random& r) { return r.RANDOM(9); });
}
BENCHMARK(BM_RandomInteger9);

void BM_RandomReal(benchmark::State& state) {
  RunGenerator(state, [](marlune::Random& r) { return r.RANDOM(); });
}
BENCHMARK(BM_RandomReal);

void BM_RandomPoisson40(benchmark::State& state) {
  RunGenerator(state, [](marlune::Random& r) { return r.RANDOMPOISSON(40); });
}
BENCHMARK(BM_RandomPoisson40);

// One density-dependent rate with a fractional exponent (through exp and ln), as a rate table
// computes it the first time a count comes up, and with an integral one (square-and-multiply).
void BM_DensityRate(benchmark::State& state) {
  const marlune::RateTriple triple{0.95, 0.001, state.range(0) == 0 ? 1.5 : 3.0};
  int32_t n = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(marlune::DENSITY_RATE(triple, n, false, 0.75));
    n = n == 1000 ? 1 : n + 1;
  }
}
BENCHMARK(BM_DensityRate)->Arg(0)->Arg(1);

}  // namespace
