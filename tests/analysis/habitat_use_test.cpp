#include "analysis/habitat_use.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <numeric>
#include <string>
#include <vector>

#include "analysis/batch_summary.hpp"
#include "analysis/report.hpp"
#include "common/temp_dir.hpp"
#include "model/batch.hpp"
#include "model/output_file.hpp"

namespace marlune {
namespace {

// A year's end as a batch hands it to its observers.
YearView YearOf(const Landscape& landscape, const Population& population) {
  return {landscape, population, 1, 1, 1, 0, 0};
}

AGENT At(uint16_t x, uint16_t y) {
  AGENT a;
  a.COOR_X = x;
  a.COOR_Y = y;
  return a;
}

TEST(HabitatUse, CountsAnimalYearsAndCellsEverOccupied) {
  // Map of 3 columns and 2 rows, 0 1 2 / 1 5 1: five habitat cells, three of them sink.
  Landscape landscape;
  Population model;
  landscape.SetMap({3, 2, {0, 1, 2, 1, 5, 1}});
  HabitatUseRecorder recorder;

  // Year 1: one animal on a code-0 cell, two on the same sink cell, one on code 2, one on the
  // sink cell of row 2.
  model.POPULATION = {At(1, 1), At(2, 1), At(2, 1), At(3, 1), At(1, 2)};
  recorder.YearEnded(YearOf(landscape, model));
  HabitatUse use = recorder.use();
  EXPECT_EQ(use.habitat_cells, 5);
  EXPECT_EQ(use.sink_cells, 3);
  EXPECT_EQ(use.animal_years, 5);
  EXPECT_EQ(use.sink_animal_years, 3);
  EXPECT_EQ(use.habitat_cells_occupied, 3);
  EXPECT_EQ(use.sink_cells_occupied, 2);

  // Year 2: a cell counted before does not count again; a new sink cell does.
  model.POPULATION = {At(2, 1), At(3, 2)};
  recorder.YearEnded(YearOf(landscape, model));
  use = recorder.use();
  EXPECT_EQ(use.animal_years, 7);
  EXPECT_EQ(use.sink_animal_years, 5);
  EXPECT_EQ(use.habitat_cells_occupied, 4);
  EXPECT_EQ(use.sink_cells_occupied, 3);
  EXPECT_EQ(use.SinkShare(), 5.0 / 7.0);
  // The map is counted once per batch.
  EXPECT_EQ(use.habitat_cells, 5);

  // An empty year adds nothing; a new batch starts from nothing and counts its map again.
  model.POPULATION.clear();
  recorder.YearEnded(YearOf(landscape, model));
  EXPECT_EQ(recorder.use().animal_years, 7);
  recorder.Reset();
  EXPECT_TRUE(std::isnan(recorder.use().SinkShare()));
  landscape.SetMap({2, 1, {1, 0}});
  model.POPULATION = {At(2, 1)};
  recorder.YearEnded(YearOf(landscape, model));
  use = recorder.use();
  EXPECT_EQ(use.habitat_cells, 1);
  EXPECT_EQ(use.sink_cells, 1);
  EXPECT_EQ(use.animal_years, 1);
  EXPECT_EQ(use.sink_animal_years, 0);
  EXPECT_EQ(use.habitat_cells_occupied, 0);
  EXPECT_EQ(use.SinkShare(), 0.0);
}

// In a real batch the animal-years are the yearly counts of output.txt summed over the runs, and
// the report and the short report carry them.
TEST(HabitatUse, MatchesTheYearlyCountsOfABatch) {
  TempDir dir;
  std::string map = "15 15\n";
  for (int y = 0; y < 15; ++y) map += "2 2 2 2 2 2 2 1 1 1 2 2 2 2 2\n";
  WriteFile("map.txt", map);
  Batch model;
  ParameterTexts texts;
  texts.N_INI = "30";
  texts.N_SIM = "3";
  texts.SINK = "0.5";
  BatchRecorder display;
  OutputFileWriter output("output.txt");
  model.Attach(display);
  model.Attach(output);
  model.SEED(11);
  model.RUN(texts);

  const HabitatUse& use = display.habitat_use();
  int64_t counted = 0;
  for (const YearCounts& run : display.runs()) {
    counted = std::accumulate(run.begin(), run.end(), counted);
  }
  EXPECT_EQ(use.animal_years, counted);
  EXPECT_GT(use.sink_animal_years, 0);
  EXPECT_LT(use.sink_animal_years, use.animal_years);
  EXPECT_EQ(use.habitat_cells, 225);
  EXPECT_EQ(use.sink_cells, 45);
  EXPECT_GT(use.sink_cells_occupied, 0);
  EXPECT_LE(use.sink_cells_occupied, use.habitat_cells_occupied);

  BatchSummary summary = Summarize(display.runs(), 0);
  EXPECT_TRUE(ReportJson(summary, nullptr)["habitat_use"].is_null());
  EXPECT_EQ(HumanReport(summary).find("sink"), std::string::npos);

  summary.habitat = use;
  const nlohmann::ordered_json report = ReportJson(summary, nullptr)["habitat_use"];
  EXPECT_EQ(report["animal_years"], use.animal_years);
  EXPECT_EQ(report["sink_animal_years"], use.sink_animal_years);
  EXPECT_EQ(report["sink_share"], use.SinkShare());
  EXPECT_EQ(report["habitat_cells_occupied"], use.habitat_cells_occupied);
  EXPECT_EQ(report["sink_cells_occupied"], use.sink_cells_occupied);
  char lines[256];
  std::snprintf(
      lines, sizeof lines,
      "animal-years in sink habitat: %.1f%% (%lld of %lld)\n"
      "cells occupied: %lld of 225 habitat cells, %lld of 45 sink cells\n"
      "extinction probability: ",
      100.0 * static_cast<double>(use.sink_animal_years) / static_cast<double>(use.animal_years),
      static_cast<long long>(use.sink_animal_years), static_cast<long long>(use.animal_years),
      static_cast<long long>(use.habitat_cells_occupied),
      static_cast<long long>(use.sink_cells_occupied));
  EXPECT_NE(HumanReport(summary).find(lines), std::string::npos) << HumanReport(summary);
}

}  // namespace
}  // namespace marlune
