#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <limits>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "common/expect_error.hpp"
#include "common/temp_dir.hpp"
#include "common/world.hpp"
#include "reference_cycle.hpp"

namespace marlune {
namespace {

// A model on a uniform map with the default parameters and a fixed seed.
class CycleTest : public ::testing::Test {
 protected:
  void UseMap(int columns, int rows, int code) {
    std::string text = std::to_string(columns) + " " + std::to_string(rows) + "\n";
    for (int y = 0; y < rows; ++y) {
      for (int x = 0; x < columns; ++x) text += std::to_string(code) + " ";
      text += "\n";
    }
    WriteFile("map.txt", text);
    model.READMAP("map.txt");
  }
  void SetUp() override {
    model.READ_PARAMETERS(ParameterTexts{});
    UseMap(20, 20, 2);
    model.RANDSEED = 1234;
  }
  static AGENT Agent(char sex, int age, int status, int x, int y, int steps = 0) {
    AGENT a;
    a.SEX = sex;
    a.AGE = age;
    a.STATUS = static_cast<int8_t>(status);
    a.COOR_X = static_cast<uint16_t>(x);
    a.COOR_Y = static_cast<uint16_t>(y);
    a.N_STEPS = steps;
    return a;
  }
  // Makes every chance event certain (probability 1 at any density).
  void CertainRates() {
    model.REP_PROB = model.SURV_PROB = model.SETT_PROB = 1;
    model.ALPHAR = model.ALPHAS = model.ALPHAD = 0;
  }

  TempDir dir;
  World model;
};

TEST_F(CycleTest, StartPopulationDrawsAgeSexAndStepsInOrder) {
  model.N_INI = 3;
  model.AVG_STEPS = 10;
  model.STARTPOPULATION();
  ASSERT_EQ(model.POPULATION.size(), 3u);

  Random replay;
  replay.RANDSEED = 1234;
  for (const AGENT& a : model.POPULATION) {
    EXPECT_EQ(a.AGE, replay.RANDOM(10));
    EXPECT_EQ(a.SEX, replay.RANDOM() < 0.5 ? 'f' : 'm');
    EXPECT_EQ(a.N_STEPS, replay.RANDOMPOISSON(10));
    EXPECT_EQ(a.STATUS, 0);
    EXPECT_EQ(a.COOR_X, 11);
    EXPECT_EQ(a.COOR_Y, 14);
  }
  EXPECT_EQ(model.draw_count(), replay.draw_count());
}

TEST_F(CycleTest, StartPopulationReplacesThePreviousOne) {
  model.N_INI = 100;
  model.STARTPOPULATION();
  for (const AGENT& a : model.POPULATION) {
    EXPECT_TRUE(a.AGE >= 0 && a.AGE <= 9);
    EXPECT_TRUE(a.SEX == 'f' || a.SEX == 'm');
  }
  model.N_INI = 1;
  model.AVG_STEPS = 0;
  const uint64_t before = model.draw_count();
  model.STARTPOPULATION();
  EXPECT_EQ(model.POPULATION.size(), 1u);
  EXPECT_EQ(model.POPULATION[0].N_STEPS, 0);
  EXPECT_EQ(model.draw_count() - before, 2u);  // age and sex only
  for (int n : {0, -5}) {
    model.N_INI = n;
    model.STARTPOPULATION();
    EXPECT_TRUE(model.POPULATION.empty());
  }
  EXPECT_EQ(model.draw_count() - before, 2u);
}

TEST_F(CycleTest, StartPopulationBeyondTheMachinesMemory) {
  model.N_INI = 2147483647;
  EXPECT_RUN_ERROR(model.STARTPOPULATION(), "Out of memory");
  EXPECT_EQ(model.draw_count(), 0u);
}

TEST_F(CycleTest, ReproductionEligibility) {
  CertainRates();
  model.AVG_STEPS = 0;
  model.MALESMAP().at(5, 5) = 1;
  struct Case {
    const char* name;
    AGENT candidate;
    bool gives_birth;
  };
  const Case cases[] = {
      {"settled female aged 3 with a male", Agent('f', 3, 1, 5, 5), true},
      {"settled female aged 9 with a male", Agent('f', 9, 1, 5, 5), true},
      {"aged 2", Agent('f', 2, 1, 5, 5), false},
      {"disperser", Agent('f', 5, 0, 5, 5), false},
      {"no male in her cell", Agent('f', 5, 1, 6, 5), false},
      {"male", Agent('m', 5, 1, 5, 5), false},
  };
  for (const Case& c : cases) {
    model.POPULATION = {c.candidate, Agent('m', 5, 1, 9, 9)};
    const uint64_t before = model.draw_count();
    model.REPRODUCTION();
    // A birth costs the birth draw and the young's sex draw; no draw without eligibility.
    EXPECT_EQ(model.draw_count() - before, c.gives_birth ? 2u : 0u) << c.name;
    ASSERT_EQ(model.POPULATION.size(), c.gives_birth ? 3u : 2u) << c.name;
    EXPECT_EQ(model.POPULATIONSIZE, 2) << c.name;
    if (c.gives_birth) {
      const AGENT& young = model.POPULATION[2];
      EXPECT_EQ(young.AGE, 0);
      EXPECT_EQ(young.STATUS, 0);
      EXPECT_EQ(young.COOR_X, 5);
      EXPECT_EQ(young.COOR_Y, 5);
    }
  }
}

TEST_F(CycleTest, ReproductionNeedsTwoIndividualsAndVisitsNoNewborn) {
  CertainRates();
  model.AVG_STEPS = 0;
  model.MALESMAP().at(5, 5) = 1;
  model.POPULATION = {Agent('f', 5, 1, 5, 5)};
  model.REPRODUCTION();
  EXPECT_EQ(model.POPULATION.size(), 1u);
  EXPECT_EQ(model.draw_count(), 0u);

  model.POPULATION = {Agent('f', 5, 1, 5, 5), Agent('f', 4, 1, 5, 5), Agent('m', 5, 1, 5, 5)};
  model.REPRODUCTION();
  EXPECT_EQ(model.POPULATION.size(), 5u);  // one young per female, none by the young
}

TEST_F(CycleTest, BirthNeedsADrawStrictlyBelowTheRate) {
  model.AVG_STEPS = 0;
  model.ALPHAR = 0;
  model.MALESMAP().at(5, 5) = 1;
  for (double rate : {0.0, -1.0}) {
    model.REP_PROB = rate;
    model.POPULATION = {Agent('f', 5, 1, 5, 5), Agent('m', 5, 1, 5, 5)};
    model.REPRODUCTION();
    EXPECT_EQ(model.POPULATION.size(), 2u) << rate;
  }
}

// Each event compares a draw with its rate as the cycle does: a birth and a settlement need
// RANDOM() < rate, and survival RANDOM() <= rate. Rates set at the draw's exact value and one
// step either side of it tell the comparisons apart.
TEST_F(CycleTest, DrawsMeetRatesAtTheirExactValue) {
  model.ALPHAR = model.ALPHAS = model.ALPHAD = 0;  // each rate is its maximum, exactly
  model.AVG_STEPS = 0;
  model.MAX_AGE = 10;
  Random replay;
  replay.RANDSEED = 1234;
  const double first = replay.RANDOM();
  replay.RANDOM();
  const double third = replay.RANDOM();
  struct Case {
    const char* name;
    std::function<bool(double rate)> event;  // sets the rate, makes the pass, tells the outcome
    double draw;
    bool below, at, above;  // the outcome for a rate one step below the draw, at it, above it
  };
  const Case cases[] = {
      {"birth",
       [&](double rate) {
         model.REP_PROB = rate;
         model.MALESMAP().at(5, 5) = 1;
         model.POPULATION = {Agent('f', 5, 1, 5, 5), Agent('m', 5, 1, 5, 5)};
         model.REPRODUCTION();
         return model.POPULATION.size() == 3;
       },
       first, false, false, true},
      {"survival",
       [&](double rate) {
         model.SURV_PROB = rate;
         model.POPULATION = {Agent('f', 1, 1, 5, 5)};
         model.SURVIVAL();
         return model.POPULATION.size() == 1;
       },
       first, false, true, true},
      {"settlement",
       [&](double rate) {
         UseMap(1, 1, 2);
         model.SETT_PROB = rate;
         model.POPULATION = {Agent('f', 1, 0, 1, 1, 1)};
         model.DISPERSAL();
         return model.POPULATION[0].STATUS == 1;
       },
       third, false, false, true},
  };
  for (const Case& c : cases) {
    const std::pair<double, bool> rates[] = {{std::nextafter(c.draw, 0.0), c.below},
                                             {c.draw, c.at},
                                             {std::nextafter(c.draw, 1.0), c.above}};
    for (const auto& [rate, expected] : rates) {
      model.RANDSEED = 1234;  // every pass draws from the start of the stream
      EXPECT_EQ(c.event(rate), expected) << c.name << " at rate " << rate;
    }
  }
}

TEST_F(CycleTest, RateIsEvaluatedForEveryIndividualBeforeTheTests) {
  // Nobody is eligible, yet the male in an empty cell makes the rate fail.
  model.BETAR = -1;
  model.ABUNDANCEMAP().at(5, 5) = 2;
  model.POPULATION = {Agent('m', 5, 1, 5, 5), Agent('m', 5, 1, 7, 7)};
  EXPECT_RUN_ERROR(model.REPRODUCTION(), "Division by zero");
}

TEST_F(CycleTest, SurvivalByAgeAndDrawKeepsOrder) {
  CertainRates();
  model.MAX_AGE = 10;
  model.POPULATION = {Agent('m', 11, 1, 2, 2), Agent('f', 11, 1, 2, 2), Agent('f', 5, 0, 3, 4),
                      Agent('m', 12, 1, 2, 2), Agent('m', 10, 1, 3, 4), Agent('f', 0, 0, 6, 6)};
  model.SURVIVAL();
  // Three over age die without a draw; the three others draw and survive a rate of 1.
  EXPECT_EQ(model.draw_count(), 3u);
  ASSERT_EQ(model.POPULATION.size(), 3u);
  EXPECT_EQ(model.POPULATIONSIZE, 3);
  EXPECT_EQ(model.POPULATION[0].AGE, 6);
  EXPECT_EQ(model.POPULATION[1].AGE, 11);
  EXPECT_EQ(model.POPULATION[2].AGE, 1);
}

TEST_F(CycleTest, SurvivalRecountsTheGrids) {
  CertainRates();
  model.MAX_AGE = 10;
  model.ABUNDANCEMAP().at(1, 1) = 9;  // stale values from an earlier year
  model.MALESMAP().at(1, 1) = 1;
  model.ABUNDANCEMAP().at(0, 0) = 3;
  model.POPULATION = {Agent('f', 1, 1, 3, 4), Agent('m', 1, 0, 3, 4), Agent('f', 1, 0, 6, 6),
                      Agent('m', 11, 1, 8, 8)};
  model.SURVIVAL();
  for (int x = 0; x <= 20; ++x) {
    for (int y = 0; y <= 20; ++y) {
      const int count = (x == 3 && y == 4) ? 2 : (x == 6 && y == 6) ? 1 : 0;
      EXPECT_EQ(model.ABUNDANCEMAP().at(x, y), count) << x << "," << y;
      EXPECT_EQ(model.MALESMAP().at(x, y), (x == 3 && y == 4) ? 1 : 0) << x << "," << y;
    }
  }
}

TEST_F(CycleTest, SurvivalNeedsADrawNotAboveTheRate) {
  model.ALPHAS = 0;
  model.MAX_AGE = 10;
  model.SURV_PROB = 0;  // only a draw of exactly 0 survives
  model.POPULATION.assign(50, Agent('f', 1, 1, 2, 2));
  model.SURVIVAL();
  EXPECT_TRUE(model.POPULATION.empty());
  EXPECT_EQ(model.POPULATIONSIZE, 0);
  EXPECT_EQ(model.ABUNDANCEMAP().at(2, 2), 0);
}

TEST_F(CycleTest, SurvivalJudgesEveryoneOnTheCountsOfThePassStart) {
  // The rate is 1 at a count of 0 and 0.5 at 1: all survive only if no one is counted early.
  model.MAX_AGE = 10;
  model.SURV_PROB = 1;
  model.ALPHAS = 1;
  model.BETAS = 1;
  model.POPULATION.assign(200, Agent('f', 1, 1, 2, 2));
  model.SURVIVAL();
  EXPECT_EQ(model.POPULATION.size(), 200u);
  EXPECT_EQ(model.ABUNDANCEMAP().at(2, 2), 200);
}

TEST_F(CycleTest, SurvivalErrorLeavesTheListAsDeletionInTurnWould) {
  CertainRates();
  model.MAX_AGE = 10;
  model.POPULATION = {Agent('f', 20, 1, 2, 2), Agent('f', 1, 1, 2, 2), Agent('f', 20, 1, 2, 2),
                      Agent('f', 2, 1, 30, 2), Agent('f', 3, 1, 2, 2)};
  EXPECT_RUN_ERROR(model.SURVIVAL(), "Range check error");
  ASSERT_EQ(model.POPULATION.size(), 3u);
  EXPECT_EQ(model.POPULATION[0].AGE, 1);
  EXPECT_EQ(model.POPULATION[1].COOR_X, 30);
  EXPECT_EQ(model.POPULATION[2].AGE, 3);
}

TEST_F(CycleTest, DispersalWalksWithTwoDrawsPerStep) {
  UseMap(20, 20, 0);  // nowhere to settle: every step is two integer draws
  model.POPULATION = {Agent('f', 1, 0, 10, 10, 7), Agent('m', 1, 1, 4, 4, 7),
                      Agent('m', 1, 0, 3, 3, 0)};
  model.DISPERSAL();
  EXPECT_EQ(model.draw_count(), 14u);

  static constexpr int DX[9] = {0, 0, 1, 1, 1, 0, -1, -1, -1};
  static constexpr int DY[9] = {0, 1, 1, 0, -1, -1, -1, 0, 1};
  Random replay;
  replay.RANDSEED = 1234;
  int x = 10, y = 10;
  for (int step = 0; step < 7; ++step) {
    x = std::clamp(x + DX[replay.RANDOM(9)], 1, 20);
    y = std::clamp(y + DY[replay.RANDOM(9)], 1, 20);
  }
  EXPECT_EQ(model.POPULATION[0].COOR_X, x);
  EXPECT_EQ(model.POPULATION[0].COOR_Y, y);
  EXPECT_EQ(model.POPULATION[0].STATUS, 0);
  EXPECT_EQ(model.POPULATION[1].COOR_X, 4);  // settled: stays
  EXPECT_EQ(model.POPULATION[2].COOR_X, 3);  // no steps: stays
}

TEST_F(CycleTest, DispersalClampsAtTheMapEdge) {
  UseMap(1, 1, 0);
  model.POPULATION = {Agent('f', 1, 0, 1, 1, 50)};
  model.DISPERSAL();
  EXPECT_EQ(model.POPULATION[0].COOR_X, 1);
  EXPECT_EQ(model.POPULATION[0].COOR_Y, 1);
  EXPECT_EQ(model.draw_count(), 100u);
}

TEST_F(CycleTest, SettlingEndsTheWalkAndCountsAtOnce) {
  CertainRates();
  model.POPULATION = {Agent('f', 1, 0, 10, 10, 5), Agent('m', 1, 0, 10, 10, 5)};
  model.DISPERSAL();
  EXPECT_EQ(model.draw_count(), 6u);  // one step each: column, row, settlement
  std::map<std::pair<int, int>, int> counts;
  for (const AGENT& a : model.POPULATION) {
    EXPECT_EQ(a.STATUS, 1);
    EXPECT_LE(std::abs(a.COOR_X - 10), 1);
    EXPECT_LE(std::abs(a.COOR_Y - 10), 1);
    ++counts[{a.COOR_X, a.COOR_Y}];
  }
  for (const auto& [cell, n] : counts) {
    EXPECT_EQ(model.ABUNDANCEMAP().at(cell.first, cell.second), n);
  }
}

TEST_F(CycleTest, LaterDispersersSeeEarlierSettlers) {
  // Settlement is certain only in an empty cell; on a 1x1 map the second disperser finds the
  // first one already counted there and, with a rate of 0 at a count of 1, cannot settle.
  UseMap(1, 1, 2);
  model.SETT_PROB = 1;
  model.ALPHAD = 1e300;
  model.BETAD = 1000;
  model.POPULATION = {Agent('f', 1, 0, 1, 1, 3), Agent('m', 1, 0, 1, 1, 3)};
  model.DISPERSAL();
  EXPECT_EQ(model.POPULATION[0].STATUS, 1);
  EXPECT_EQ(model.POPULATION[1].STATUS, 0);
  EXPECT_EQ(model.ABUNDANCEMAP().at(1, 1), 1);
  EXPECT_EQ(model.draw_count(), 3u + 9u);
}

TEST_F(CycleTest, SinkHabitatScalesTheSettlementRate) {
  UseMap(1, 1, 1);
  model.SETT_PROB = 1;
  model.ALPHAD = 0;
  model.SINK = 0;  // no settlement at all in sink habitat
  model.POPULATION = {Agent('f', 1, 0, 1, 1, 4)};
  model.DISPERSAL();
  EXPECT_EQ(model.POPULATION[0].STATUS, 0);
  EXPECT_EQ(model.draw_count(), 12u);
}

TEST_F(CycleTest, CoordinatesBeyond65535AreRangeErrors) {
  UseMap(65536, 1, 0);
  model.POPULATION = {Agent('f', 1, 0, 65535, 1, 1000)};
  EXPECT_RUN_ERROR(model.DISPERSAL(), "Range check error");
}

TEST_F(CycleTest, EmptyPopulationStillClearsTheGrids) {
  model.ABUNDANCEMAP().at(3, 3) = 5;
  model.MALESMAP().at(3, 3) = 1;
  model.POPULATION.clear();
  model.REPRODUCTION();
  model.SURVIVAL();
  model.DISPERSAL();
  EXPECT_EQ(model.POPULATIONSIZE, 0);
  EXPECT_EQ(model.ABUNDANCEMAP().at(3, 3), 0);
  EXPECT_EQ(model.MALESMAP().at(3, 3), 0);
  EXPECT_EQ(model.draw_count(), 0u);
}

TEST_F(CycleTest, GridsOfDifferentShapesAreNeverIndexedTogether) {
  // A map read that failed halfway can leave the derived grids in their old shape.
  model.POPULATION = {Agent('f', 1, 1, 15, 15), Agent('m', 1, 1, 15, 15)};
  model.MALESMAP().Resize(5, 5);
  EXPECT_RUN_ERROR(model.REPRODUCTION(), "Range check error");
  EXPECT_RUN_ERROR(model.SURVIVAL(), "Range check error");
  EXPECT_RUN_ERROR(model.DISPERSAL(), "Range check error");
}

TEST_F(CycleTest, MapSmallerThanTheStartCellFailsInTheFirstYear) {
  model.N_INI = 5;
  UseMap(10, 20, 2);
  model.STARTPOPULATION();
  EXPECT_RUN_ERROR(model.REPRODUCTION(), "Range check error");
  UseMap(11, 13, 2);
  model.STARTPOPULATION();
  EXPECT_RUN_ERROR(model.REPRODUCTION(), "Range check error");
  UseMap(11, 14, 2);
  model.STARTPOPULATION();
  model.REPRODUCTION();
  model.SURVIVAL();
  model.DISPERSAL();
}

// ---------------------------------------------------------------------------------------------
// The passes against the cycle as defined (reference_cycle.cpp), pass by pass, on populations
// and maps chosen to take every way through them: draws across blocks of the generator, rates
// met for the first time in the middle of a pass, sink and non-habitat cells, lists of counted
// cells that outgrow the map, failures in the middle of a pass, and seeds stored just before.

struct Scenario {
  const char* name;
  int columns;
  int rows;
  std::vector<int> codes;  // the map's codes are drawn from these
  int individuals;
  // Changes to the default parameters, the map and the population before the first pass.
  std::function<void(World&, std::mt19937&)> prepare;
  const char* first_error;  // the message of the first pass that fails, "" for none
  int years = 4;
};

std::string ErrorOf(const std::function<void()>& pass) {
  try {
    pass();
  } catch (const RunError& error) {
    return error.what();
  }
  return "";
}

// A map of the scenario's size and codes, and a population spread over it with the counts and
// males of a recount.
World LandscapeOf(const Scenario& s, std::mt19937& random) {
  std::string text = std::to_string(s.columns) + " " + std::to_string(s.rows) + "\n";
  for (int y = 0; y < s.rows; ++y) {
    for (int x = 0; x < s.columns; ++x)
      text += std::to_string(s.codes[random() % s.codes.size()]) + " ";
    text += "\n";
  }
  WriteFile("map.txt", text);
  World model;
  model.READ_PARAMETERS(ParameterTexts{});
  model.READMAP("map.txt");
  model.RANDSEED = 4321;
  for (int i = 0; i < s.individuals; ++i) {
    AGENT a;
    a.SEX = random() % 2 ? 'f' : 'm';
    a.AGE = static_cast<int32_t>(random() % 12);
    a.STATUS = static_cast<int8_t>(random() % 3 == 0 ? 0 : 1);
    a.COOR_X = static_cast<uint16_t>(1 + random() % s.columns);
    a.COOR_Y = static_cast<uint16_t>(1 + random() % s.rows);
    a.N_STEPS = static_cast<int32_t>(random() % 30);
    model.POPULATION.push_back(a);
    ++model.ABUNDANCEMAP().at(a.COOR_X, a.COOR_Y);
    if (a.SEX == 'm') model.MALESMAP().at(a.COOR_X, a.COOR_Y) = 1;
  }
  return model;
}

// After a pass fails, the next year goes on from the state the failure left, as a front end
// that catches the error and calls the passes again would.
TEST(PassesMatchTheCycleAsDefined, PassByPass) {
  const Scenario scenarios[] = {
      {"many individuals, several blocks of draws per pass", 40, 40, {2}, 3000, nullptr, ""},
      {"sink and non-habitat cells",
       30,
       25,
       {0, 1, 2, 2, 5},
       1500,
       [](World& m, std::mt19937&) { m.SINK = 0.3; },
       ""},
      {"a map too small for a list of counted cells", 11, 14, {2}, 600, nullptr, ""},
      {"long walks through crowded cells",
       20,
       20,
       {2, 2, 0},
       2500,
       [](World& m, std::mt19937&) {
         m.ALPHAD = 0.5;
         m.AVG_STEPS = 60;
       },
       ""},
      {"births with steps drawn far past a block",
       15,
       15,
       {2},
       400,
       [](World& m, std::mt19937&) {
         m.AVG_STEPS = 700;
         m.REP_PROB = 1;
       },
       "",
       2},
      {"a seed stored before the first pass",
       20,
       20,
       {2},
       800,
       [](World& m, std::mt19937&) { m.RANDSEED = 99; },
       ""},
      {"an individual off the map half-way",
       20,
       20,
       {2},
       900,
       [](World& m, std::mt19937&) { m.POPULATION[450].COOR_X = 21; },
       "Range check error"},
      {"a settlement rate that fails at the first empty cell",
       20,
       20,
       {2},
       700,
       [](World& m, std::mt19937&) { m.BETAD = -1; },
       "Division by zero"},
      {"a reproduction rate that fails half-way",
       20,
       20,
       {2},
       700,
       [](World& m, std::mt19937&) {
         m.BETAR = -0.5;
         m.ABUNDANCEMAP().Clear();
         for (const AGENT& a : m.POPULATION) m.ABUNDANCEMAP().at(a.COOR_X, a.COOR_Y) = 1;
         m.ABUNDANCEMAP().at(m.POPULATION[350].COOR_X, m.POPULATION[350].COOR_Y) = 0;
       },
       "Invalid argument"},
      {"a survival rate that fails half-way",
       20,
       20,
       {2},
       700,
       [](World& m, std::mt19937&) {
         m.BETAS = -0.5;
         m.ABUNDANCEMAP().Clear();
         for (const AGENT& a : m.POPULATION) m.ABUNDANCEMAP().at(a.COOR_X, a.COOR_Y) = 1;
         m.ABUNDANCEMAP().at(m.POPULATION[350].COOR_X, m.POPULATION[350].COOR_Y) = 0;
       },
       "Invalid argument"},
      {"ages at the largest integer",
       20,
       20,
       {2},
       300,
       [](World& m, std::mt19937&) {
         m.MAX_AGE = std::numeric_limits<int32_t>::max();
         m.POPULATION[150].AGE = std::numeric_limits<int32_t>::max();
       },
       "Arithmetic overflow"},
      {"stale counts written before the pass",
       20,
       20,
       {2},
       500,
       [](World& m, std::mt19937&) {
         m.ABUNDANCEMAP().at(3, 3) = 77;
         m.MALESMAP().at(19, 2) = 1;
       },
       ""},
      {"every rate certain, no one too old",
       25,
       25,
       {2},
       1200,
       [](World& m, std::mt19937&) {
         m.REP_PROB = m.SURV_PROB = m.SETT_PROB = 1;
         m.ALPHAR = m.ALPHAS = m.ALPHAD = 0;
         m.MAX_AGE = 1000;
       },
       "",
       3},
      {"walks beyond the largest coordinate",
       65536,
       1,
       {0},
       60,
       [](World& m, std::mt19937& random) {
         for (AGENT& a : m.POPULATION) {
           a.COOR_X = static_cast<uint16_t>(65500 + random() % 36);
           a.STATUS = 0;
           a.N_STEPS = 200;
         }
       },
       "Range check error"},
  };
  TempDir dir;
  for (const Scenario& s : scenarios) {
    std::mt19937 random(7);
    World fast = LandscapeOf(s, random);
    if (s.prepare) s.prepare(fast, random);
    World defined = fast;
    std::string difference;
    std::string first_error;
    for (int year = 1; year <= s.years; ++year) {
      const std::pair<std::function<void()>, std::function<void()>> passes[] = {
          {[&] { fast.REPRODUCTION(); }, [&] { reference::Reproduction(defined); }},
          {[&] { fast.SURVIVAL(); }, [&] { reference::Survival(defined); }},
          {[&] { fast.DISPERSAL(); }, [&] { reference::Dispersal(defined); }},
      };
      for (int pass = 0; pass < 3; ++pass) {
        const std::string error = ErrorOf(passes[pass].first);
        ASSERT_EQ(error, ErrorOf(passes[pass].second)) << s.name << ", year " << year;
        if (first_error.empty()) first_error = error;
        ASSERT_TRUE(reference::SameState(fast, defined, difference))
            << s.name << ", year " << year << ", pass " << pass << ": " << difference;
        if (!error.empty()) break;
      }
    }
    EXPECT_EQ(first_error, s.first_error) << s.name;
  }
}

}  // namespace
}  // namespace marlune
