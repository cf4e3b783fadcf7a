/*
 * Checks how option texts turn into the settings for a run's events, and the exact message a bad
 * text gets. ReadEventOption writes into an EventOptions owned by the caller and returns no value
 * on success or the message as its value, while SetAreaMask and ReadStepCosts, which work on
 * tables, report faults as errors caught by EXPECT_RUN_ERROR. An area given as a grid file is
 * first kept by name alone, and SetAreaMask supplies its cells in a separate step. Settings build
 * up in one EventOptions over successive calls, so the order of calls matters, and refused texts
 * get a fresh object.
 */
#include "analysis/event_options.hpp"

#include <gtest/gtest.h>

#include <string>
#include <tuple>

#include "common/expect_error.hpp"
#include "common/temp_dir.hpp"

namespace marlune {
namespace {

// One object receives the whole table in order, so this also covers options given twice and
// options that change the same harvest.
TEST(EventOptions, TextsOfEveryOptionAreRead) {
  EventOptions events;
  // The first entry spells out std::pair because the list's element type is deduced from it; the
  // bare braces after it cannot be deduced by themselves.
  for (const auto& [name, text] : {std::pair{"ev-surv", "0.1"},
                                   {"ev-rep", "1.5e-1"},
                                   {"ev-corr", "-0.5"},
                                   {"ev-autocorr", ".25"},
                                   {"catastrophe", "0.05:0.5:0"},
                                   {"catastrophe", "0.01:0:1; 1:1:1"},
                                   {"harvest-min-age", "2"},
                                   {"harvest", "12.5%@10-50/5"},
                                   {"supplement", "20@11,14"},
                                   {"supplement", "5@3,4@1-20/2"},
                                   {"step-mortality", "0.02"},
                                   {"harvest-sex", "m"},
                                   {"step-cost", "costs.csv"},
                                   {"ev-surv", ""}}) {
    EXPECT_EQ(ReadEventOption(name, text, events), std::nullopt) << name << ' ' << text;
  }
  EXPECT_EQ(std::tuple(events.EV_SURV, events.EV_REP, events.EV_CORR, events.EV_AUTOCORR),
            std::tuple(0.1, 0.15, -0.5, 0.25));
  // The two catastrophe texts add up instead of replacing each other: one item from the first, two
  // from the second, split at the semicolon with the space after it ignored. Index 1 is therefore
  // "0.01:0:1".
  ASSERT_EQ(events.CATASTROPHES.size(), 3u);
  EXPECT_EQ(std::tuple(events.CATASTROPHES[1].probability, events.CATASTROPHES[1].survival,
                       events.CATASTROPHES[1].reproduction),
            std::tuple(0.01, 0.0, 1.0));
  // The harvest is put together from three options: "12.5%@10-50/5" gives the percentage and years
  // 10 to 50 in steps of 5, the least age 2 came before it and must survive it, and the sex came
  // after it. With a percentage, the number of animals stays 0.
  ASSERT_TRUE(events.HARVEST);
  const Harvest& h = *events.HARVEST;
  EXPECT_EQ(std::tuple(h.animals, h.percent, h.years.first, h.years.last, h.years.every, h.min_age),
            std::tuple(0, 12.5, 10, 50, 5, 2));
  EXPECT_EQ(h.sex, 'm');
  EXPECT_EQ(events.STEP_MORTALITY, 0.02);
  EXPECT_TRUE(events.STEP_COST.empty()) << "the front end reads the file";
  // In "5@3,4@1-20/2" the first @ introduces the cell, column before row, and the second the
  // years.
  ASSERT_EQ(events.SUPPLEMENTS.size(), 2u);
  const Supplement& s = events.SUPPLEMENTS[1];
  EXPECT_EQ(std::tuple(s.animals, s.column, s.row, s.years.first, s.years.last, s.years.every),
            std::tuple(5, 3, 4, 1, 20, 2));
  // "20@11,14" names no years, so it gets the defaults: every year from 1 to 10000.
  EXPECT_EQ(std::tuple(events.SUPPLEMENTS[0].years.first, events.SUPPLEMENTS[0].years.last,
                       events.SUPPLEMENTS[0].years.every),
            std::tuple(1, 10000, 1));

  // A plain count marks the percentage as not given with -1, not 0. A new object keeps the
  // percentage harvest above from affecting this.
  EventOptions counted;
  ASSERT_EQ(ReadEventOption("harvest", "7", counted), std::nullopt);
  EXPECT_EQ(std::tuple(counted.HARVEST->animals, counted.HARVEST->percent), std::tuple(7, -1.0));
}

TEST(EventOptions, TextsThatAreNoValueOfTheirOptionAreNamed) {
  // Messages quote the item that failed, not the whole text: the trailing semicolon of
  // "0.1:0.5:1;" leaves an empty second item, and that is what is quoted. Other cases fix the
  // limits: "10@5" lacks the last year, "10@5-20/" lacks the step, and "20@0,3" fails because
  // columns count from 1.
  const std::tuple<const char*, const char*, std::string> cases[] = {
      {"ev-surv", "0,1", "\"0,1\" is not a standard deviation, 0 or more"},
      {"ev-autocorr", "x", "\"x\" is not a correlation greater than -1 and less than 1"},
      {"catastrophe", "0.1:0.5",
       "\"0.1:0.5\" is not P:S:R (a probability, a survival factor and a reproduction factor)"},
      {"catastrophe", "0.1:0.5:1;",
       "\"\" is not P:S:R (a probability, a survival factor and a reproduction factor)"},
      {"harvest", "-3",
       "\"-3\" is not N or F% (animals or a percentage), optionally @Y1-Y2 or "
       "@Y1-Y2/K"},
      {"harvest", "10@5",
       "\"10@5\" is not N or F% (animals or a percentage), optionally @Y1-Y2 "
       "or @Y1-Y2/K"},
      {"harvest", "10@5-20/",
       "\"10@5-20/\" is not N or F% (animals or a percentage), "
       "optionally @Y1-Y2 or @Y1-Y2/K"},
      {"harvest-min-age", "2.5", "\"2.5\" is not a whole number, 0 or more"},
      {"supplement", "20@11",
       "\"20@11\" is not N@COL,ROW (animals and their cell), optionally "
       "@Y1-Y2 or @Y1-Y2/K"},
      {"supplement", "20@0,3",
       "\"20@0,3\" is not N@COL,ROW (animals and their cell), optionally "
       "@Y1-Y2 or @Y1-Y2/K"},
      {"harvest-sex", "F", "\"F\" is not f or m"},
      {"step-mortality", "1/2", "\"1/2\" is not a probability from 0 to 1"},
      {"ev-size", "1", "unknown event option \"ev-size\""},
  };
  for (const auto& [name, text, message] : cases) {
    EventOptions events;
    EXPECT_EQ(ReadEventOption(name, text, events), message) << name;
  }
}

// A translocation's source is a rectangle of two cells or, any other text, a grid file's name,
// which the front end reads; a text of digits that is no rectangle is refused.
TEST(EventOptions, TranslocationsTakeARectangleOrAGridFile) {
  EventOptions events;
  ASSERT_EQ(ReadEventOption("translocate", "5@2,3-4,6->10,12@2-20/3; 7@patch.txt->1,1", events),
            std::nullopt);
  ASSERT_EQ(events.TRANSLOCATIONS.size(), 2u);
  // "2,3-4,6" is read as two corners, each column before row: columns 2 to 4 and rows 3 to 6. The
  // cell after the arrow is the destination.
  const Translocation& a = events.TRANSLOCATIONS[0];
  EXPECT_EQ(std::tuple(a.animals, a.source.first_column, a.source.first_row, a.source.last_column,
                       a.source.last_row, a.column, a.row),
            std::tuple(5, 2, 3, 4, 6, 10, 12));
  EXPECT_EQ(std::tuple(a.years.first, a.years.last, a.years.every), std::tuple(2, 20, 3));
  EXPECT_FALSE(a.source.Masked());
  // "patch.txt" is not a rectangle, so it is kept as a name and the mask stays empty until the
  // grid is set.
  const Translocation& b = events.TRANSLOCATIONS[1];
  EXPECT_EQ(std::tuple(b.animals, b.source.mask_name, b.source.mask.size(), b.column, b.row,
                       b.years.last),
            std::tuple(7, std::string("patch.txt"), size_t{0}, 1, 1, 10000));

  const std::string syntax =
      " is not N@SOURCE->COL,ROW (animals, the cells they come from: a rectangle C1,R1-C2,R2 or "
      "a grid file of 0 and 1, and their cell), optionally @Y1-Y2 or @Y1-Y2/K";
  // The first text shows why digits need care: "1,1-3" is a rectangle missing its last row, and
  // taking it for a file name would hide the slip. The others lack the arrow, the source or a
  // year, or have a bad animal count or a destination column of 0.
  for (const char* text : {"5@1,1-3->3,2", "5@1,1-3,3", "-5@1,1-3,3->6,2", "5@1,1-3,3->0,2",
                           "5->3,2", "5@->3,2", "5@1,1-3,3->6,2@3", "x@1,1-3,3->6,2"}) {
    EventOptions refused;
    EXPECT_EQ(ReadEventOption("translocate", text, refused),
              '"' + std::string(text) + '"' + syntax);
  }
}

// A catastrophe with an area strikes a rectangle or a grid file's cells; without one, the map.
TEST(EventOptions, CatastrophesTakeAnArea) {
  EventOptions events;
  ASSERT_EQ(
      ReadEventOption("catastrophe", "0.1:0:0.5@2,3-4,6; 0.2:0.5:1@fire.txt; 0.3:1:1", events),
      std::nullopt);
  ASSERT_EQ(events.CATASTROPHES.size(), 3u);
  const Catastrophe& a = events.CATASTROPHES[0];
  ASSERT_TRUE(a.area);
  EXPECT_EQ(std::tuple(a.probability, a.survival, a.reproduction, a.area->first_column,
                       a.area->first_row, a.area->last_column, a.area->last_row),
            std::tuple(0.1, 0.0, 0.5, 2, 3, 4, 6));
  ASSERT_TRUE(events.CATASTROPHES[1].area);
  EXPECT_EQ(events.CATASTROPHES[1].area->mask_name, "fire.txt");
  EXPECT_FALSE(events.CATASTROPHES[2].area);
  // The first two have a broken or empty area after the @; the third has a good area but lacks the
  // reproduction factor. The message is the same for each and does not mention areas.
  for (const char* text : {"0.1:0:0@1,1-3", "0.1:0:0@", "0.1:0@1,1-2,2"}) {
    EventOptions refused;
    EXPECT_EQ(ReadEventOption("catastrophe", text, refused),
              '"' + std::string(text) +
                  "\" is not P:S:R (a probability, a survival factor and a reproduction factor)");
  }
}

// A grid of a translocation's source holds 0 and 1 only; another value is named by its cell.
TEST(EventOptions, AGridOfCellsHoldsZeroAndOne) {
  CellArea area;
  // The grid lists its values row by row, so the rows are 0 1 0 and 1 1 0. Contains takes column
  // then row, both from 1: (1, 2) is the fourth value, a 1.
  SetAreaMask(area, "patch.txt", CountGrid{3, 2, {0, 1, 0, 1, 1, 0}});
  EXPECT_EQ(std::tuple(area.mask_columns, area.mask_rows), std::tuple(3, 2));
  EXPECT_TRUE(area.Contains(2, 1));
  EXPECT_TRUE(area.Contains(1, 2));
  EXPECT_FALSE(area.Contains(3, 2));
  // Column 4 lies outside the map. Without a bounds check, its offset in row 1 would land on the
  // first value of row 2, which is 1, and the cell would wrongly count as inside.
  EXPECT_FALSE(area.Contains(4, 1));
  EXPECT_RUN_ERROR(SetAreaMask(area, "patch.txt", CountGrid{3, 2, {0, 1, 0, 1, 2, 0}}),
                   "patch.txt row 2, column 2: the value is 2; a grid of cells holds 0 or 1");
}

// A harvest given after its sex keeps it, as it keeps its least age.
TEST(EventOptions, HarvestKeepsTheSexGivenBeforeIt) {
  // The reverse order, sex after harvest, is covered by the first test.
  EventOptions events;
  ASSERT_EQ(ReadEventOption("harvest-sex", "f", events), std::nullopt);
  ASSERT_EQ(ReadEventOption("harvest", "5", events), std::nullopt);
  EXPECT_EQ(std::tuple(events.HARVEST->animals, events.HARVEST->sex), std::tuple(5, 'f'));
}

// A table of step costs gives each code listed its mortality and the others none; every fault
// names the file, the line, the column and the value.
TEST(StepCosts, TableGivesEachCodeItsMortality) {
  TempDir dir;
  // The codes 0 and 255 are the ends of the allowed range, and the spaces around 3 must not spoil
  // the number.
  WriteFile("costs.csv", "code,mortality\n0,0.5\n 3 ,1\n255,0.01\n");
  const std::vector<double> costs = ReadStepCosts("costs.csv");
  // The result is indexed by habitat code, hence 256 entries even though the table lists three.
  ASSERT_EQ(costs.size(), 256u);
  std::vector<double> expected(256, 0);
  expected[0] = 0.5;
  expected[3] = 1;
  expected[255] = 0.01;
  EXPECT_EQ(costs, expected);
  // Columns are found by their header names, not their positions, and lines may end in CR LF.
  WriteFile("swapped.csv", "mortality,code\r\n0.25,7\r\n");
  EXPECT_EQ(ReadStepCosts("swapped.csv")[7], 0.25);

  const std::pair<const char*, const char*> cases[] = {
      {"code,mortality\n2,0.1\n256,0.2\n",
       "c.csv line 3, column 1 (code): \"256\" is not a habitat code (a whole number from 0 to "
       "255)"},
      {"code,mortality\n2,0.1\n2,0.2\n",
       "c.csv line 3, column 1 (code): code 2 is given on line 2 already"},
      {"code,mortality\n2,1.5\n",
       "c.csv line 2, column 2 (mortality): \"1.5\" is not a probability from 0 to 1"},
      {"code,mortality\n2,-0\n3,x\n",
       "c.csv line 3, column 2 (mortality): \"x\" is not a probability from 0 to 1"},
      {"code,cost\n2,0.1\n",
       "c.csv line 1, column 2: unknown column \"cost\" (a table of step costs has the "
       "columns code and mortality)"},
      {"code\n2\n", "c.csv line 1: the header has no column \"mortality\""},
      {"", "c.csv: the table of step costs is empty"},
  };
  for (const auto& [text, message] : cases) {
    WriteFile("c.csv", text);
    EXPECT_RUN_ERROR(ReadStepCosts("c.csv"), message);
  }
}

}  // namespace
}  // namespace marlune
