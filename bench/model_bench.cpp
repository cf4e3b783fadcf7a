// Throughput of the population model and of its generator.
//
// BM_Batch runs whole batches of one run on three landscapes and sets each beside the time the
// generator alone needs for the same draws: as many RANDOMPOISSON(AVG_STEPS) calls, and single
// draws up to the same total. Each iteration times the batch and the generator alone on both
// of the generator's paths, one after the other, on the thread's CPU clock; each counter is
// the least of the iterations (the least disturbed by other work on the machine). batch_ms and
// generator_ms are on the scalar path, batch_vector_ms and generator_vector_ms on the vector
// path where the processor has it; batch_to_generator sets the batch on the path a program
// takes by default beside the scalar generator alone, and vector_to_scalar_batch is
// batch_vector_ms / batch_ms. The scenarios:
//   typical       400 x 400 habitat, N_INI 5000, AVG_STEPS 40, the window's other defaults;
//   large_sparse  2000 x 2000 habitat, N_INI 100: few animals on a large map;
//   dense         100 x 100 habitat, N_INI 10000, ALPHAR 1e-6, ALPHAS 1e-4: a population that
//                 grows to a quarter of a million, with long walks through crowded cells;
//   typical_tables  typical with a habitat table and rates by age and sex, which take the
//                 passes' plain way.
// BM_ReadMap reads a 2000 x 2000 text map (Arg 0) and a header that asks for one column and
// 300 million rows of nothing (Arg 1), and reports the growth of the peak resident memory
// beside the grids' nominal size. BM_Year times one year of the cycle on populations ten
// times apart in size, BM_HabitatUseYear what recording where the animals stand adds to such a
// year. The generator benchmarks report outputs per second of each kind of
// draw, BM_Generator the raw outputs on the scalar path (Arg 0) and on the vector path
// (Arg 1). BM_DensityRate times one rate, with a fractional exponent (Arg 0) and an integral
// one (Arg 1). BM_EventYears times the draws of environmental variation and catastrophes per year.

#include <benchmark/benchmark.h>
#include <malloc.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <limits>
#include <memory>
#include <string>

#include "analysis/habitat_use.hpp"
#include "bench_support.hpp"
#include "common/world.hpp"
#include "model/batch.hpp"
#include "model/output_file.hpp"
#include "model/random.hpp"

namespace {

constexpr uint32_t kSeed = 20240601;

// A private directory for the maps and the output file, removed at exit. Each map is written
// when first asked for.
class Scratch {
 public:
  Scratch() {
    dir_ = std::filesystem::temp_directory_path() /
           ("marlune_bench_" + std::to_string(static_cast<long>(getpid())));
    std::filesystem::create_directories(dir_);
  }
  ~Scratch() {
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
  }
  // A square map of habitat (code 2) with the given side.
  std::string MapPath(int32_t side) const {
    const std::string path = (dir_ / ("map" + std::to_string(side) + ".txt")).string();
    if (!std::filesystem::exists(path)) {
      std::ofstream map(path, std::ios::binary);
      map << side << ' ' << side << " columns and rows\n";
      const std::string row = [side] {
        std::string text = "2";
        for (int32_t x = 1; x < side; ++x) text += " 2";
        return text + '\n';
      }();
      for (int32_t y = 0; y < side; ++y) map << row;
    }
    return path;
  }
  // A file that holds only the given text.
  std::string TextPath(const std::string& name, const std::string& text) const {
    const std::string path = (dir_ / name).string();
    std::ofstream(path, std::ios::binary) << text;
    return path;
  }
  std::string OutputPath() const { return (dir_ / "output.txt").string(); }

 private:
  std::filesystem::path dir_;
};

const Scratch& Files() {
  static const Scratch scratch;
  return scratch;
}

double ThreadSeconds() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + 1e-9 * static_cast<double>(now.tv_nsec);
}

struct Scenario {
  int32_t side;
  int32_t n_ini;
  const char* alphar;  // nullptr: the default
  const char* alphas;
  bool tables;  // with a habitat table and rates by age and sex
};
constexpr Scenario kTypical{400, 5000, nullptr, nullptr, false};
constexpr Scenario kLargeSparse{2000, 100, nullptr, nullptr, false};
constexpr Scenario kDense{100, 10000, "0.000001", "0.0001", false};
constexpr Scenario kTypicalTables{400, 5000, nullptr, nullptr, true};

// The tables of the scenarios that have them: habitat a little worse than the model's, with a
// ceiling of 40 animals per cell, and rates that rise with age and fall again.
void AddTables(marlune::Parameters& parameters) {
  auto habitat = std::make_shared<marlune::HabitatTable>();
  habitat->codes[2] = marlune::HabitatQuality{0.95, 1, 0.9, 40};
  auto ages = std::make_shared<marlune::AgeRates>();
  for (int32_t age = 0; age <= 12; ++age) {
    const double rep = age < 4 ? 0.5 : 1;
    ages->rows.push_back({age, 'f', rep, age < 2 ? 0.9 : age > 8 ? 0.8 : 1});
    ages->rows.push_back({age, 'm', 1, age < 2 ? 0.85 : age > 8 ? 0.75 : 1});
  }
  ages->Index();
  parameters.HABITAT_TABLE = habitat;
  parameters.AGE_RATES = ages;
}

marlune::ParameterTexts BatchTexts(const Scenario& scenario) {
  marlune::ParameterTexts texts;  // the window's defaults for everything not set here
  texts.N_INI = std::to_string(scenario.n_ini);
  texts.AVG_STEPS = "40";
  texts.N_SIM = "1";
  if (scenario.alphar != nullptr) texts.ALPHAR = scenario.alphar;
  if (scenario.alphas != nullptr) texts.ALPHAS = scenario.alphas;
  texts.MAPNAME = Files().MapPath(scenario.side);
  return texts;
}

// The generator alone making a batch's draws: `poisson_calls` RANDOMPOISSON(mean) calls, then
// single draws, alternately RANDOM(9) and RANDOM() as a walk makes them, up to `draws` in all.
// Returns the thread's CPU seconds.
double TimeGeneratorAlone(uint64_t poisson_calls, uint64_t draws, int32_t mean,
                          marlune::Random::RefillPath path) {
  marlune::Random random;
  random.set_refill_path(path);
  random.RANDSEED = kSeed;
  const double start = ThreadSeconds();
  for (uint64_t i = 0; i < poisson_calls; ++i) {
    benchmark::DoNotOptimize(random.RANDOMPOISSON(mean));
  }
  while (random.draw_count() + 1 < draws) {
    benchmark::DoNotOptimize(random.RANDOM(9));
    benchmark::DoNotOptimize(random.RANDOM());
  }
  return ThreadSeconds() - start;
}

// One batch of one run per iteration on each path, always from the same seed and from cleared
// grids, so that every iteration makes the same draws. Reading the parameters and the map is
// not timed.
void BM_Batch(benchmark::State& state, Scenario scenario) {
  using Path = marlune::Random::RefillPath;
  marlune::Batch model;
  marlune::OutputFileWriter output(Files().OutputPath());
  model.Attach(output);
  marlune::ReadParameters(BatchTexts(scenario), model.parameters());
  model.landscape().READMAP(model.parameters().MAPNAME);
  if (scenario.tables) AddTables(model.parameters());

  uint64_t individual_years = 0;
  uint64_t draws = 0;
  uint64_t poisson_calls = 0;
  constexpr double kNone = std::numeric_limits<double>::infinity();
  double batch_least[2] = {kNone, kNone};  // scalar, vector
  double generator_least[2] = {kNone, kNone};
  const bool vector = marlune::Random::VectorRefillAvailable();
  for (auto _ : state) {
    for (const Path path : {Path::kScalar, Path::kVector}) {
      const auto index = static_cast<size_t>(path == Path::kVector);
      if (path == Path::kVector && !vector) continue;
      state.PauseTiming();
      marlune::LandscapeEditor::MALESMAP(model.landscape()).Clear();
      marlune::LandscapeEditor::ABUNDANCEMAP(model.landscape()).Clear();
      model.random().set_refill_path(path);
      model.SEED(kSeed);
      const uint64_t draws_before = model.random().draw_count();
      const uint64_t poisson_before = model.random().poisson_call_count();
      state.ResumeTiming();
      const double start = ThreadSeconds();
      model.BATCH();
      batch_least[index] = std::min(batch_least[index], ThreadSeconds() - start);
      state.PauseTiming();
      const uint64_t batch_draws = model.random().draw_count() - draws_before;
      const uint64_t batch_poisson_calls = model.random().poisson_call_count() - poisson_before;
      generator_least[index] = std::min(
          generator_least[index],
          TimeGeneratorAlone(batch_poisson_calls, batch_draws, model.parameters().AVG_STEPS, path));
      if (path == Path::kScalar) {
        draws += batch_draws;
        poisson_calls += batch_poisson_calls;
        for (int32_t year = 1; year <= marlune::MAX_YEARS; ++year) {
          individual_years += static_cast<uint64_t>(model.SUM_POP_SIZE()[year]);
        }
      }
      state.ResumeTiming();
    }
  }
  const double iterations = static_cast<double>(state.iterations());
  const double batch_default =
      batch_least[marlune::Random::DefaultRefillPath() == Path::kVector ? 1 : 0];
  state.counters["batch_ms"] = batch_least[0] * 1e3;
  state.counters["generator_ms"] = generator_least[0] * 1e3;
  if (vector) {
    state.counters["batch_vector_ms"] = batch_least[1] * 1e3;
    state.counters["generator_vector_ms"] = generator_least[1] * 1e3;
    state.counters["vector_to_scalar_batch"] = batch_least[1] / batch_least[0];
  }
  state.counters["batch_to_generator"] = batch_default / generator_least[0];
  state.counters["ns_per_individual_year"] =
      batch_default * 1e9 * iterations / static_cast<double>(individual_years);
  state.counters["individual_years_per_batch"] = static_cast<double>(individual_years) / iterations;
  state.counters["draws_per_batch"] = static_cast<double>(draws) / iterations;
  state.counters["poisson_calls_per_batch"] = static_cast<double>(poisson_calls) / iterations;
}
BENCHMARK_CAPTURE(BM_Batch, typical, kTypical)->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK_CAPTURE(BM_Batch, large_sparse, kLargeSparse)->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK_CAPTURE(BM_Batch, dense, kDense)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(BM_Batch, typical_tables, kTypicalTables)
    ->Unit(benchmark::kMillisecond)
    ->MinTime(2);

// What the events of a year cost beside its demography: a run of 10,000 years of an empty
// population (N_INI 0, so that the passes cost next to nothing) with environmental variation
// of both maxima (Arg 1) or with it and two kinds of catastrophe (Arg 2), against the same run
// without events (Arg 0). us_per_year is the least iteration's time per year.
void BM_EventYears(benchmark::State& state) {
  marlune::Batch model;
  marlune::ParameterTexts texts = BatchTexts({100, 0, nullptr, nullptr, false});
  marlune::ReadParameters(texts, model.parameters());
  model.landscape().READMAP(model.parameters().MAPNAME);
  model.parameters().YEARS = 10000;
  if (state.range(0) >= 1) {
    model.parameters().EVENTS.EV_SURV = 0.05;
    model.parameters().EVENTS.EV_REP = 0.1;
    model.parameters().EVENTS.EV_AUTOCORR = 0.3;
  }
  if (state.range(0) >= 2)
    model.parameters().EVENTS.CATASTROPHES = {{0.05, 0.5, 0.5}, {0.01, 0, 1}};
  double least = std::numeric_limits<double>::infinity();
  for (auto _ : state) {
    model.SEED(kSeed);
    const double start = ThreadSeconds();
    model.BATCH();
    least = std::min(least, ThreadSeconds() - start);
  }
  state.counters["us_per_year"] = least * 1e6 / 10000;
}
BENCHMARK(BM_EventYears)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

// The resident memory of this process: now (VmRSS) or at its peak (VmHWM), in bytes.
double ResidentBytes(const std::string& field) {
  std::ifstream status("/proc/self/status");
  std::string key;
  double kilobytes = 0;
  while (status >> key) {
    if (key == field + ":") {
      status >> kilobytes;
      return kilobytes * 1024;
    }
    status.ignore(std::numeric_limits<std::streamsize>::max(), '\n');
  }
  return 0;
}

// Reading a map into a fresh model, with the growth of the peak resident memory it caused.
void BM_ReadMap(benchmark::State& state) {
  const bool degenerate = state.range(0) == 1;
  const std::string path =
      degenerate ? Files().TextPath("degenerate.txt", "0 300000000\n") : Files().MapPath(2000);
  const double cells = degenerate ? 300000001.0 : 2001.0 * 2001.0;
  double peak_growth = 0;
  for (auto _ : state) {
    state.PauseTiming();
    // Free memory goes back to the system, so that the read's own growth shows; writing 5 to
    // clear_refs then resets the peak (VmHWM) to the present size (glibc and Linux).
    malloc_trim(0);
    std::ofstream("/proc/self/clear_refs") << "5";
    const double before = ResidentBytes("VmRSS");
    marlune::Landscape model;
    state.ResumeTiming();
    model.READMAP(path);
    state.PauseTiming();
    peak_growth = std::max(peak_growth, ResidentBytes("VmHWM") - before);
    state.ResumeTiming();
  }
  state.counters["grids_MB"] = cells * (1 + 1 + 4) / 1e6;
  state.counters["peak_rss_growth_MB"] = peak_growth / 1e6;
}
BENCHMARK(BM_ReadMap)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The typical map with `size` individuals spread over it at random, half of them settled.
marlune::World ScatteredWorld(int32_t size) {
  marlune::World world;
  world.READ_PARAMETERS(BatchTexts({kTypical.side, 0, nullptr, nullptr, false}));
  world.READMAP(world.MAPNAME);
  world.RANDSEED = kSeed;
  ScatterPopulation(world, size, kTypical.side, kTypical.side);
  return world;
}

// One year of the cycle on a population of the given size spread at random over the map, half
// of it settled: the time per individual must not grow with the population.
void BM_Year(benchmark::State& state) {
  const auto size = static_cast<int32_t>(state.range(0));
  const marlune::World start = ScatteredWorld(size);

  uint64_t individuals = 0;
  for (auto _ : state) {
    state.PauseTiming();
    marlune::World model = start;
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

// What the report's habitat use adds to each year of a batch, on the population of BM_Year: its
// time per individual is to be set against that of the year itself.
void BM_HabitatUseYear(benchmark::State& state) {
  const auto size = static_cast<int32_t>(state.range(0));
  const marlune::World model = ScatteredWorld(size);
  const marlune::YearView year{model.landscape, model, 1, 1, 1, model.POPULATIONSIZE, 0};
  marlune::HabitatUseRecorder recorder;
  recorder.YearEnded(year);  // the map is counted once per batch

  uint64_t individuals = 0;
  for (auto _ : state) {
    recorder.YearEnded(year);
    individuals += static_cast<uint64_t>(size);
  }
  benchmark::DoNotOptimize(recorder.use().animal_years);
  state.counters["time_per_individual"] = benchmark::Counter(
      static_cast<double>(individuals), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_HabitatUseYear)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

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

// Raw outputs on the scalar path (Arg 0) and the vector path (Arg 1), read through a cursor as
// a consumer of whole runs of outputs reads them: eight at a time while eight are at hand, one
// by one across the end of a block. 624 per iteration, every one folded into one value, so
// that what is timed is the making of the outputs rather than a call, a check or a chain of
// folds for each output. (Folded one by one, the outputs capped the ratio of the two paths at
// about 1.8.)
void BM_Generator(benchmark::State& state) {
  using Path = marlune::Random::RefillPath;
  const Path path = state.range(0) == 1 ? Path::kVector : Path::kScalar;
  if (path == Path::kVector && !marlune::Random::VectorRefillAvailable()) {
    state.SkipWithError("this processor has no vector path");
    return;
  }
  marlune::Random random;
  random.set_refill_path(path);
  random.RANDSEED = kSeed;
  random.GENRAND_MT19937();  // the seed takes effect
  const uint64_t draws_before = random.draw_count();
  marlune::Random::Cursor draws(random);
  for (auto _ : state) {
    // Four outputs folded at once, in the compiler's generic 16-byte vectors.
    using Four = uint32_t __attribute__((vector_size(16)));
    uint32_t one_by_one = 0;
    for (int i = 0; i < 624;) {
      // A new pair for each run, so that the draw across the block's end, a call, need not
      // keep them: kept over it, they would be folded in memory rather than in registers.
      Four low{}, high{};
      for (; i + 8 <= 624 && draws.Ready(8); i += 8) {
        low ^= Four{draws.Peek(0), draws.Peek(1), draws.Peek(2), draws.Peek(3)};
        high ^= Four{draws.Peek(4), draws.Peek(5), draws.Peek(6), draws.Peek(7)};
        draws.Skip(8);
      }
      low ^= high;
      one_by_one ^= (low[0] ^ low[1]) ^ (low[2] ^ low[3]);
      if (i < 624) {
        one_by_one ^= draws.Next();
        ++i;
      }
    }
    benchmark::DoNotOptimize(one_by_one);
  }
  draws.Release();
  state.counters["draws"] = benchmark::Counter(
      static_cast<double>(random.draw_count() - draws_before), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_Generator)->Arg(0)->Arg(1);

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
