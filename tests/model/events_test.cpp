#include "model/events.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "common/expect_error.hpp"
#include "common/temp_dir.hpp"
#include "common/world.hpp"
#include "event_batch.hpp"
#include "model/batch.hpp"
#include "model/distributions.hpp"
#include "model/output_file.hpp"

namespace marlune {
namespace {

// Records the events and the count of every year.
class EventLog : public BatchObserver {
 public:
  void YearEnded(const YearView& view) override {
    ASSERT_NE(view.events, nullptr);
    events.push_back(*view.events);
    counts.push_back(view.count);
  }
  std::vector<YearEvents> events;
  std::vector<int32_t> counts;
};

using EventsTest = EventBatchTest;

// Events that never change a year draw only from their own stream: the model's draws, and so
// its file, are those of the batch without them.
TEST_F(EventsTest, EventsThatChangeNothingLeaveTheFileAsItIs) {
  const std::string plain = Output({});
  EventOptions none_strike;
  // A local catastrophe that never strikes, and one that strikes every year but spares all.
  const CellArea everywhere{1, 1, 20, 20, {}, 0, 0, {}};
  none_strike.CATASTROPHES = {{0, 0, 0}, {0, 0, 0, everywhere}, {1, 1, 1, everywhere}};
  none_strike.HARVEST = Harvest{0, -1, {}, 0, 0};
  none_strike.SUPPLEMENTS = {{0, 3, 3, {}}};
  none_strike.TRANSLOCATIONS = {{0, CellArea{1, 1, 20, 20, {}, 0, 0, {}}, 3, 3, {}}};
  EXPECT_EQ(Output(none_strike), plain);
  EventOptions zero_percent;
  zero_percent.HARVEST = Harvest{0, 0, {}, 0, 0};
  zero_percent.EV_CORR = 0.5;  // a correlation alone varies nothing
  EXPECT_EQ(Output(zero_percent), plain);
}

// A catastrophe that always strikes and leaves no survivor ends every run in year 1; the
// record keeps the maxima as drawn before it.
TEST_F(EventsTest, CertainCatastropheWithoutSurvivorsEndsEveryRunInYearOne) {
  EventOptions events;
  events.CATASTROPHES = {{1, 0, 1}};
  EventLog log;
  Output(events, &log);
  ASSERT_EQ(log.counts.size(), 300u);
  for (size_t run = 0; run < 3; ++run) EXPECT_EQ(log.counts[run * 100], 0) << run;
  EXPECT_EQ(log.events[0].catastrophes, 1);
  EXPECT_EQ(log.events[0].surv_max, 0.95);
  EXPECT_EQ(log.events[0].rep_max, 0.8);
}

// The year's maxima are the year's own: the batch's parameters stay as given while the passes
// run with a catastrophe's factors, and observers see them so.
class ParameterWatch : public BatchObserver {
 public:
  void BatchStarted(const Batch& batch) override { batch_ = &batch; }
  void YearEnded(const YearView& view) override {
    surv.push_back(batch_->parameters().SURV_PROB);
    rep.push_back(batch_->parameters().REP_PROB);
    struck += view.events->catastrophes;
  }
  const Batch* batch_ = nullptr;
  std::vector<double> surv, rep;
  int struck = 0;
};

TEST_F(EventsTest, TheYearsMaximaLeaveTheParametersAsGiven) {
  EventOptions events;
  events.CATASTROPHES = {{0.5, 0.3, 0.2}};
  events.EV_SURV = 0.02;
  ParameterWatch watch;
  Output(events, &watch);
  ASSERT_EQ(watch.surv.size(), 300u);
  EXPECT_GT(watch.struck, 0);
  EXPECT_EQ(watch.surv, std::vector<double>(300, 0.95));
  EXPECT_EQ(watch.rep, std::vector<double>(300, 0.8));
}

// Animals added to a run that starts empty, on a map where all survive and none breeds: the
// count of year 1 is what was added, on the cell it was added to.
TEST_F(EventsTest, SupplementAddsItsAnimalsAtTheStartOfItsYears) {
  texts.N_INI = "0";
  texts.REP_PROB = "0";
  texts.ALPHAS = "0";
  texts.SURV_PROB = "1";
  texts.MAX_AGE = "100";
  texts.AVG_STEPS = "0";
  EventOptions events;
  events.SUPPLEMENTS = {{7, 4, 9, {1, 10, 3}}};
  EventLog log;
  Output(events, &log);
  const std::vector<int32_t> first(log.counts.begin(), log.counts.begin() + 11);
  EXPECT_EQ(first, (std::vector<int32_t>{7, 7, 7, 14, 14, 14, 21, 21, 21, 28, 28}));
  EXPECT_EQ(log.events[3].added, 7);
  EXPECT_EQ(log.events[4].added, 0);

  World world;
  world.READ_PARAMETERS(texts);
  world.READMAP("map.txt");
  Cycle::SUPPLEMENT(world, world, world, 4, 4, 9);
  ASSERT_EQ(world.POPULATION.size(), 4u);
  for (const AGENT& a : world.POPULATION) {
    EXPECT_EQ(std::tuple(a.COOR_X, a.COOR_Y, a.STATUS), std::tuple(4, 9, 0));
  }
}

// A harvest removes exactly its number while there are that many eligible, all of them when
// fewer; the others keep their order and the grids count what is left.
TEST_F(EventsTest, HarvestRemovesItsNumberOrAllThatAreLeft) {
  World world;
  world.READ_PARAMETERS(texts);
  world.READMAP("map.txt");
  const auto fill = [&] {
    world.POPULATION.clear();
    for (int i = 0; i < 10; ++i) {
      AGENT a;
      a.AGE = i;
      a.SEX = i % 2 ? 'm' : 'f';
      a.COOR_X = static_cast<uint16_t>(1 + i % 3);
      a.COOR_Y = 1;
      world.POPULATION.push_back(a);
    }
  };
  const struct {
    int32_t animals;
    double percent;
    int32_t min_age;
    int32_t removed;
  } cases[] = {{4, -1, 0, 4}, {15, -1, 0, 10}, {0, 25, 0, 3},
               {0, 24, 0, 2}, {3, -1, 8, 2},   {0, 100, 5, 5}};
  for (const auto& c : cases) {
    fill();
    world.RANDSEED = 11;
    const Harvest harvest{c.animals, c.percent, {}, c.min_age, 0};
    EXPECT_EQ(Cycle::HARVEST(harvest, world.landscape, world, world), c.removed);
    ASSERT_EQ(world.POPULATION.size(), 10u - static_cast<size_t>(c.removed));
    int previous = -1, young = 0;
    int32_t counted[4] = {0, 0, 0, 0};
    for (const AGENT& a : world.POPULATION) {
      EXPECT_GT(a.AGE, previous) << "the order is kept";
      previous = a.AGE;
      young += a.AGE < c.min_age;
      ++counted[a.COOR_X];
    }
    EXPECT_EQ(young, c.min_age) << "the young are never taken";
    for (int x = 1; x <= 3; ++x) EXPECT_EQ(world.ABUNDANCEMAP().at(x, 1), counted[x]);
  }
}

// A rectangle, counted from 1 with both ends in it, or the cells of 1 of a mask.
CellArea Rectangle(int32_t c1, int32_t r1, int32_t c2, int32_t r2) {
  return CellArea{c1, r1, c2, r2, {}, 0, 0, {}};
}

// A translocation moves its number from the animals of its source while there are that many,
// all of them when fewer; the moved settle on the target cell, the others stay as they were,
// and the list keeps its order. Ten animals stand on cells (1..5, 1) and (1..5, 2), ages 0..9
// in list order.
TEST_F(EventsTest, TranslocationMovesItsNumberOrAllTheSourceHolds) {
  World world;
  world.READ_PARAMETERS(texts);
  world.READMAP("map.txt");
  CellArea mask;  // a 20 by 20 mask marking (2, 1) and (4, 2)
  mask.mask_name = "mask.txt";
  mask.mask_columns = mask.mask_rows = 20;
  mask.mask.assign(400, 0);
  mask.mask[1] = 1;
  mask.mask[20 + 3] = 1;
  const struct {
    int32_t animals;
    CellArea source;
    int32_t moved;
    std::vector<int32_t> ages_from;  // the ages of the animals of the source
  } cases[] = {
      {5, Rectangle(1, 1, 3, 1), 3, {0, 1, 2}},  // holding 3: all of them, 2 short
      {2, Rectangle(1, 1, 3, 1), 2, {0, 1, 2}}, {10, Rectangle(4, 1, 5, 2), 4, {3, 4, 8, 9}},
      {1, Rectangle(6, 1, 9, 9), 0, {}},        {3, mask, 2, {1, 8}},
  };
  for (const auto& c : cases) {
    world.POPULATION.clear();
    for (int i = 0; i < 10; ++i) {
      AGENT a;
      a.AGE = i;
      a.COOR_X = static_cast<uint16_t>(1 + i % 5);
      a.COOR_Y = static_cast<uint16_t>(1 + i / 5);
      world.POPULATION.push_back(a);
    }
    world.RANDSEED = 11;
    const Translocation translocation{c.animals, c.source, 17, 19, {}};
    EXPECT_EQ(Cycle::TRANSLOCATE(translocation, world, world), c.moved);
    ASSERT_EQ(world.POPULATION.size(), 10u);
    int32_t moved = 0;
    for (size_t i = 0; i < 10; ++i) {
      const AGENT& a = world.POPULATION[i];
      EXPECT_EQ(a.AGE, static_cast<int32_t>(i)) << "the order is kept";
      const bool from_source = std::count(c.ages_from.begin(), c.ages_from.end(), a.AGE) > 0;
      if (a.COOR_X == 17) {
        EXPECT_TRUE(from_source) << "age " << a.AGE;
        EXPECT_EQ(std::tuple(a.COOR_Y, a.STATUS), std::tuple(19, 1));
        ++moved;
      } else {
        EXPECT_EQ(std::tuple(a.COOR_X, a.COOR_Y, a.STATUS),
                  std::tuple(1 + a.AGE % 5, 1 + a.AGE / 5, 0));
      }
    }
    EXPECT_EQ(moved, c.moved);
  }
}

// In a batch the translocation takes place at the start of each of its years: from a source
// holding the 3 animals of the start population, 5 asked for move 3 and 2 are short; the year
// after, the source is empty and all 5 are short. Nothing dies, breeds or walks.
TEST_F(EventsTest, TranslocationTellsTheAnimalsMovedAndThoseLacking) {
  texts.N_INI = "3";
  texts.N_SIM = "1";
  texts.REP_PROB = "0";
  texts.SURV_PROB = "1";
  texts.ALPHAS = "0";
  texts.MAX_AGE = "100";
  texts.AVG_STEPS = "0";
  EventOptions events;
  events.TRANSLOCATIONS = {
      {5, Rectangle(START_X - 1, START_Y - 1, START_X + 1, START_Y + 1), 2, 3, {1, 2, 1}}};
  EventLog log;
  Output(events, &log);
  ASSERT_GE(log.events.size(), 3u);
  EXPECT_EQ(std::tuple(log.events[0].translocated, log.events[0].short_of), std::tuple(3, 2));
  EXPECT_EQ(std::tuple(log.events[1].translocated, log.events[1].short_of), std::tuple(0, 5));
  EXPECT_EQ(std::tuple(log.events[2].translocated, log.events[2].short_of), std::tuple(0, 0));
  EXPECT_EQ(log.counts[2], 3);
}

// A local catastrophe takes, from the list's entry `from` on, the animals of its cells that a
// draw does not keep: all of them with a factor of 0, none with 1 (which draws nothing); the
// others keep their order, and with a recount the grids count those left.
TEST_F(EventsTest, LocalCatastropheStrikesTheAnimalsOfItsCellsAlone) {
  World world;
  world.READ_PARAMETERS(texts);
  world.READMAP("map.txt");
  const struct {
    double keep;
    size_t from;
    std::vector<int32_t> ages_left;
  } cases[] = {{0, 0, {0, 3, 4, 5, 8, 9}}, {0, 6, {0, 1, 2, 3, 4, 5, 8, 9}}, {1, 0, {}}};
  for (const auto& c : cases) {
    world.POPULATION.clear();
    for (int i = 0; i < 10; ++i) {  // ages 0..9 on cells (1..5, 1) and (1..5, 2)
      AGENT a;
      a.AGE = i;
      a.COOR_X = static_cast<uint16_t>(1 + i % 5);
      a.COOR_Y = static_cast<uint16_t>(1 + i / 5);
      world.POPULATION.push_back(a);
    }
    world.RANDSEED = 11;
    const uint32_t seed_before = world.RANDSEED;
    Cycle::STRIKE(Rectangle(2, 1, 3, 2), c.keep, c.from, true, world.landscape, world, world);
    std::vector<int32_t> ages;
    for (const AGENT& a : world.POPULATION) ages.push_back(a.AGE);
    if (c.keep >= 1) {
      EXPECT_EQ(ages.size(), 10u);
      EXPECT_EQ(world.RANDSEED, seed_before) << "nothing is drawn";
      continue;
    }
    EXPECT_EQ(ages, c.ages_left) << c.from;
    EXPECT_EQ(world.ABUNDANCEMAP().at(2, 1), c.from == 0 ? 0 : 1);
    EXPECT_EQ(world.ABUNDANCEMAP().at(1, 1), 1);
  }
}

// In a batch a local catastrophe with survival factor 0 that strikes every year kills exactly
// the animals on its cells: the 5 of the start cell, not the 4 supplemented far from it.
TEST_F(EventsTest, LocalCatastropheOfSurvivalZeroKillsItsCellsAnimals) {
  texts.N_INI = "5";
  texts.N_SIM = "1";
  texts.REP_PROB = "0";
  texts.SURV_PROB = "1";
  texts.ALPHAS = "0";
  texts.MAX_AGE = "100";
  texts.AVG_STEPS = "0";
  EventOptions events;
  events.CATASTROPHES = {{1, 0, 1, Rectangle(START_X - 1, START_Y - 1, START_X + 1, START_Y + 1)}};
  events.SUPPLEMENTS = {{4, 2, 2, {1, 1, 1}}};
  EventLog log;
  Output(events, &log);
  ASSERT_GE(log.counts.size(), 2u);
  EXPECT_EQ(log.counts[0], 4);
  EXPECT_EQ(log.counts[1], 4);
  EXPECT_EQ(log.events[0].catastrophes, 1);
  EXPECT_EQ(log.events[0].surv_max, 1) << "the year's maximum stays the parameter's";
}

// Over many years the drawn maxima have the mean and spread asked for, follow the beta
// distribution, correlate as asked from year to year, and catastrophes strike as often as
// their probability says. The seed is fixed; the bounds are about five standard errors, and a
// wrong distribution (a normal cut at 0 and 1, a spread mistaken for a variance) or an
// independent sequence falls outside them.
TEST_F(EventsTest, DrawnYearsFollowTheirDistributions) {
  texts.N_INI = "0";
  texts.N_SIM = "1";
  EventOptions events;
  events.EV_SURV = 0.1;
  events.EV_REP = 0.15;
  events.EV_AUTOCORR = 0.5;
  events.CATASTROPHES = {{0.1, 0.5, 0.5}};
  EventLog log;
  Batch batch;
  batch.Attach(log);
  batch.SEED(3);
  batch.parameters().YEARS = 10000;
  batch.parameters().EVENTS = events;
  batch.RUN(texts);
  ASSERT_EQ(log.events.size(), 10000u);
  double sum = 0, squares = 0, lagged = 0;
  int below_tenth = 0, struck = 0;
  double rep_sum = 0;
  const auto [a, b] = *distributions::BetaShape(0.95, 0.1);
  const double tenth = distributions::BetaQuantile(a, b, 0.1);
  for (size_t i = 0; i < log.events.size(); ++i) {
    const double s = log.events[i].surv_max;
    ASSERT_GE(s, 0);
    ASSERT_LE(s, 1);
    sum += s;
    squares += s * s;
    rep_sum += log.events[i].rep_max;
    if (i > 0) lagged += (s - 0.95) * (log.events[i - 1].surv_max - 0.95);
    below_tenth += s < tenth;
    struck += log.events[i].catastrophes;
  }
  const double n = 10000;
  // Autocorrelation widens the standard error of a mean by about sqrt((1 + a) / (1 - a)).
  const double widen = std::sqrt(3.0);
  EXPECT_NEAR(sum / n, 0.95, 5 * widen * 0.1 / std::sqrt(n));
  EXPECT_NEAR(rep_sum / n, 0.8, 5 * widen * 0.15 / std::sqrt(n));
  EXPECT_NEAR(std::sqrt(squares / n - (sum / n) * (sum / n)), 0.1, 0.01);
  EXPECT_NEAR(below_tenth / n, 0.1, 5 * widen * 0.003);
  const double autocorrelation = lagged / n / 0.01;
  EXPECT_GT(autocorrelation, 0.35);
  EXPECT_LT(autocorrelation, 0.6);
  EXPECT_NEAR(struck / n, 0.1, 5 * 0.003);
}

TEST(EventProblem, EachOptionOutsideItsRangeIsNamed) {
  const auto with = [](auto change) {
    EventOptions events;
    change(events);
    return EventProblem(events, 0.95, 0.8, 60, 50);
  };
  EXPECT_EQ(with([](EventOptions&) {}), "");
  EXPECT_EQ(with([](EventOptions& e) { e.EV_SURV = 0.3; }),
            "the environmental standard deviation of survival is 0.3; around a maximum of 0.95 "
            "it must be below 0.2179");
  EXPECT_EQ(with([](EventOptions& e) { e.EV_REP = -0.1; }),
            "the environmental standard deviation of reproduction is -0.1; it is 0 or more");
  EventOptions varied;
  varied.EV_SURV = 0.1;
  EXPECT_EQ(EventProblem(varied, 1.2, 0.8, 60, 50),
            "the environmental standard deviation of survival is 0.1, but the maximum survival "
            "probability is 1.2; it varies only between 0 and 1, both excluded");
  EXPECT_EQ(with([](EventOptions& e) { e.EV_CORR = 1.5; }),
            "the correlation of survival and reproduction is 1.5; it lies in -1..1");
  EXPECT_EQ(with([](EventOptions& e) { e.EV_AUTOCORR = 1; }),
            "the correlation of a year with the one before is 1; it lies between -1 and 1, both "
            "excluded");
  EXPECT_EQ(with([](EventOptions& e) {
              e.CATASTROPHES = {{0.1, 1, 1}, {1.5, 0, 0}};
            }),
            "catastrophe 2: the probability is 1.5; it lies in 0..1");
  EXPECT_EQ(with([](EventOptions& e) {
              e.CATASTROPHES = {{0.1, -1, 1}};
            }),
            "catastrophe 1: the survival factor is -1; it is 0 or more");
  EXPECT_EQ(with([](EventOptions& e) {
              e.HARVEST = Harvest{0, 150, {}, 0, 0};
            }),
            "harvest: the percentage is 150; it lies in 0..100");
  EXPECT_EQ(with([](EventOptions& e) {
              e.HARVEST = Harvest{5, -1, {30, 20, 1}, 0, 0};
            }),
            "harvest: years 30-20: the first year comes after the last");
  EXPECT_EQ(with([](EventOptions& e) {
              e.HARVEST = Harvest{5, -1, {1, 20, 0}, 0, 0};
            }),
            "harvest: every 0 years: the interval is 1 or more");
  EXPECT_EQ(with([](EventOptions& e) {
              e.SUPPLEMENTS = {{5, 61, 3, {}}};
            }),
            "supplement 1: the cell (column 61, row 3) is not on the map of 60 columns and 50 "
            "rows");
  EXPECT_EQ(with([](EventOptions& e) {
              e.HARVEST = Harvest{5, -1, {}, 0, 'x'};
            }),
            "harvest: the sex is \"x\"; it is f or m");
  EXPECT_EQ(with([](EventOptions& e) {
              e.TRANSLOCATIONS = {{5, Rectangle(1, 1, 61, 2), 3, 3, {}}};
            }),
            "translocation 1: the rectangle 1,1-61,2 is not on the map of 60 columns and 50 rows");
  EXPECT_EQ(with([](EventOptions& e) {
              e.TRANSLOCATIONS = {{5, Rectangle(1, 1, 2, 2), 3, 51, {}}};
            }),
            "translocation 1: the target cell (column 3, row 51) is not on the map of 60 columns "
            "and 50 rows");
  EXPECT_EQ(with([](EventOptions& e) {
              e.TRANSLOCATIONS = {{5, Rectangle(1, 1, 2, 2), 3, 3, {}},
                                  {5, Rectangle(4, 4, 2, 2), 3, 3, {}}};
            }),
            "translocation 2: the source 4,4-2,2 is empty; its first column and row come before "
            "its last");
  EXPECT_EQ(with([](EventOptions& e) {
              CellArea mask;
              mask.mask_name = "mask.txt";
              mask.mask_columns = 50;
              mask.mask_rows = 60;
              mask.mask.assign(3000, 1);
              e.TRANSLOCATIONS = {{5, mask, 3, 3, {}}};
            }),
            "translocation 1: mask.txt: the grid has 50 columns and 60 rows; the map has 60 "
            "columns and 50 rows");
  EXPECT_EQ(with([](EventOptions& e) {
              e.TRANSLOCATIONS = {{-1, Rectangle(1, 1, 2, 2), 3, 3, {}}};
            }),
            "translocation 1: the number of animals is -1; it is 0 or more");
  EXPECT_EQ(with([](EventOptions& e) {
              e.TRANSLOCATIONS = {{5, Rectangle(1, 1, 2, 2), 3, 3, {5, 4, 1}}};
            }),
            "translocation 1: years 5-4: the first year comes after the last");
  EXPECT_EQ(with([](EventOptions& e) {
              e.CATASTROPHES = {{0.1, 1.5, 1, Rectangle(1, 1, 2, 2)}};
            }),
            "catastrophe 1: the survival factor of a local catastrophe is 1.5; it is at most 1");
  EXPECT_EQ(with([](EventOptions& e) {
              e.CATASTROPHES = {{0.1, 1, 1}, {0.1, 0.5, 2, Rectangle(1, 1, 2, 2)}};
            }),
            "catastrophe 2: the reproduction factor of a local catastrophe is 2; it is at most 1");
  EXPECT_EQ(with([](EventOptions& e) {
              e.CATASTROPHES = {{0.1, 0, 0, Rectangle(3, 1, 2, 2)}};
            }),
            "catastrophe 1: the area 3,1-2,2 is empty; its first column and row come before its "
            "last");
  EXPECT_EQ(with([](EventOptions& e) {
              e.CATASTROPHES = {{0.1, 0, 0, Rectangle(1, 1, 2, 51)}};
            }),
            "catastrophe 1: the rectangle 1,1-2,51 is not on the map of 60 columns and 50 rows");
  EXPECT_EQ(with([](EventOptions& e) { e.STEP_MORTALITY = 1.5; }),
            "step-mortality: the probability is 1.5; it lies in 0..1");
  EXPECT_EQ(with([](EventOptions& e) {
              e.STEP_COST.assign(256, 0);
              e.STEP_COST[7] = -0.5;
            }),
            "step-cost: the mortality of code 7 is -0.5; it lies in 0..1");
}

// A harvest of one sex takes none of the other; with a least age, only those of both.
TEST_F(EventsTest, HarvestOfOneSexLeavesTheOther) {
  World world;
  world.READ_PARAMETERS(texts);
  world.READMAP("map.txt");
  const struct {
    char sex;
    int32_t min_age;
    std::vector<int32_t> ages_left;
  } cases[] = {
      {'f', 0, {1, 3, 5, 7, 9}}, {'m', 0, {0, 2, 4, 6, 8}}, {'m', 4, {0, 1, 2, 3, 4, 6, 8}}};
  for (const auto& c : cases) {
    world.POPULATION.clear();
    for (int i = 0; i < 10; ++i) {
      AGENT a;
      a.AGE = i;
      a.SEX = i % 2 ? 'm' : 'f';
      a.COOR_X = 1;
      a.COOR_Y = 1;
      world.POPULATION.push_back(a);
    }
    world.RANDSEED = 11;
    const Harvest everyone{0, 100, {}, c.min_age, c.sex};
    Cycle::HARVEST(everyone, world.landscape, world, world);
    std::vector<int32_t> ages;
    for (const AGENT& a : world.POPULATION) ages.push_back(a.AGE);
    EXPECT_EQ(ages, c.ages_left) << c.sex << c.min_age;
    EXPECT_EQ(world.ABUNDANCEMAP().at(1, 1), static_cast<int32_t>(c.ages_left.size()));
  }
}

// A step's death is the code of the cell it enters: on a map of code 0 only, walkers of five
// steps die on their first step when code 0 kills, each by one draw of the event stream after
// the step's two moves; a deadly code the map does not have draws nothing and kills nobody.
// The settled do not walk and stay, in their order.
TEST_F(EventsTest, DeadlyStepsKillWalkersOnTheirFirstStep) {
  WriteFile("bare.txt", "3 3\n0 0 0\n0 0 0\n0 0 0\n");
  const struct {
    uint8_t code;
    int32_t alive;
    uint64_t model_draws, event_draws;
  } cases[] = {{0, 2, 3 * 2, 3}, {2, 5, 3 * 5 * 2, 0}};
  for (const auto& c : cases) {
    World world;
    world.READ_PARAMETERS(texts);
    world.READMAP("bare.txt");
    for (int i = 0; i < 5; ++i) {
      AGENT a;
      a.AGE = i;
      a.SEX = 'f';
      a.STATUS = i % 2 == 0 ? 0 : 1;  // ages 0, 2 and 4 walk
      a.COOR_X = 2;
      a.COOR_Y = 2;
      a.N_STEPS = 5;
      world.POPULATION.push_back(a);
    }
    StepDeaths deaths{};
    deaths[c.code] = 1;
    Random events;
    events.RANDSEED = 4;
    world.RANDSEED = 8;
    const uint64_t before = world.draw_count(), events_before = events.draw_count();
    EXPECT_EQ(world.cycle.DISPERSAL(world, deaths, world.landscape, world, world, events),
              5 - c.alive);
    ASSERT_EQ(world.POPULATION.size(), static_cast<size_t>(c.alive));
    EXPECT_EQ(world.POPULATIONSIZE, c.alive);
    EXPECT_EQ(world.draw_count() - before, c.model_draws);
    EXPECT_EQ(events.draw_count() - events_before, c.event_draws);
    if (c.alive == 2) {
      EXPECT_EQ(std::tuple(world.POPULATION[0].AGE, world.POPULATION[1].AGE), std::tuple(1, 3));
    }
  }
}

// Steps that may kill but never do (a deadly code the map lacks) take the general way, and
// give the file of the fast walks draw for draw; a step mortality of 1 ends every run in year 1,
// all its dispersers dead on the way.
TEST_F(EventsTest, CostlyWalksDrawAsTheFreeOnes) {
  const std::string plain = Output({});
  EventOptions harmless;
  harmless.STEP_COST.assign(256, 0);
  harmless.STEP_COST[9] = 0.5;
  ASSERT_TRUE(harmless.StepsKill());
  EXPECT_EQ(Output(harmless), plain);
  EventOptions free;
  free.STEP_MORTALITY = 0;
  free.STEP_COST.assign(256, 0);
  EXPECT_FALSE(free.Any());

  EventOptions deadly;
  deadly.STEP_MORTALITY = 1;
  texts.AVG_STEPS = "50";
  EventLog log;
  Output(deadly, &log);
  ASSERT_EQ(log.counts.size(), 300u);
  for (size_t run = 0; run < 3; ++run) {
    EXPECT_EQ(log.counts[run * 100], 0) << run;
    EXPECT_GE(log.events[run * 100].died_dispersing, 1) << run;
  }
}

TEST_F(EventsTest, OptionsOutsideTheirRangesStopTheBatchBeforeItsFile) {
  EventOptions events;
  events.SUPPLEMENTS = {{5, 21, 3, {}}};
  Batch batch;
  OutputFileWriter output("output.txt");
  batch.Attach(output);
  batch.parameters().EVENTS = events;
  EXPECT_RUN_ERROR(batch.RUN(texts),
                   "supplement 1: the cell (column 21, row 3) is not on the map of 20 columns and "
                   "20 rows");
  EXPECT_FALSE(std::filesystem::exists("output.txt"));
}

}  // namespace
}  // namespace marlune
