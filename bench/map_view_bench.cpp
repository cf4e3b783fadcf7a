// What the window's landscape costs beside the model, on a 2000 x 2000 map.
//
// BM_Year runs one year of the cycle (reproduction, survival, dispersal) on a population of the
// given size spread at random over the map, half of it settled. BM_MapPicture builds the
// landscape's picture of the same state as the window does the first time in a batch: the copy
// of the habitat, the count of every cell and the image with one pixel per cell.
// BM_MapPictureAnimals takes only the animals anew, as every later time in the batch while the
// codes stay. BM_MapPictureChangedCodes is the first time after the codes changed (a scheduled
// year of a batch whose landscape changes, or the next run going back to the batch's map): the
// habitat is copied, compared and painted anew.
// BM_MapViewRefresh is all the window does then when it processes its messages: the animals
// taken anew, the picture reduced to the view's size and drawn with its legend. The window
// draws at most once each time it processes its messages, not once a year.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <cstdint>

#include "bench_support.hpp"
#include "common/world.hpp"
#include "ui/map_picture.hpp"
#include "ui/map_view.hpp"

namespace {

constexpr uint32_t kSeed = 20240601;
constexpr int32_t kMapSide = 2000;
// The view's size in the window.
constexpr int kViewWidth = 472;
constexpr int kViewHeight = 320;

// Habitat of several codes in diagonal bands, a band of sink habitat down the middle and
// patches without habitat.
marlune::HabitatCodes LargeMap() {
  marlune::HabitatCodes map;
  map.columns = kMapSide;
  map.rows = kMapSide;
  map.codes.resize(static_cast<size_t>(kMapSide) * kMapSide);
  size_t i = 0;
  for (int32_t row = 1; row <= kMapSide; ++row) {
    for (int32_t column = 1; column <= kMapSide; ++column) {
      uint8_t code = static_cast<uint8_t>(2 + (column + row) % 4);
      if (column > 950 && column <= 1050) code = 1;
      if ((column / 150 + row / 150) % 7 == 0) code = 0;
      map.codes[i++] = code;
    }
  }
  return map;
}

// The model on the large map with `size` animals placed at random, the grids counting them.
marlune::World ModelWithPopulation(int32_t size) {
  marlune::World model;
  model.READ_PARAMETERS(marlune::ParameterTexts{});  // the window's defaults
  model.SetMap(LargeMap());
  model.RANDSEED = kSeed;
  ScatterPopulation(model, size, kMapSide, kMapSide);
  return model;
}

void SetCellCounter(benchmark::State& state) {
  state.counters["cells"] = benchmark::Counter(
      static_cast<double>(state.iterations()) * kMapSide * kMapSide, benchmark::Counter::kIsRate);
}

void BM_Year(benchmark::State& state) {
  const marlune::World start = ModelWithPopulation(static_cast<int32_t>(state.range(0)));
  for (auto _ : state) {
    state.PauseTiming();
    marlune::World model = start;
    state.ResumeTiming();
    model.REPRODUCTION();
    model.SURVIVAL();
    model.DISPERSAL();
    benchmark::DoNotOptimize(model.POPULATIONSIZE);
  }
}
BENCHMARK(BM_Year)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_MapPicture(benchmark::State& state) {
  const marlune::World model = ModelWithPopulation(static_cast<int32_t>(state.range(0)));
  marlune::MapPicture picture;
  for (auto _ : state) {
    picture.Build(model.landscape, model);
    benchmark::DoNotOptimize(picture.image().constBits());
  }
  SetCellCounter(state);
}
BENCHMARK(BM_MapPicture)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_MapPictureAnimals(benchmark::State& state) {
  const marlune::World model = ModelWithPopulation(static_cast<int32_t>(state.range(0)));
  marlune::MapPicture picture;
  picture.Build(model.landscape, model);
  for (auto _ : state) {
    picture.UpdateAnimals(model.landscape, model);
    benchmark::DoNotOptimize(picture.image().constBits());
  }
}
BENCHMARK(BM_MapPictureAnimals)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_MapPictureChangedCodes(benchmark::State& state) {
  marlune::World model = ModelWithPopulation(static_cast<int32_t>(state.range(0)));
  const marlune::HabitatCodes first = LargeMap();
  marlune::HabitatCodes cleared = first;
  for (size_t i = 0; i < cleared.codes.size(); i += 3) cleared.codes[i] = 0;
  marlune::MapPicture picture;
  picture.Build(model.landscape, model);
  bool flip = false;
  for (auto _ : state) {
    state.PauseTiming();
    flip = !flip;
    model.landscape.SetCodes(flip ? cleared : first);
    state.ResumeTiming();
    picture.UpdateAnimals(model.landscape, model);
    benchmark::DoNotOptimize(picture.image().constBits());
  }
  SetCellCounter(state);
}
BENCHMARK(BM_MapPictureChangedCodes)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_MapViewRefresh(benchmark::State& state) {
  const marlune::World model = ModelWithPopulation(static_cast<int32_t>(state.range(0)));
  marlune::MapView view;
  view.resize(kViewWidth, kViewHeight);
  QImage screen(view.size(), QImage::Format_ARGB32_Premultiplied);
  view.Show(model.landscape, model);
  for (auto _ : state) {
    view.ShowAnimals(model.landscape, model);
    QPainter painter(&screen);
    view.Paint(painter, screen.rect());
  }
}
BENCHMARK(BM_MapViewRefresh)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  // The view is a widget: it needs an application, which needs no screen.
  if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
