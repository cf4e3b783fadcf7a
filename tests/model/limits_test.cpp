#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "common/expect_error.hpp"
#include "common/temp_dir.hpp"
#include "model/batch.hpp"
#include "model/output_file.hpp"

namespace marlune {
namespace {

// A batch on a map of 20 x 20 cells of habitat, writing output.txt over a file an earlier
// batch left, under limits that name their options as the command line does.
class LimitsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string map = "20 20\n";
    for (int y = 0; y < 20; ++y) map += "2 2 2 2 2 2 2 2 2 2 2 2 2 2 2 2 2 2 2 2\n";
    WriteFile("map.txt", map);
    WriteFile("output.txt", "the earlier batch's\r\n");
    model.Attach(output);
    model.random().RANDSEED = 5;
    model.parameters().LIMITS.option_prefix = "--";
    texts.N_INI = "100";
  }

  TempDir dir;
  Batch model;
  OutputFileWriter output{"output.txt"};
  ParameterTexts texts;
};

// A map or a grid of more cells than the limit is refused from its size, before a cell is
// read: a header alone is enough. The raster reader does the same (gis tests).
TEST_F(LimitsTest, MapsAndGridsOfMoreCellsThanTheLimitAreRefusedFromTheirSize) {
  WriteFile("big.txt", "50000 50000\n");
  EXPECT_RUN_ERROR_DESCRIBED(
      model.landscape().READMAP("big.txt"),
      "big.txt: a map of 50000 columns and 50000 rows has more than 400000000 cells "
      "(max-cells raises it) (Out of memory)");
  EXPECT_RUN_ERROR_DESCRIBED(ReadCountGrid("big.txt", nullptr),
                             "big.txt: a grid of 50000 columns and 50000 rows has more than "
                             "400000000 cells (max-cells raises it) (Out of memory)");

  BatchLimits limits;
  limits.cells = 399;
  limits.option_prefix = "--";
  EXPECT_RUN_ERROR_DESCRIBED(model.landscape().READMAP("map.txt", limits),
                             "map.txt: a map of 20 columns and 20 rows has more than 399 cells "
                             "(--max-cells raises it) (Out of memory)");
  EXPECT_RUN_ERROR_DESCRIBED(ReadHabitatCodes("map.txt", nullptr, limits),
                             "map.txt: a map of 20 columns and 20 rows has more than 399 cells "
                             "(--max-cells raises it) (Out of memory)");
  limits.cells = 400;
  model.landscape().READMAP("map.txt", limits);
  EXPECT_EQ(model.landscape().MAPDIMX(), 20);

  // A map handed over in memory, named by the batch's map name when it has one.
  model.parameters().LIMITS.cells = 399;
  const HabitatCodes codes{20, 20, std::vector<uint8_t>(400, 2)};
  texts.MAPNAME.clear();
  EXPECT_RUN_ERROR_DESCRIBED(model.RUN(texts, codes),
                             "a map of 20 columns and 20 rows has more than 399 cells "
                             "(--max-cells raises it) (Out of memory)");
  EXPECT_EQ(ReadFile("output.txt"), "the earlier batch's\r\n");
}

// What a run could not hold, known before the batch, is refused before the output file is
// begun: the earlier file stays.
TEST_F(LimitsTest, WhatARunCannotHoldIsRefusedBeforeTheOutputFile) {
  struct Case {
    const char* what;
    std::function<void(Parameters&, ParameterTexts&)> set;
    const char* description;
  };
  const auto grid_of = [](int32_t animals) {
    CountGrid grid{20, 20, std::vector<int32_t>(400, 0)};
    grid.counts[5] = animals;
    return std::make_shared<const StartGrid>(StartGrid{"g.txt", grid});
  };
  const Case cases[] = {
      {"n-ini", [](Parameters&, ParameterTexts& t) { t.N_INI = "1000000000"; },
       "--n-ini: 1000000000 animals are more than the 100000000 a run holds (--max-animals "
       "raises it) (Out of memory)"},
      {"a lower limit", [](Parameters& p, ParameterTexts&) { p.LIMITS.animals = 99; },
       "--n-ini: 100 animals are more than the 99 a run holds (--max-animals raises it) (Out "
       "of memory)"},
      {"start grid", [&](Parameters& p, ParameterTexts&) { p.START_GRID = grid_of(100000001); },
       "g.txt: the start grid holds 100000001 animals, more than the 100000000 a run holds "
       "(--max-animals raises it) (Out of memory)"},
      {"supplement",
       [](Parameters& p, ParameterTexts&) {
         p.EVENTS.SUPPLEMENTS = {{5, 3, 3, {1, 100, 1}}, {1000000000, 11, 14, {50, 60, 1}}};
       },
       "--supplement: 1000000000 animals are more than the 100000000 a run holds "
       "(--max-animals raises it) (Out of memory)"},
      {"supplement of 2147483647",
       [](Parameters& p, ParameterTexts&) {
         p.EVENTS.SUPPLEMENTS = {{2147483647, 11, 14, {1, 1, 1}}};
       },
       "--supplement: 2147483647 animals are more than the 100000000 a run holds "
       "(--max-animals raises it) (Out of memory)"},
  };
  for (const Case& c : cases) {
    Parameters& parameters = model.parameters();
    ParameterTexts given = texts;
    parameters.LIMITS.animals = kDefaultMaxAnimals;
    parameters.START_GRID.reset();
    parameters.EVENTS = {};
    parameters.START_COLUMN = START_X;
    c.set(parameters, given);
    SCOPED_TRACE(c.what);
    EXPECT_RUN_ERROR_DESCRIBED(model.RUN(given), c.description);
    EXPECT_EQ(ReadFile("output.txt"), "the earlier batch's\r\n");
  }

  // Without runs no animal is made, and nothing is refused; nor is a supplement after the
  // last year.
  model.parameters().LIMITS.animals = 10;
  model.parameters().START_COLUMN = START_X;
  texts.N_SIM = "0";
  model.RUN(texts);
  EXPECT_EQ(ReadFile("output.txt"), "");
  model.parameters().LIMITS.animals = kDefaultMaxAnimals;
  model.parameters().YEARS = 30;
  model.parameters().EVENTS.SUPPLEMENTS = {{1000000000, 11, 14, {31, 40, 1}}};
  texts.N_SIM = "1";
  model.RUN(texts);
  EXPECT_EQ(model.CURRENT_SIM(), 1);
}

// A population that grows past the limit stops the run as it passes it, the same on every
// machine: the list holds the limit's animals exactly. A supplement past it stops the run in
// its year.
TEST_F(LimitsTest, APopulationGrowingPastTheLimitStopsTheRunThere) {
  texts.REP_PROB = texts.SURV_PROB = "1";
  texts.MAX_AGE = "1000";
  texts.ALPHAS = "0";
  texts.BETAR = texts.BETAS = texts.BETAD = "0";
  model.parameters().LIMITS.animals = 1000;
  EXPECT_RUN_ERROR_DESCRIBED(model.RUN(texts),
                             "the population grows past the 1000 animals a run holds "
                             "(--max-animals raises it) (Out of memory)");
  EXPECT_EQ(model.population().POPULATION.size(), 1000u);
  EXPECT_EQ(ReadFile("output.txt"), "");  // begun by the batch, as the model defines

  // No births and no deaths: 100 animals, and 60 more in year 3.
  texts.REP_PROB = "0";
  model.parameters().LIMITS.animals = 150;
  model.parameters().EVENTS.SUPPLEMENTS = {{60, 11, 14, {3, 3, 1}}};
  EXPECT_RUN_ERROR_DESCRIBED(model.RUN(texts),
                             "--supplement: 60 animals and the 100 of the run are more than the "
                             "150 a run holds (--max-animals raises it) (Out of memory)");
  model.parameters().LIMITS.animals = 160;
  model.RUN(texts);
  EXPECT_EQ(model.population().POPULATIONSIZE, 160);
}

}  // namespace
}  // namespace marlune
