#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "common/temp_dir.hpp"
#include "common/world.hpp"
#include "model/error.hpp"
#include "reference_cycle.hpp"

namespace marlune {
namespace {

AGENT Agent(char sex, int age, int status, int x, int y, int steps = 0) {
  AGENT a;
  a.SEX = sex;
  a.AGE = age;
  a.STATUS = static_cast<int8_t>(status);
  a.COOR_X = static_cast<uint16_t>(x);
  a.COOR_Y = static_cast<uint16_t>(y);
  a.N_STEPS = steps;
  return a;
}

// A model on a map of the given codes, columns x rows, with the default parameters.
World WorldOn(int columns, int rows, const std::function<uint8_t(int, int)>& code) {
  World model;
  model.READ_PARAMETERS(ParameterTexts{});
  HabitatCodes map{columns, rows, {}};
  for (int y = 1; y <= rows; ++y) {
    for (int x = 1; x <= columns; ++x) map.codes.push_back(code(x, y));
  }
  model.SetMap(map);
  model.RANDSEED = 99;
  return model;
}

// The model's rule written as a table: code 1 scales by SINK, the codes listed by 1.
std::shared_ptr<HabitatTable> RuleAsTable(double SINK, std::initializer_list<int> ones) {
  auto table = std::make_shared<HabitatTable>();
  table->codes[1] = HabitatQuality{SINK, SINK, SINK, std::nullopt};
  for (const int code : ones) table->codes[static_cast<size_t>(code)] = HabitatQuality{};
  return table;
}

std::shared_ptr<AgeRates> AgeRatesOf(std::vector<AgeRates::Row> rows) {
  auto rates = std::make_shared<AgeRates>();
  rates->rows = std::move(rows);
  rates->Index();
  return rates;
}

TEST(ScaledRate, MultipliersOfOneAndSinkGiveTheModelsRatesBitForBit) {
  const RateTriple triples[] = {{0.8, 0.0001, 3}, {0.95, 0.001, 1.5}, {1, 0.01, 2},
                                {0.3, 0.7, 0.37}, {1e-300, 2, 1.1},   {0.9, 0, 0}};
  for (const RateTriple& t : triples) {
    for (const double SINK : {0.75, 0.1, 1e-7, 1.0 / 3}) {
      for (int32_t n = 0; n <= 300; ++n) {
        EXPECT_EQ(SCALED_DENSITY_RATE(t, n, SINK, 1), DENSITY_RATE(t, n, true, SINK)) << n;
        EXPECT_EQ(SCALED_DENSITY_RATE(t, n, 1, 1), DENSITY_RATE(t, n, false, SINK)) << n;
      }
    }
  }
}

// Neutral tables take the plain way of the passes, and must leave every draw and every animal
// as the model's own way does, year after year, on a map of every kind of cell.
TEST(Demography, NeutralTablesRunTheCycleExactlyAsWithout) {
  struct Case {
    const char* name;
    std::shared_ptr<const HabitatTable> habitat;
    std::shared_ptr<const AgeRates> ages;
  };
  const Case cases[] = {
      {"the rule as a table", RuleAsTable(0.75, {2, 3, 200}), nullptr},
      {"only code 1 listed", RuleAsTable(0.75, {}), nullptr},
      {"ages of ones", nullptr,
       AgeRatesOf({{0, 'b', 1, 1}, {3, 'f', 1, 1}, {3, 'm', 1, 1}, {12, 'b', 1, 1}})},
      {"both", RuleAsTable(0.75, {0, 2}), AgeRatesOf({{5, 'b', 1, 1}})},
  };
  TempDir dir;
  for (const Case& c : cases) {
    std::mt19937 codes(3);
    World plain = WorldOn(30, 25, [&](int, int) {
      const uint32_t r = codes() % 10;
      return static_cast<uint8_t>(r < 2 ? 0 : r < 5 ? 1 : r < 9 ? 2 : 3);
    });
    plain.N_INI = 150;
    plain.START_COLUMN = 15;
    plain.START_ROW = 12;
    plain.STARTPOPULATION();
    World scaled = plain;
    scaled.HABITAT_TABLE = c.habitat;
    scaled.AGE_RATES = c.ages;
    std::string difference;
    for (int year = 1; year <= 25; ++year) {
      plain.REPRODUCTION();
      scaled.REPRODUCTION();
      ASSERT_TRUE(reference::SameState(plain, scaled, difference))
          << c.name << ", year " << year << ", reproduction: " << difference;
      plain.SURVIVAL();
      scaled.SURVIVAL();
      ASSERT_TRUE(reference::SameState(plain, scaled, difference))
          << c.name << ", year " << year << ", survival: " << difference;
      plain.DISPERSAL();
      scaled.DISPERSAL();
      ASSERT_TRUE(reference::SameState(plain, scaled, difference))
          << c.name << ", year " << year << ", dispersal: " << difference;
    }
    EXPECT_GT(plain.POPULATION.size(), 150u) << c.name;
  }
}

// Certain rates: every eligible female breeds unless her multiplier is 0. Her draw is made all
// the same, so that no draw is added or removed.
TEST(Demography, FemaleOfAnAgeWithMultiplierZeroNeverBreeds) {
  TempDir dir;
  World model = WorldOn(10, 10, [](int, int) { return 2; });
  model.REP_PROB = 1;
  model.ALPHAR = 0;
  model.AVG_STEPS = 0;
  model.AGE_RATES = AgeRatesOf({{4, 'f', 0, 1}, {5, 'm', 0, 1}, {6, 'b', 0.5, 1}});
  model.MALESMAP().at(5, 5) = 1;
  for (int round = 0; round < 50; ++round) {
    model.POPULATION = {Agent('f', 4, 1, 5, 5), Agent('f', 5, 1, 5, 5), Agent('m', 5, 1, 5, 5),
                        Agent('f', 2, 1, 5, 5)};
    const uint64_t before = model.draw_count();
    model.REPRODUCTION();
    // Age 4: one draw, no young; age 5 (the male's row does not touch her): the birth draw and
    // the young's sex; age 2: too young, no draw.
    EXPECT_EQ(model.draw_count() - before, 3u);
    ASSERT_EQ(model.POPULATION.size(), 5u);
    EXPECT_EQ(model.POPULATION[4].COOR_X, 5);
  }
  // Half the maximum: about half the females of age 6 breed.
  model.POPULATION.assign(2000, Agent('f', 6, 1, 5, 5));
  model.REPRODUCTION();
  const size_t young = model.POPULATION.size() - 2000;
  EXPECT_GT(young, 900u);
  EXPECT_LT(young, 1100u);
}

// Survival by age and sex: a multiplier of 0 for old males leaves every old female alive.
TEST(Demography, SurvivalMultiplierActsOnItsAgeAndSexAlone) {
  TempDir dir;
  World model = WorldOn(10, 10, [](int, int) { return 2; });
  model.SURV_PROB = 1;
  model.ALPHAS = 0;
  model.MAX_AGE = 50;
  model.AGE_RATES = AgeRatesOf({{7, 'm', 1, 0}});
  for (int i = 0; i < 300; ++i) {
    model.POPULATION.push_back(Agent('m', 7, 1, 3, 3));
    model.POPULATION.push_back(Agent('f', 7, 1, 3, 3));
    model.POPULATION.push_back(Agent('m', 8, 1, 3, 3));
  }
  const uint64_t before = model.draw_count();
  model.SURVIVAL();
  EXPECT_EQ(model.draw_count() - before, 900u);
  ASSERT_EQ(model.POPULATION.size(), 600u);
  for (const AGENT& a : model.POPULATION) EXPECT_FALSE(a.SEX == 'm' && a.AGE == 8);  // aged by 1
}

// A cell of a code with capacity 2 takes two settlers and no third; each disperser still makes
// its settlement draw. Without the ceiling all ten settle.
TEST(Demography, CodeWithCapacityTwoNeverHoldsAThirdSettler) {
  TempDir dir;
  for (const bool ceiling : {true, false}) {
    World model = WorldOn(1, 1, [](int, int) { return 3; });
    model.SETT_PROB = 1;
    model.ALPHAD = 0;
    auto table = std::make_shared<HabitatTable>();
    table->codes[3] = HabitatQuality{1, 1, 1, ceiling ? std::optional<int32_t>(2) : std::nullopt};
    model.HABITAT_TABLE = table;
    model.POPULATION.assign(10, Agent('f', 1, 0, 1, 1, 1));
    const uint64_t before = model.draw_count();
    model.DISPERSAL();
    EXPECT_EQ(model.draw_count() - before, 30u);
    int settled = 0;
    for (const AGENT& a : model.POPULATION) settled += a.STATUS;
    EXPECT_EQ(settled, ceiling ? 2 : 10);
    EXPECT_EQ(model.ABUNDANCEMAP().at(1, 1), ceiling ? 2 : 10);
  }
}

// Over years on a map of two qualities, the ceiling holds in every cell: settled animals per
// cell never exceed it, and a code whose multipliers are 0 gets no settler and no young.
TEST(Demography, HabitatQualitiesHoldOverYears) {
  TempDir dir;
  World model = WorldOn(12, 12, [](int x, int) { return x <= 6 ? 2 : 4; });
  auto table = std::make_shared<HabitatTable>();
  table->codes[2] = HabitatQuality{1, 1, 1, 3};
  table->codes[4] = HabitatQuality{0, 1, 0, std::nullopt};
  model.HABITAT_TABLE = table;
  model.N_INI = 60;
  model.START_COLUMN = 3;
  model.START_ROW = 6;
  model.STARTPOPULATION();
  for (int year = 1; year <= 15; ++year) {
    model.REPRODUCTION();
    model.SURVIVAL();
    model.DISPERSAL();
    std::vector<int> settled(13 * 13, 0);
    for (const AGENT& a : model.POPULATION) {
      if (a.STATUS == 1) settled[a.COOR_X * 13 + a.COOR_Y] += 1;
      if (a.COOR_X > 6) {
        EXPECT_EQ(a.STATUS, 0) << "year " << year;
      }
    }
    for (const int count : settled) EXPECT_LE(count, 3) << "year " << year;
  }
}

}  // namespace
}  // namespace marlune
