// The estimators on responses of the sizes a study reaches: a Saltelli design's bootstrap
// (1000 resamples of N rows over k factors) and the rank correlations of a Latin hypercube.

#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <vector>

#include "sensitivity/estimators.hpp"

namespace marlune {
namespace {

std::vector<double> Draws(size_t n, std::mt19937_64& generator) {
  std::uniform_real_distribution<double> unit(0, 1);
  std::vector<double> values(n);
  for (double& v : values) v = unit(generator);
  return values;
}

// Sobol' indices and their intervals; range(0) is N, range(1) is k.
void BM_SobolBootstrap(benchmark::State& state) {
  const auto n = static_cast<size_t>(state.range(0));
  const auto k = static_cast<size_t>(state.range(1));
  std::mt19937_64 generator(1);
  const std::vector<double> a = Draws(n, generator), b = Draws(n, generator);
  std::vector<std::vector<double>> ab;
  for (size_t i = 0; i < k; ++i) ab.push_back(Draws(n, generator));
  for (auto _ : state) {
    benchmark::DoNotOptimize(SobolAnalysis(a, b, ab, 1000, 7));
  }
}
BENCHMARK(BM_SobolBootstrap)->Args({1000, 4})->Args({10000, 8})->Unit(benchmark::kMillisecond);

// Partial rank correlations; range(0) rows, range(1) factors.
void BM_PartialRankCorrelations(benchmark::State& state) {
  const auto n = static_cast<size_t>(state.range(0));
  const auto k = static_cast<size_t>(state.range(1));
  std::mt19937_64 generator(2);
  std::vector<std::vector<double>> columns;
  for (size_t i = 0; i < k; ++i) columns.push_back(Draws(n, generator));
  std::vector<double> y(n);
  for (size_t j = 0; j < n; ++j) y[j] = std::exp(columns[0][j]) + columns[1][j];
  for (auto _ : state) {
    benchmark::DoNotOptimize(PartialRankCorrelations(columns, y));
  }
}
BENCHMARK(BM_PartialRankCorrelations)
    ->Args({1000, 8})
    ->Args({100000, 8})
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace marlune
