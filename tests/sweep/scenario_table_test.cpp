/*
 * Scenario tables are handed to ReadScenarioText as strings, along with a path that names the
 * table in error messages and sets the folder its maps and grids are found from. Accepted tables
 * are checked field by field on the returned Scenario list, refused ones by the error text with
 * its line and, where one applies, its column. The refusals share one parameterized test, fed by a
 * list of BadTable values, while ReadScenarioTable is tried on real paths in a temporary
 * directory. The last two tests cover what happens after reading: the warnings drawn from a list
 * of scenarios, and the seed derived from a sweep seed and a row number.
 */
#include "sweep/scenario_table.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "common/expect_error.hpp"
#include "common/temp_dir.hpp"

namespace marlune {
namespace {

TEST(ScenarioTable, MissingColumnsKeepTheDefaults) {
  const std::vector<Scenario> scenarios = ReadScenarioText("n-ini\n50\n$40\n", "runs/table.csv");
  // The size is asserted, not just expected, because the indexing below would be undefined on a
  // shorter list; ASSERT_EQ leaves the test at once.
  ASSERT_EQ(scenarios.size(), 2u);
  // A default ParameterTexts holds the texts of absent columns. Only N_INI is changed here, so
  // comparing the other fields shows that reading one column leaves them alone.
  ParameterTexts expected;
  expected.N_INI = "$40";
  const Scenario& second = scenarios[1];
  EXPECT_EQ(second.name, "row2");
  EXPECT_EQ(second.row, 2);
  EXPECT_EQ(second.line, 3);
  // No seed column leaves the seed unset, which differs from a seed of 0.
  EXPECT_FALSE(second.seed.has_value());
  // The default map name is looked for in the table's folder too, so map_path gains "runs/" while
  // the MAPNAME text keeps the bare default.
  EXPECT_EQ(second.map_path, "runs/map.txt");
  EXPECT_EQ(second.texts.N_INI, expected.N_INI);
  EXPECT_EQ(second.texts.REP_PROB, expected.REP_PROB);
  EXPECT_EQ(second.texts.SINK, expected.SINK);
  EXPECT_EQ(second.texts.MAPNAME, expected.MAPNAME);
}

TEST(ScenarioTable, EveryColumnFillsItsOwnParameter) {
  const std::string header =
      "scenario,n-ini,rep-prob,surv-prob,max-age,n-sim,alphas,betas,alphar,betar,sett-prob,"
      "alphad,betad,avg-steps,sink,map,seed\n";
  // The parameter cells all differ, so two columns swapped on the way to their fields would show
  // up in the comparison below.
  const std::string row = "base,1,0.2,0.3,4,5,0.6,0.7,0.8,0.9,0.11,0.12,0.13,14,0.15,m.txt,16\n";
  const std::vector<Scenario> scenarios = ReadScenarioText(header + row, "t.csv");
  ASSERT_EQ(scenarios.size(), 1u);
  const Scenario& s = scenarios[0];
  const ParameterTexts& t = s.texts;
  // Listed in the order of the header, so each position lines up with its cell in the row. The
  // scenario name and the seed are not part of the texts and are checked on their own.
  const std::vector<std::string> got = {t.N_INI,  t.REP_PROB, t.SURV_PROB, t.MAX_AGE, t.N_SIM,
                                        t.ALPHAS, t.BETAS,    t.ALPHAR,    t.BETAR,   t.SETT_PROB,
                                        t.ALPHAD, t.BETAD,    t.AVG_STEPS, t.SINK,    t.MAPNAME};
  const std::vector<std::string> expected = {"1",    "0.2",  "0.3", "4",    "5",
                                             "0.6",  "0.7",  "0.8", "0.9",  "0.11",
                                             "0.12", "0.13", "14",  "0.15", "m.txt"};
  EXPECT_EQ(got, expected);
  EXPECT_EQ(s.name, "base");
  // The seed is optional, and an empty optional never equals a value, so this also checks that the
  // seed is set.
  EXPECT_EQ(s.seed, 16u);
  EXPECT_EQ(s.map_path, "m.txt");
}

// Byte order mark, CRLF, padded header names, quoted cells with commas, quotes and a line
// break, no final line end.
TEST(ScenarioTable, ReadsQuotedCellsAndWindowsLineEnds) {
  const std::string text =
      "\xEF\xBB\xBF"
      "scenario, map ,seed\r\n"
      "\"a, \"\"b\"\"\",\"two\r\nlines.txt\",4294967295\r\n"
      "c,x.txt,0";
  const std::vector<Scenario> scenarios = ReadScenarioText(text, "t.csv");
  ASSERT_EQ(scenarios.size(), 2u);
  // Inside a quoted cell a doubled quote stands for one quote and a comma is plain text, so the
  // cell reads as a, "b" with its comma and both quotes.
  EXPECT_EQ(scenarios[0].name, "a, \"b\"");
  // A line break inside quotes is data: the CR and LF are both kept, not reduced to a single LF.
  EXPECT_EQ(scenarios[0].texts.MAPNAME, "two\r\nlines.txt");
  EXPECT_EQ(scenarios[0].seed, 4294967295u);
  EXPECT_EQ(scenarios[1].name, "c");
  EXPECT_EQ(scenarios[1].line, 4);
  EXPECT_EQ(scenarios[1].row, 2);
  // A typed 0 is a real seed and must not be mistaken for a missing one.
  EXPECT_EQ(scenarios[1].seed, 0u);
}

// Lone CRs end lines as LF and CRLF do, in one table mixed, and count in the line numbers.
TEST(ScenarioTable, ReadsLoneCrLineEnds) {
  const std::string text =
      "scenario,map,n-ini\r"
      "a,map.txt,1\r"
      "b,\"m\r2.txt\",2\n"
      "c,n.txt,3\r\n"
      "d,o.txt,4\r";
  const std::vector<Scenario> scenarios = ReadScenarioText(text, "t.csv");
  ASSERT_EQ(scenarios.size(), 4u);
  EXPECT_EQ(scenarios[0].texts.MAPNAME, "map.txt");
  EXPECT_EQ(scenarios[0].texts.N_INI, "1");
  EXPECT_EQ(scenarios[1].texts.MAPNAME, "m\r2.txt");
  EXPECT_EQ(scenarios[2].line, 5);
  EXPECT_EQ(scenarios[3].texts.MAPNAME, "o.txt");
  EXPECT_EQ(scenarios[3].texts.N_INI, "4");
  EXPECT_EQ(scenarios[3].line, 6);
  EXPECT_RUN_ERROR(ReadScenarioText("map\rmap.txt\r1,2\r", "t.csv"),
                   "t.csv line 3: the row has 2 cells where the header has 1");
}

TEST(ScenarioTable, TakesTheLongestNameWhoseFoldersFit) {
  // The longest name allowed is set by the folder ".NAME.partial": 1 byte for the dot, 246 for the
  // name and 8 for ".partial" make exactly 255. One more byte is refused in the BadTable cases.
  const std::string name(246, 'x');
  EXPECT_EQ(ReadScenarioText("scenario\n" + name + "\n", "t.csv")[0].name, name);
}

TEST(ScenarioTable, IgnoresBlankLinesAtTheEnd) {
  // Lines holding only a space or a tab count as blank as well; in a one-column table they could
  // otherwise pass for rows with one cell. This holds only at the end of the table: a blank line
  // between two rows is read as a row with one cell and refused when the header has two.
  for (const char* ending : {"", "\n", "\n\n", "\r\n \r\n\t\n"}) {
    const std::string text = std::string("n-ini\n7") + ending;
    const std::vector<Scenario> scenarios = ReadScenarioText(text, "t.csv");
    ASSERT_EQ(scenarios.size(), 1u) << text;
    EXPECT_EQ(scenarios[0].texts.N_INI, "7") << text;
  }
}

TEST(ScenarioTable, FindsMapsBesideTheTable) {
  struct Case {
    const char* table;
    const char* map;
    const char* path;
  };
  // The folder is put in front of the map name as text: ".." is kept, not resolved, a table
  // without a folder adds nothing, and an absolute map path stands alone.
  const Case cases[] = {
      {"t.csv", "m.txt", "m.txt"},
      {"dir/t.csv", "m.txt", "dir/m.txt"},
      {"dir/t.csv", "maps/m.txt", "dir/maps/m.txt"},
      {"/a/b/t.csv", "../m.txt", "/a/b/../m.txt"},
      {"dir/t.csv", "/maps/m.txt", "/maps/m.txt"},
  };
  for (const Case& c : cases) {
    const std::vector<Scenario> s = ReadScenarioText(std::string("map\n") + c.map, c.table);
    EXPECT_EQ(s[0].map_path, c.path) << c.table << " " << c.map;
    // MAPNAME stays as typed; only map_path carries the folder.
    EXPECT_EQ(s[0].texts.MAPNAME, c.map);
  }
}

TEST(ScenarioTable, ReadsAFile) {
  TempDir dir;
  WriteFile("t.csv", "scenario,sink\nlow,0.25\n");
  const std::vector<Scenario> scenarios = ReadScenarioTable("t.csv");
  ASSERT_EQ(scenarios.size(), 1u);
  EXPECT_EQ(scenarios[0].name, "low");
  EXPECT_EQ(scenarios[0].texts.SINK, "0.25");
  EXPECT_RUN_ERROR(ReadScenarioTable("none.csv"),
                   "cannot read none.csv: No such file or directory");
  // On Linux a directory can be opened for reading and fails only at the first read, so a check of
  // the open alone would not catch this case.
  std::filesystem::create_directory("folder.csv");
  EXPECT_RUN_ERROR(ReadScenarioTable("folder.csv"), "cannot read folder.csv: Is a directory");
}

// The options' cells are kept as typed, files found from the table's folder; an empty cell
// leaves the option out of its row.
TEST(ScenarioTable, OptionColumnsKeepTheirCellsAndFindFilesBesideTheTable) {
  const std::vector<Scenario> scenarios = ReadScenarioText(
      "scenario,start,start_grid,years,landscape\n"
      "full,\"3,4\",grids/g.txt,0030,/abs/sched.csv\n"
      "bare,,,,\n",
      "runs/t.csv");
  ASSERT_EQ(scenarios.size(), 2u);
  // The options sit behind a pointer that is null when no option cell of the row is filled, so
  // code must test it before use. The bare row below shows the null case.
  ASSERT_NE(scenarios[0].options, nullptr);
  const ScenarioOptions& full = *scenarios[0].options;
  EXPECT_EQ(full.start, "3,4");
  EXPECT_EQ(full.start_grid, "grids/g.txt");
  EXPECT_EQ(full.years, "0030");
  EXPECT_EQ(full.landscape, "/abs/sched.csv");
  // Each file option has two fields: the text as typed and the path to open. A relative grid gets
  // the folder "runs/", while the absolute landscape path is left as it is.
  EXPECT_EQ(full.start_grid_path, "runs/grids/g.txt");
  EXPECT_EQ(full.landscape_path, "/abs/sched.csv");
  // Leading zeros do not mean octal: "0030" is 30 years, where an octal reading would give 24. The
  // text keeps its zeros, and ParseYears turns it into a number.
  EXPECT_EQ(ParseYears(full.years), 30);
  const Scenario& bare = scenarios[1];
  EXPECT_EQ(bare.options, nullptr);
  EXPECT_EQ(bare.texts.MAPNAME, "map.txt");
  EXPECT_EQ(ReadScenarioText("landscape\ns.csv\n", "t.csv")[0].options->landscape_path, "s.csv");
}

// Event cells are kept as typed and read as the command line reads its event options: several
// catastrophes or supplements in one cell, the harvest's least age in a column of its own. A row
// whose event cells are all empty has no options, as before the columns existed.
TEST(ScenarioTable, EventColumnsKeepTheirCellsAndReadTheirEvents) {
  const std::vector<Scenario> scenarios = ReadScenarioText(
      "scenario,harvest-min-age,ev-surv,ev-rep,ev-corr,ev-autocorr,catastrophe,harvest,"
      "supplement\n"
      "full,2,0.1,0.05,-0.5,0.25,0.1:0.5:0.5; 0.02:0:1,10%@5-50/5,\"3@2,4;1@5,6@1-9/2\"\n"
      "bare,,,,,,,,\n",
      "t.csv");
  ASSERT_EQ(scenarios.size(), 2u);
  ASSERT_NE(scenarios[0].options, nullptr);
  const ScenarioOptions& full = *scenarios[0].options;
  // The texts follow the order of kEventOptions, not of the columns: harvest-min-age is the first
  // event column of the table, but its "2" comes after the harvest text. A new entry in
  // kEventOptions shifts the positions expected here.
  EXPECT_EQ(full.event_texts, (std::array<std::string, kEventOptions.size()>{
                                  "0.1", "0.05", "-0.5", "0.25", "0.1:0.5:0.5; 0.02:0:1",
                                  "10%@5-50/5", "2", "3@2,4;1@5,6@1-9/2"}));
  // Each call to ReadEventOption adds one option to the same object, so the harvest and its least
  // age, which come from two cells, end up in one HARVEST. An empty optional as the result means
  // the text was accepted.
  EventOptions expected;
  for (const EventOptionInfo& option : kEventOptions) {
    // The index is the distance of the element from the start of the array, so the loop variable
    // has to stay a reference; the address of a copy would give a meaningless index.
    const std::string& text = full.event_texts[&option - kEventOptions.data()];
    ASSERT_EQ(ReadEventOption(option.name, text, expected), std::nullopt) << option.name;
  }
  const EventOptions& events = full.events;
  EXPECT_EQ(events.EV_SURV, 0.1);
  EXPECT_EQ(events.EV_REP, 0.05);
  EXPECT_EQ(events.EV_CORR, -0.5);
  EXPECT_EQ(events.EV_AUTOCORR, 0.25);
  // Semicolons separate the catastrophes, and a blank after one is allowed. The second,
  // "0.02:0:1", has probability 0.02 and survival factor 0.
  ASSERT_EQ(events.CATASTROPHES.size(), 2u);
  EXPECT_EQ(events.CATASTROPHES[1].probability, 0.02);
  EXPECT_EQ(events.CATASTROPHES[1].survival, 0);
  ASSERT_TRUE(events.HARVEST);
  // "10%@5-50/5" takes 10 percent from year 5 to year 50, every 5 years. The least age of 2 comes
  // from the harvest-min-age cell.
  EXPECT_EQ(events.HARVEST->percent, 10);
  EXPECT_EQ(events.HARVEST->min_age, 2);
  EXPECT_EQ(events.HARVEST->years.first, 5);
  EXPECT_EQ(events.HARVEST->years.every, 5);
  ASSERT_EQ(events.SUPPLEMENTS.size(), 2u);
  // The second supplement, "1@5,6@1-9/2", is one animal in column 5, row 6, in years 1 to 9, every
  // 2 years. The commas inside the cell are why it is quoted in the table.
  EXPECT_EQ(events.SUPPLEMENTS[1].column, 5);
  EXPECT_EQ(events.SUPPLEMENTS[1].years.last, 9);
  ASSERT_TRUE(expected.HARVEST);
  EXPECT_EQ(expected.HARVEST->min_age, events.HARVEST->min_age);
  EXPECT_EQ(expected.SUPPLEMENTS.size(), events.SUPPLEMENTS.size());
  EXPECT_EQ(scenarios[1].options, nullptr);
}

// The limit of 255 applies to the joined path, with its slash. A folder of 200 characters leaves
// room for a name of 54, since 200 + 1 + 54 = 255, and a name of 55 is refused. The default
// map.txt counts in the same way: 250 + 1 + 7 = 258. That last error gives a line but no column,
// as the table has no map column to point to.
TEST(ScenarioTable, SeedsAreDecimalAndMapPathsIncludeTheTablesFolder) {
  const std::vector<Scenario> seeded = ReadScenarioText("seed\n010\n4294967295\n", "s.csv");
  ASSERT_EQ(seeded.size(), 2u);
  // "010" is 10, not the 8 an octal reading would give.
  EXPECT_EQ(seeded[0].seed, 10u);
  EXPECT_EQ(seeded[1].seed, 4294967295u);
  // A name that fits alone, but not behind the folder of the table.
  const std::string folder(200, 'f');
  EXPECT_RUN_ERROR(ReadScenarioText("map\n" + std::string(55, 'm') + "\n", folder + "/s.csv"),
                   folder +
                       "/s.csv line 2, column 1 (map): the map's path is 256 characters "
                       "long; a map name has at most 255");
  EXPECT_EQ(
      ReadScenarioText("map\n" + std::string(54, 'm') + "\n", folder + "/s.csv")[0].map_path.size(),
      255u);
  // Without a map column the default map sits in the table's folder.
  EXPECT_RUN_ERROR(ReadScenarioText("n-ini\n1\n", std::string(250, 'f') + "/s.csv"),
                   std::string(250, 'f') +
                       "/s.csv line 2: the map's path is 258 characters "
                       "long; a map name has at most 255");
}

// One refused table and the error it must draw.
struct BadTable {
  std::string text;
  std::string message;  // after "s.csv"
};

// GoogleTest finds this overload by argument-dependent lookup, so it must stay in the namespace of
// BadTable. Without it a failing case would be shown as the raw bytes of the struct; PrintToString
// shows the table with its line ends and quotes escaped.
void PrintTo(const BadTable& c, std::ostream* os) {
  *os << ::testing::PrintToString(c.text);
}

// The fixture adds nothing of its own; it only ties the parameter type to the tests below.
class BadTables : public ::testing::TestWithParam<BadTable> {};

// The table is named without a folder, so path lengths in the messages are those of the cells
// alone: 256 letters give a path of 256 characters.
TEST_P(BadTables, AreRefusedWithTheirPlace) {
  EXPECT_RUN_ERROR(ReadScenarioText(GetParam().text, "s.csv"), "s.csv" + GetParam().message);
}

// Texts with a NUL byte are built with an explicit length, because a std::string made from a plain
// literal stops at the first NUL; the length must be recounted when such a text changes. For the
// name limit, 247 and 255 bytes draw the message about length, but 256 bytes can't be a folder
// name at all and draw that message instead. Cutting echoed text respects characters: after 59
// letters a two-byte character would end at byte 61, past the limit of 60, so it is dropped whole.
INSTANTIATE_TEST_SUITE_P(
    Cases, BadTables,
    ::testing::Values(
        BadTable{"", ": the table is empty"}, BadTable{"\xEF\xBB\xBF", ": the table is empty"},
        BadTable{" \n1\n", " line 1: the header is empty"},
        BadTable{"n-ini,,sink\n", " line 1, column 2: the column name is empty"},
        BadTable{"n-ini,foo\n1,2\n", " line 1, column 2: unknown column \"foo\""},
        BadTable{"sink,n-ini, sink\n", " line 1, column 3: column \"sink\" is already column 1"},
        BadTable{"n-ini,sink\r\n\r\n", ": the table has no scenarios"},
        BadTable{"n-ini,sink\n1,0.5\n1\n", " line 3: the row has 1 cell where the header has 2"},
        BadTable{"n-ini,sink\n1,0.5,3\n", " line 2: the row has 3 cells where the header has 2"},
        BadTable{"n-ini,sink\n1,0.5\n\n2,0.5\n",
                 " line 3: the row has 1 cell where the header has 2"},
        BadTable{"n-ini,rep-prob\n1,0.8\n2,\"0,8\"\n",
                 " line 3, column 2 (rep-prob): \"0,8\" is not a number"},
        BadTable{"n-ini\n2.5\n", " line 2, column 1 (n-ini): \"2.5\" is not an integer"},
        BadTable{"max-age\n3000000000\n",
                 " line 2, column 1 (max-age): \"3000000000\" is not an integer"},
        BadTable{"avg-steps\r\n1\r\nx\r\n",
                 " line 3, column 1 (avg-steps): \"x\" is not an integer"},
        BadTable{"sink\n1e999\n", " line 2, column 1 (sink): \"1e999\" is out of range"},
        BadTable{"betas\n1.5 \n", " line 2, column 1 (betas): \"1.5 \" is not a number"},
        BadTable{"seed,n-ini\n,5\n",
                 " line 2, column 1 (seed): \"\" is not a seed (a whole number from 0 to "
                 "4294967295)"},
        BadTable{"seed\n4294967296\n",
                 " line 2, column 1 (seed): \"4294967296\" is not a seed (a whole number from 0 "
                 "to 4294967295)"},
        BadTable{"seed\n$10\n",
                 " line 2, column 1 (seed): \"$10\" is not a seed (a whole number from 0 to "
                 "4294967295)"},
        BadTable{"map\n\"\"\n", " line 2, column 1 (map): the file name is empty"},
        BadTable{"scenario\n\"\"\n", " line 2, column 1 (scenario): the scenario name is empty"},
        BadTable{"scenario\na\nb\na\n",
                 " line 4, column 1 (scenario): the scenario name \"a\" is already used on "
                 "line 2"},
        BadTable{"scenario\na/b\n",
                 " line 2, column 1 (scenario): \"a/b\" cannot be a folder name"},
        BadTable{"scenario\na\\b\n",
                 " line 2, column 1 (scenario): \"a\\b\" cannot be a folder name"},
        BadTable{"scenario\n.\n", " line 2, column 1 (scenario): \".\" cannot be a folder name"},
        BadTable{"scenario\n..\n", " line 2, column 1 (scenario): \"..\" cannot be a folder name"},
        BadTable{"scenario,map\na,carte\xe9.txt\n",
                 " line 2, column 2 (map): the cell is not UTF-8 text"},
        BadTable{"scenario\nb\xed\xa0\x80\n",
                 " line 2, column 1 (scenario): the cell is not UTF-8 text"},
        BadTable{"scenario\n.hidden\n",
                 " line 2, column 1 (scenario): \".hidden\" cannot be a folder name"},
        BadTable{"scenario\nresults.csv\n",
                 " line 2, column 1 (scenario): \"results.csv\" is "
                 "the name of the sweep's results file"},
        BadTable{"scenario\nsensitivity.json\n",
                 " line 2, column 1 (scenario): \"sensitivity.json\" is "
                 "the name of a sweep's sensitivity file"},
        BadTable{"scenario\nsensitivity.png\n",
                 " line 2, column 1 (scenario): \"sensitivity.png\" is "
                 "the name of a sweep's sensitivity file"},
        BadTable{"scenario\nsummary.csv\n",
                 " line 2, column 1 (scenario): \"summary.csv\" is "
                 "the name of the sweep's per-year summary file"},
        BadTable{"scenario\na\tb\n",
                 " line 2, column 1 (scenario): \"a\tb\" cannot be a folder name"},
        // A NUL byte is shown escaped, in any cell, and never ends the message.
        BadTable{std::string("scenario,n-ini\na\0b,1\n", 21),
                 " line 2, column 1 (scenario): the cell \"a\\x00b\" holds a NUL byte"},
        BadTable{std::string("n-ini,map\n1,m\0.txt\n", 19),
                 " line 2, column 2 (map): the cell \"m\\x00.txt\" holds a NUL byte"},
        BadTable{std::string("n-ini,x\0y\n", 10), " line 1, column 2: unknown column \"x\\x00y\""},
        // The folders a scenario needs, ".NAME.partial" among them, must fit in 255 bytes.
        BadTable{"scenario\n" + std::string(247, 'x') + "\n",
                 " line 2, column 1 (scenario): the scenario name is 247 bytes long; a scenario "
                 "name has at most 246"},
        BadTable{"scenario\n" + std::string(255, 'x') + "\n",
                 " line 2, column 1 (scenario): the scenario name is 255 bytes long; a scenario "
                 "name has at most 246"},
        // Echoed texts are cut after 60 bytes, never inside a character.
        BadTable{"scenario\n" + std::string(256, 'x') + "\n", " line 2, column 1 (scenario): \"" +
                                                                  std::string(60, 'x') +
                                                                  "...\" cannot be a folder name"},
        BadTable{
            "n-ini\n" + std::string(59, 'y') + "\xc3\xa9" + std::string(1 << 20, 'y') + "\n",
            " line 2, column 1 (n-ini): \"" + std::string(59, 'y') + "...\" is not an integer"},
        // Seeds are decimal digits: no sign, blank or base.
        // A target is a width with the most runs, both in the row.
        BadTable{"target_width,max_sim\n0.1,\n",
                 " line 2: target_width needs max_sim in the same row"},
        BadTable{"target_width,max_sim\n,50\n",
                 " line 2: max_sim needs target_width in the same row"},
        BadTable{"target_width,max_sim\n1.5,50\n",
                 " line 2, column 1 (target_width): \"1.5\" is not a width (a number above 0, at "
                 "most 1)"},
        BadTable{
            "target_width,max_sim\n0.1,-5\n",
            " line 2, column 2 (max_sim): \"-5\" is not a number of runs (a whole number, 1 or "
            "more)"},
        BadTable{"seed\n-1\n",
                 " line 2, column 1 (seed): \"-1\" is not a seed (a whole number from 0 to "
                 "4294967295)"},
        BadTable{"seed\n+5\n",
                 " line 2, column 1 (seed): \"+5\" is not a seed (a whole number from 0 to "
                 "4294967295)"},
        BadTable{"seed\n99999999999999999999\n",
                 " line 2, column 1 (seed): \"99999999999999999999\" is not a seed (a whole "
                 "number from 0 to 4294967295)"},
        // The model reads only the first 255 characters of a map's path, which may name
        // another file: the table's folder counts too.
        BadTable{"n-ini,map\n1," + std::string(256, 'm') + "\n",
                 " line 2, column 2 (map): the map's path is 256 characters long; a map name has "
                 "at most 255"},
        // The batch's options: a start cell, a horizon, a grid whose path the reader reads whole.
        BadTable{"n-ini,start\n1,3;4\n",
                 " line 2, column 2 (start): \"3;4\" is not a cell COL,ROW (two whole numbers, 1 "
                 "or more)"},
        BadTable{"start\n\"0,4\"\n",
                 " line 2, column 1 (start): \"0,4\" is not a cell COL,ROW (two whole numbers, 1 "
                 "or more)"},
        BadTable{"start\n\" 3,4\"\n",
                 " line 2, column 1 (start): \" 3,4\" is not a cell COL,ROW (two whole numbers, "
                 "1 or more)"},
        BadTable{"years\n0\n",
                 " line 2, column 1 (years): \"0\" is not a number of years (a whole number from "
                 "1 to 10000)"},
        BadTable{"years\n10001\n",
                 " line 2, column 1 (years): \"10001\" is not a number of years (a whole number "
                 "from 1 to 10000)"},
        BadTable{"years\n1e2\n",
                 " line 2, column 1 (years): \"1e2\" is not a number of years (a whole number "
                 "from 1 to 10000)"},
        BadTable{"years,years\n", " line 1, column 2: column \"years\" is already column 1"},
        // Columns are spelled with dashes or underscores, once; a near name is suggested.
        BadTable{"start-grdi\n",
                 " line 1, column 1: unknown column \"start-grdi\"; did you mean \"start-grid\"?"},
        BadTable{"start_grid,start-grid\n",
                 " line 1, column 2: column \"start-grid\" is already column 1"},
        BadTable{"n-ini,start_grid\n1," + std::string(256, 'g') + "\n",
                 " line 2, column 2 (start_grid): the grid's path is 256 characters long; a map "
                 "name has at most 255"},
        BadTable{std::string("landscape\ns\0.csv\n", 16),
                 " line 2, column 1 (landscape): the cell \"s\\x00.csv\" holds a NUL byte"},
        // Event cells: their syntax is the table's to check, their ranges the batch's.
        BadTable{"n-ini,sink,n-sim,max-age,harvest\n1,0.5,2,9,10\n1,0.5,2,9,x\n",
                 " line 3, column 5 (harvest): \"x\" is not N or F% (animals or a percentage), "
                 "optionally @Y1-Y2 or @Y1-Y2/K"},
        BadTable{"catastrophe\n0.1:0.5:1;0.1:0.5\n",
                 " line 2, column 1 (catastrophe): \"0.1:0.5\" is not P:S:R (a probability, a "
                 "survival factor and a reproduction factor)"},
        BadTable{"supplement\n5@3\n",
                 " line 2, column 1 (supplement): \"5@3\" is not N@COL,ROW (animals and their "
                 "cell), optionally @Y1-Y2 or @Y1-Y2/K"},
        BadTable{"ev-surv\n\"0,1\"\n",
                 " line 2, column 1 (ev-surv): \"0,1\" is not a standard deviation, 0 or more"},
        BadTable{"harvest-min-age\n-1\n",
                 " line 2, column 1 (harvest-min-age): \"-1\" is not a whole number, 0 or more"},
        BadTable{"ev_srv\n",
                 " line 1, column 1: unknown column \"ev_srv\"; did you mean \"ev-surv\"?"},
        BadTable{"n-ini\n\"12\n", " line 2, column 1 (n-ini): the quoted cell is not closed"},
        BadTable{"n-ini\n\"12\"x\n", " line 2, column 1 (n-ini): text after the closing quote"},
        BadTable{"n-ini\n1\"2\n", " line 2, column 1 (n-ini): a quote inside an unquoted cell"},
        BadTable{"\"n-ini\nx", " line 1, column 1: the quoted cell is not closed"},
        // The quoted map cell spans two lines, so the next cell starts on line 3.
        BadTable{"map,n-ini\n\"a\nb\",x\n", " line 3, column 2 (n-ini): \"x\" is not an integer"}));

// Values the model runs with as they stand draw one warning a column and value, in the order
// of the parameters and then of the rows, naming at most ten rows.
TEST(ScenarioTable, WarnsOnceAColumnAndValue) {
  // Rows 1 and 4 to 14 have a rep-prob of 1.5, which is 12 rows: ten are named, from 1 and 4 up to
  // 12, and the other two become "and 2 more". Rows 1 and 3 share the n-sim of 0 and so share one
  // warning.
  std::string text = "n-sim,sink,rep-prob\n0,0.5,1.5\n2,1.5,0.8\n0,0.5,0.8\n";
  for (int row = 4; row <= 14; ++row) text += "1,0.5,1.5\n";
  // The header puts n-sim and sink before rep-prob, yet the rep-prob warning comes first: the
  // order is that of the parameters, whatever the order of the columns.
  const std::vector<std::string> expected = {
      "column rep-prob, rows 1, 4, 5, 6, 7, 8, 9, 10, 11, 12 and 2 more: \"1.5\" is outside 0..1; "
      "the model uses it as it stands",
      "column n-sim, rows 1, 3: \"0\" is not 1 or more; the batch has no runs",
      "column sink, row 2: \"1.5\" is outside 0..1; the model uses it as it stands",
  };
  EXPECT_EQ(ScenarioWarnings(ReadScenarioText(text, "t.csv")), expected);
  // Both ends of 0..1 are allowed and one run is enough, so these edge values draw no warning.
  EXPECT_EQ(ScenarioWarnings(ReadScenarioText("n-sim,sink\n1,0\n3,1\n", "t.csv")),
            std::vector<std::string>{});
}

// SplitMix64 gives 64 bits, of which the top 32 become the seed. Sweep seed 0 with row 1 gives the
// generator's first output from state 0, 0xE220A8397B1DCDAF, whose upper half 0xE220A839 is
// 3793791033. Sweep seed 0 with row 0 gives 0 because the mixing steps map 0 to itself. The cases
// with UINT64_MAX need arithmetic that wraps at 64 bits. A change in any of these values would
// give existing sweeps other seeds for the same rows.
TEST(DeriveSeed, IsTheUpperHalfOfSplitMix64) {
  struct Case {
    uint64_t sweep_seed;
    uint64_t row;
    uint32_t seed;
  };
  // Computed independently with Python integers.
  const Case cases[] = {
      {0, 0, 0u},
      {0, 1, 3793791033u},
      {1, 0, 1452414493u},
      {42, 1, 3184996902u},
      {42, 2, 686809907u},
      {UINT64_MAX, 1, 3839455607u},
      {12345678901234567890u, 7, 2546010779u},
      {0, UINT64_MAX, 862258118u},
  };
  for (const Case& c : cases) {
    // Both inputs are printed on failure, since the loop would not otherwise show which case
    // broke.
    EXPECT_EQ(DeriveSeed(c.sweep_seed, c.row), c.seed) << c.sweep_seed << " " << c.row;
  }
}

}  // namespace
}  // namespace marlune
