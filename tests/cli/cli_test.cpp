/*
 * Runs the whole command line program in a temporary folder and checks its exit status, its two
 * output texts and the files it leaves. A test makes a TempDir first, since names such as map.txt
 * are relative to it, writes its inputs there and passes arguments to RunCli, which returns the
 * status, out and err. Status 0 is success, 1 a failure of the run or its files, 2 a refused
 * option. Some tests compare with stored golden folders, others compare two batches that must
 * agree, and many check the folder's contents to prove that a refusal wrote nothing.
 */
#include "cli/cli.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "analysis/sha256.hpp"
#include "common/run_cli.hpp"
#include "common/temp_dir.hpp"
#include "figures/png.hpp"

#if defined(MARLUNE_RASTER_PLUGIN)
#include <stdlib.h>

#include "gis/raster_plugin.hpp"
#endif

namespace marlune {
namespace {

namespace fs = std::filesystem;

using Outcome = CliOutcome;

// The last line of a text, without its line end.
std::string LastLine(const std::string& text) {
  // For "a\nb\n" the end is 3, the search from index 2 finds the line end at 1, and "b" is
  // returned. In a text of one line rfind gives npos; npos + 1 wraps to 0, so the length is still
  // right. An empty text gives an empty line.
  const size_t end = text.size() - (text.empty() || text.back() != '\n' ? 0 : 1);
  const size_t begin = text.rfind('\n', end == 0 ? 0 : end - 1);
  return text.substr(begin == std::string::npos ? 0 : begin + 1, end - (begin + 1));
}

// The files of the folder, for checking that nothing was left behind.
std::vector<std::string> FolderContents() {
  // A directory iterator gives names in no fixed order, so they are sorted by byte value. Expected
  // lists must be written in that order too, for example "run1_year100.asc" before
  // "run1_year30.asc".
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(".")) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

// A map of 15 columns and 15 rows, large enough for the default start cell in column 11, row 14.
// Column 4 has code 1, the sink habitat, and column 9 code 0. The size line is 6 characters and
// each row 30; other tests rely on both when they cut off the first line or change one cell.
std::string SmallMap() {
  std::string map = "15 15\n";
  for (int y = 0; y < 15; ++y) map += "2 2 2 1 2 2 2 2 0 2 2 2 2 2 2\n";
  return map;
}

// Each golden folder holds a map, the options of a batch, the file it must write and its result.
class Golden : public ::testing::TestWithParam<std::string> {};

// The expected result decides what is checked: a text that begins with "error: " asks for status 1
// and that message, any other text for status 0 and that last line. The output file is compared in
// both cases, so a golden folder of a failing batch needs an output.txt as well.
TEST_P(Golden, WritesTheExpectedFileAndResult) {
  const fs::path folder = fs::path(MARLUNE_GOLDEN_DIR) / GetParam();
  TempDir dir;
  fs::copy_file(folder / "map.txt", "map.txt");
  std::vector<std::string> args;
  // The options are split at white space, with no quoting, so an option in an args file cannot
  // hold a blank.
  std::istringstream words(ReadFile((folder / "args").string()));
  for (std::string word; words >> word;) args.push_back(word);

  const Outcome outcome = RunCli(args);
  std::string result = ReadFile((folder / "result").string());
  while (!result.empty() && result.back() == '\n') result.pop_back();
  // rfind with position 0 looks at the start of the text alone, which makes it a test for a
  // prefix; the same idiom is used throughout these tests.
  if (result.rfind("error: ", 0) == 0) {
    EXPECT_EQ(outcome.status, 1);
    // The message stands alone, or in brackets after the description of what failed.
    const std::string message = result.substr(7);
    const size_t line = outcome.err.find("error: ");
    ASSERT_NE(line, std::string::npos) << outcome.err;
    const std::string shown = outcome.err.substr(line, outcome.err.find('\n', line) - line);
    EXPECT_TRUE(shown == result || shown.ends_with(" (" + message + ")")) << outcome.err;
  } else {
    EXPECT_EQ(outcome.status, 0) << outcome.err;
    EXPECT_EQ(LastLine(outcome.out), result);
  }
  // Comparing inside EXPECT_TRUE keeps a failure to one line; EXPECT_EQ would print both files
  // whole.
  EXPECT_TRUE(ReadFile("output.txt") == ReadFile((folder / "output.txt").string()))
      << "output.txt differs from the golden file";
}

INSTANTIATE_TEST_SUITE_P(Cases, Golden,
                         ::testing::Values("defaults-5-runs", "fractional-exponents",
                                           "map-too-small", "short-walks",
                                           "sink-heavy-extinctions"));

TEST(CommandLine, SameSeedSameFileAndTheSeedIsReported) {
  TempDir dir;
  WriteFile("map.txt", SmallMap());
  // 4294967295 is the largest seed a batch takes. The two calls of this test also cross the two
  // ways to write an option, "--seed N" and "--seed=N", which must mean the same.
  const Outcome first = RunCli({"--seed", "4294967295", "--n-sim=3"});
  ASSERT_EQ(first.status, 0) << first.err;
  EXPECT_EQ(first.err.rfind("seed: 4294967295\n", 0), 0u) << first.err;
  EXPECT_NE(first.err.find("run 3 of 3\n"), std::string::npos) << first.err;
  const std::string file = ReadFile("output.txt");
  // 3 runs of 100 years give 300 run rows, and the 100 mean rows follow: 400 lines.
  EXPECT_EQ(std::count(file.begin(), file.end(), '\n'), 400);
  EXPECT_EQ(RunCli({"--seed=4294967295", "--n-sim", "3"}).status, 0);
  EXPECT_EQ(ReadFile("output.txt"), file);
}

TEST(CommandLine, ClockSeedIsPrintedAndRepeatsTheBatch) {
  TempDir dir;
  WriteFile("map.txt", SmallMap());
  // Without --seed the seed is not known beforehand, so the test takes it from the first line of
  // err and gives it back to a second batch. Equal files show that the printed seed is the one the
  // batch ran with.
  const Outcome clock = RunCli({"--output", "a.txt"});
  ASSERT_EQ(clock.status, 0) << clock.err;
  ASSERT_EQ(clock.err.rfind("seed: ", 0), 0u);
  // "seed: " is 6 characters long; the digits run from there to the end of the first line.
  const std::string seed = clock.err.substr(6, clock.err.find('\n') - 6);
  EXPECT_EQ(RunCli({"--seed", seed, "--output", "b.txt"}).status, 0);
  EXPECT_EQ(ReadFile("a.txt"), ReadFile("b.txt"));
  EXPECT_FALSE(fs::exists("output.txt"));
}

TEST(CommandLine, TextsAreConvertedAsTheWindowConvertsThem) {
  TempDir dir;
  WriteFile("map.txt", SmallMap());
  // Not a number: no run, an empty file, success.
  for (const char* runs : {"--n-sim=abc", "--n-sim=1 ", "--n-sim=0", "--n-sim=-2"}) {
    // "1 " with a blank behind it is no number here, and is read as 0 like "abc". A batch without
    // runs still succeeds and writes an empty file, and its report is the one line "runs: 0".
    const Outcome o = RunCli({"--seed=1", runs});
    EXPECT_EQ(o.status, 0) << runs;
    EXPECT_EQ(o.out, "runs: 0\n") << runs;
    EXPECT_EQ(ReadFile("output.txt"), "") << runs;
  }
  // No initial population: every run is extinct from year 1.
  const Outcome empty = RunCli({"--seed=1", "--n-ini=100 ", "--n-sim=$2"});
  // "100 " is read as 0 for its trailing blank, so the runs start without animals. "$2" must be
  // read as a number: with no runs the report would have no line of the extinction probability.
  EXPECT_EQ(empty.status, 0);
  EXPECT_EQ(LastLine(empty.out), "extinction probability: 1.00");
  // Negative values pass in both forms.
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"--betas=-0.5"}, std::vector<std::string>{"--betas", "-0.5"}}) {
    // A value that begins with a minus sign must not be taken for an option when it stands as a
    // word of its own. Reaching the model's "Invalid argument" with status 1 proves that the value
    // got through; a refusal by the parser would be status 2.
    const Outcome o = RunCli(args);
    EXPECT_EQ(o.status, 1);
    EXPECT_NE(o.err.find("error: Invalid argument\n"), std::string::npos) << o.err;
  }
}

TEST(CommandLine, RunTimeErrorsExitWithStatusOne) {
  TempDir dir;
  WriteFile("map.txt", SmallMap());
  // A size line without any rows is enough here, because the start cell is checked against the
  // size, and the message tells of the size alone.
  WriteFile("small.txt", "10 20\n");
  WriteFile("bad.txt", "sixty 40\n");
  WriteFile("code.txt", "2 2\n1 1\n\n1 300\n");
  // Errors of the map and the output name the file, and for a map text the line and the text.
  const std::pair<std::vector<std::string>, std::string> cases[] = {
      {{"--betas=-1"}, "Division by zero"},
      {{"--betas=-0.5"}, "Invalid argument"},
      {{"--sink=1e400"}, "Floating point overflow"},
      {{"--avg-steps=-710"}, "Floating point overflow"},
      {{"--map=missing.txt"}, "missing.txt: File not found"},
      {{"--map=nofolder/map.txt"},
       "nofolder/map.txt: Invalid filename (a folder on the path does not exist)"},
      {{"--map="}, "the map file name is empty (File not found)"},
      {{"--map=bad.txt"}, "bad.txt line 1: \"sixty\" is not a number (Invalid input)"},
      {{"--map=code.txt"},
       "code.txt line 4, column 2 of row 2: \"300\" is not a habitat code from 0 to 255 (Range "
       "check error)"},
      {{"--map=small.txt"},
       "small.txt: the map has 10 columns and 20 rows; the start cell (column 11, row 14) needs "
       "at least 11 columns and 14 rows (Range check error)"},
      {{"--output=nofolder/out.txt"},
       "nofolder/out.txt: Invalid filename (a folder on the path does not exist)"},
  };
  for (const auto& [args, message] : cases) {
    const Outcome o = RunCli(args);
    EXPECT_EQ(o.status, 1) << message;
    // A failed batch prints nothing to out, not even part of a report, so a script that reads out
    // never gets half a result.
    EXPECT_EQ(o.out, "") << message;
    // The message is searched for and not compared whole, because these batches take their seed
    // from the clock and the seed line before the error differs from call to call.
    EXPECT_NE(o.err.find("error: " + message + "\n"), std::string::npos) << o.err;
  }
}

TEST(CommandLine, BadOptionsGiveUsageAndStatusTwo) {
  TempDir dir;
  // No map is written in this test. The refusals must therefore come from the options alone,
  // before the program looks for its inputs.
  for (const std::vector<std::string>& args : {std::vector<std::string>{"--no-such-option"},
                                               {"--seed"},
                                               {"--seed=-1"},
                                               {"--seed=4294967296"},
                                               {"--seed=abc"},
                                               {"stray"}}) {
    const Outcome o = RunCli(args);
    EXPECT_EQ(o.status, 2) << args[0];
    // The name of one option serves as the sign that the usage was printed. A refusal puts it on
    // err with status 2, while --help below puts it on out with status 0.
    EXPECT_NE(o.err.find("--avg-steps"), std::string::npos) << "usage shown for " << args[0];
    EXPECT_FALSE(fs::exists("output.txt"));
  }
  const Outcome help = RunCli({"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_NE(help.out.find("--n-ini"), std::string::npos);
}

TEST(CommandLine, ProgressBarOnATerminal) {
  TempDir dir;
  WriteFile("map.txt", SmallMap());
  // The second argument of RunCli makes the program behave as on a terminal: progress is one bar
  // redrawn after a carriage return, in place of the lines "run 3 of 3" that a plain err gets.
  const Outcome o = RunCli({"--seed=3", "--n-sim=2"}, true);
  ASSERT_EQ(o.status, 0);
  EXPECT_NE(o.err.find("] run 2 of 2"), std::string::npos) << o.err;
  EXPECT_NE(o.err.find('\r'), std::string::npos);
}

TEST(CommandLine, BundledMapRunsWithTheDefaults) {
  TempDir dir;
  // The map that comes with the sources is used with default options and a fixed seed. Only the
  // start of the last line is checked, so the test does not depend on the value that follows it.
  fs::copy_file(fs::path(MARLUNE_SOURCE_DIR) / "map.txt", "map.txt");
  const Outcome o = RunCli({"--seed=42"});
  EXPECT_EQ(o.status, 0) << o.err;
  EXPECT_EQ(LastLine(o.out).rfind("extinction probability: ", 0), 0u);
}

// Copies the golden map into the current folder and returns the words of the args file. A TempDir
// must exist before the call, and it can be made once per folder, since copy_file refuses to
// overwrite an existing map.txt.
std::vector<std::string> GoldenArgs(const std::string& name) {
  const fs::path folder = fs::path(MARLUNE_GOLDEN_DIR) / name;
  fs::copy_file(folder / "map.txt", "map.txt");
  std::vector<std::string> args;
  std::istringstream words(ReadFile((folder / "args").string()));
  for (std::string word; words >> word;) args.push_back(word);
  return args;
}

// What a batch reports of itself equals what summarize makes of its output file, apart from
// what only the batch knows.
class GoldenReport : public ::testing::TestWithParam<std::string> {};

TEST_P(GoldenReport, EqualsTheSummaryOfItsOutputFile) {
  TempDir dir;
  // The test reads the seed from args[1], so an args file used here must begin with "--seed" and
  // the number as two words. The further options are appended at the end, which leaves that
  // position alone.
  std::vector<std::string> args = GoldenArgs(GetParam());
  const std::vector<std::string> files = {"--report",   "batch.json", "--summary",    "batch.csv",
                                          "--table",    "table.csv",  "--quasi",      "30",
                                          "--risk",     "risk.csv",   "--risk-years", "10,50",
                                          "--risk-svg", "batch.svg",  "--risk-png",   "batch.png"};
  args.insert(args.end(), files.begin(), files.end());
  const Outcome batch = RunCli(args);
  ASSERT_EQ(batch.status, 0) << batch.err;
  // The quasi threshold and the risk years are given again because the output file holds counts
  // alone. With other values the two reports would differ for that reason and not for a fault in
  // reading.
  const Outcome summary =
      RunCli({"summarize", "output.txt", "--report", "read.json", "--summary", "read.csv",
              "--table", "read-table.csv", "--quasi", "30", "--risk", "read-risk.csv",
              "--risk-years", "10,50", "--risk-svg", "read.svg", "--risk-png", "read.png"});
  ASSERT_EQ(summary.status, 0) << summary.err;
  // The batch's short report adds where the animals lived, before its last line.
  const size_t habitat_lines = batch.out.find("animal-years in sink habitat: ");
  ASSERT_NE(habitat_lines, std::string::npos) << batch.out;
  // The search starts at the habitat lines, so what is cut out below is exactly the stretch from
  // the first of them to the last line of the report. The rest has to match the summary text
  // character for character.
  const size_t last_line = batch.out.find("extinction probability: ", habitat_lines);
  ASSERT_NE(last_line, std::string::npos) << batch.out;
  EXPECT_EQ(summary.out, batch.out.substr(0, habitat_lines) + batch.out.substr(last_line));
  EXPECT_EQ(summary.out.find("sink habitat"), std::string::npos);
  EXPECT_EQ(ReadFile("read.csv"), ReadFile("batch.csv"));
  EXPECT_EQ(ReadFile("read-table.csv"), ReadFile("table.csv"));
  EXPECT_EQ(ReadFile("read-risk.csv"), ReadFile("risk.csv"));
  // The pictures differ in their caption alone: the batch knows its seed.
  const std::string seed_caption = "seed " + args[1] + "</text>";
  // The caption is the one intended difference between the pictures. It is asserted to be there
  // first, since replace() with npos would throw; after the exchange the two SVG texts must be
  // equal.
  std::string batch_svg = ReadFile("batch.svg");
  ASSERT_NE(batch_svg.find(seed_caption), std::string::npos);
  batch_svg.replace(batch_svg.find(seed_caption), seed_caption.size(),
                    "read from an output file</text>");
  EXPECT_EQ(ReadFile("read.svg"), batch_svg);
  // The PNGs are the pictures of the SVGs.
  EXPECT_EQ(ReadFile("batch.png"), PngOfSvg(ReadFile("batch.svg")));
  // Each PNG is compared with one drawn from its own SVG, not with the other PNG, because the
  // captions differ and so do the pixels.
  EXPECT_EQ(ReadFile("read.png"), PngOfSvg(ReadFile("read.svg")));

  // Left non-const, as the keys that only the batch can know are checked and then taken out. What
  // remains must equal the report made from the file, so a new key in one of the two reports fails
  // here until it is listed.
  nlohmann::json from_batch = nlohmann::json::parse(ReadFile("batch.json"));
  const nlohmann::json from_file = nlohmann::json::parse(ReadFile("read.json"));
  EXPECT_EQ(from_batch["seed"], std::stoul(args[1]));
  EXPECT_EQ(from_batch["map"]["file"], "map.txt");
  EXPECT_EQ(from_batch["map"]["sha256"].get<std::string>().size(), 64u);
  // The number of runs equals n-sim because these batches have no target width, which could add
  // runs.
  EXPECT_EQ(from_batch["parameters"]["n-sim"]["value"], from_batch["runs"]);
  for (const char* batch_only : {"seed", "parameters", "map"}) {
    EXPECT_FALSE(from_file.contains(batch_only)) << batch_only;
    from_batch.erase(batch_only);
  }
  // An output file does not say where the animals stood.
  EXPECT_TRUE(from_file["habitat_use"].is_null());
  // The batch must have counted animals before its habitat figures are set to null for the
  // comparison; otherwise an empty record would pass unseen.
  EXPECT_GT(from_batch["habitat_use"]["animal_years"].get<int64_t>(), 0);
  from_batch["habitat_use"] = nullptr;
  EXPECT_EQ(from_batch, from_file);
  EXPECT_EQ(from_file["quasi_extinction_threshold"], 30);
}

// A folder listed here must hold a batch that ends with status 0, as the test asserts, and its
// args file must begin with the seed.
INSTANTIATE_TEST_SUITE_P(Cases, GoldenReport,
                         ::testing::Values("defaults-5-runs", "fractional-exponents", "short-walks",
                                           "sink-heavy-extinctions"));

// The model's own rule written as tables (code 1 scaled by the batch's sink factor, other codes
// and every age by 1) runs each golden batch exactly: the same output file, and the same report
// apart from the entries of the two tables.
class NeutralTables : public ::testing::TestWithParam<std::string> {};

TEST_P(NeutralTables, KeepTheGoldenFilesAndReport) {
  TempDir dir;
  std::vector<std::string> args = GoldenArgs(GetParam());
  // The sink factor is taken as text, so the table holds the very digits of the option. It is
  // found in the form "--sink=V" alone; an args file with "--sink V" would stop at the assertion
  // below.
  std::string sink;
  for (const std::string& arg : args) {
    if (arg.starts_with("--sink=")) sink = arg.substr(7);
  }
  ASSERT_FALSE(sink.empty());
  // Code 1 has the sink factor in sett, rep and surv, the other codes have 1, and the capacity
  // cell is left empty, which means no limit and appears as null in the report. With --sink=0.75
  // the row of code 1 is "1,0.75,0.75,0.75,".
  WriteFile("habitat.csv", "code,sett,rep,surv,capacity\n0,1,1,1,\n1," + sink + "," + sink + "," +
                               sink + ",\n2,1,1,1,\n3,1,1,1,\n");
  // Age 3 is split into a row for each sex and the other ages use "both". The factors are all 1,
  // so the different ways to write a row are read without changing a rate.
  WriteFile("ages.csv", "age,sex,rep,surv\n0,both,1,1\n3,f,1,1\n3,m,1,1\n10,both,1,1\n");
  // The report option is put last so that args.back() can rename it for the second batch. The
  // order matters: the two table options are inserted only after the rename.
  args.push_back("--report=plain.json");
  ASSERT_EQ(RunCli(args).status, 0);
  const std::string golden = ReadFile("output.txt");
  // The batch without tables must match the golden file first. A later difference can then be laid
  // to the tables.
  EXPECT_EQ(golden, ReadFile((fs::path(MARLUNE_GOLDEN_DIR) / GetParam() / "output.txt").string()));
  args.back() = "--report=tables.json";
  args.insert(args.end(), {"--habitat-table=habitat.csv", "--age-rates=ages.csv"});
  const Outcome o = RunCli(args);
  ASSERT_EQ(o.status, 0) << o.err;
  EXPECT_TRUE(ReadFile("output.txt") == golden) << "output.txt differs from the golden file";
  // ordered_json keeps the keys in the order of the file and compares that order too. Once the two
  // table entries are erased, the reports must agree in order as well as in content.
  nlohmann::ordered_json with = nlohmann::ordered_json::parse(ReadFile("tables.json"));
  EXPECT_EQ(with["habitat_table"]["codes"][1]["rep"], std::stod(sink));
  EXPECT_TRUE(with["habitat_table"]["codes"][1]["capacity"].is_null());
  EXPECT_EQ(with["age_rates"]["rows"][0]["sex"], "both");
  with.erase("habitat_table");
  with.erase("age_rates");
  EXPECT_EQ(with, nlohmann::ordered_json::parse(ReadFile("plain.json")));
}

// Deaths on the walk are drawn by the passes that scale the rates as by the plain ones: with
// neutral tables a batch whose steps kill writes what it writes without the tables.
TEST(CommandLine, StepDeathsWithNeutralTablesRunAsWithout) {
  TempDir dir;
  WriteFile("map.txt", SmallMap());
  // The columns stand in another order than in the other test, and code 2 alone is listed. The map
  // also has codes 0 and 1; as the results must not change, a code without a row keeps the rates
  // it has without a table.
  WriteFile("habitat.csv", "code,rep,surv,sett\n2,1,1,1\n");
  WriteFile("ages.csv", "age,sex,rep,surv\n0,both,1,1\n4,f,1,1\n");
  WriteFile("cost.csv", "code,mortality\n0,0.5\n");
  const std::vector<std::string> plain = {"--seed=3",
                                          "--n-sim=4",
                                          "--n-ini=40",
                                          "--years=40",
                                          "--avg-steps=8",
                                          "--step-mortality=0.05",
                                          "--step-cost=cost.csv"};
  // The plain options are kept apart and copied, because the report name at the end of the copy is
  // changed between the two batches.
  std::vector<std::string> args = plain;
  args.push_back("--report=plain.json");
  ASSERT_EQ(RunCli(args).status, 0);
  const std::string expected = ReadFile("output.txt");
  args.back() = "--report=tables.json";
  args.insert(args.end(), {"--habitat-table=habitat.csv", "--age-rates=ages.csv"});
  const Outcome o = RunCli(args);
  ASSERT_EQ(o.status, 0) << o.err;
  EXPECT_TRUE(ReadFile("output.txt") == expected) << "output.txt differs without the tables";
  nlohmann::ordered_json with = nlohmann::ordered_json::parse(ReadFile("tables.json"));
  with.erase("habitat_table");
  with.erase("age_rates");
  EXPECT_EQ(with, nlohmann::ordered_json::parse(ReadFile("plain.json")));
  // Guards against a test that proves nothing: if no animal died on a walk, equal files would say
  // nothing about how such deaths are drawn.
  EXPECT_GT(with["events"]["died_dispersing"].get<int64_t>(), 0);
  // The steps did kill: the same batch on free walks writes another file.
  ASSERT_EQ(RunCli({"--seed=3", "--n-sim=4", "--n-ini=40", "--years=40", "--avg-steps=8"}).status,
            0);
  // The batch before this line leaves out the two options of step deaths, so an equal file would
  // mean that they had no effect.
  EXPECT_FALSE(ReadFile("output.txt") == expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, NeutralTables,
                         ::testing::Values("defaults-5-runs", "fractional-exponents", "short-walks",
                                           "sink-heavy-extinctions"));

// A fault of a habitat table or of a table of rates by age is refused before anything is
// written, naming the file, the line and the value.
TEST(CommandLine, BadRateTablesAreRefusedBeforeAnythingIsWritten) {
  TempDir dir;
  WriteFile("map.txt", SmallMap());
  const struct {
    const char* option;
    const char* text;
    std::string err;
  } cases[] = {
      {"--habitat-table", "code,rep,surv,sett\n1,0.5,0.5,0.5\n256,1,1,1\n",
       "t.csv line 3, column 1 (code): \"256\" is not a habitat code (a whole number from 0 to "
       "255)"},
      {"--habitat-table", "code,rep,surv,sett\n-1,1,1,1\n",
       "t.csv line 2, column 1 (code): \"-1\" is not a habitat code (a whole number from 0 to "
       "255)"},
      {"--habitat-table", "code,rep,surv,sett\n2,1,-0.5,1\n",
       "t.csv line 2, column 3 (surv): \"-0.5\" is not a multiplier (a number, 0 or more)"},
      {"--habitat-table", "code,rep,surv,sett\n2,1,1,0,8\n",
       "t.csv line 2: the row has 5 cells where the header has 4"},
      {"--habitat-table", "code,rep,surv,sett\n2,1,1,1\n3,1,1,1\n2,0,0,0\n",
       "t.csv line 4, column 1 (code): code 2 is given again (first on line 2)"},
      {"--habitat-table", "code,rep,surv,sett,capacity\n2,1,1,1,two\n",
       "t.csv line 2, column 5 (capacity): \"two\" is not a capacity (a whole number, 0 or more; "
       "empty for none)"},
      {"--habitat-table", "code,rep,surv\n2,1,1\n",
       "t.csv line 1: the header has no column \"sett\""},
      {"--habitat-table", "code,rep,surv,sett,quality\n2,1,1,1,x\n",
       "t.csv line 1, column 5: unknown column \"quality\" (a habitat table has the columns code, "
       "rep, surv, sett and capacity)"},
      {"--habitat-table", "code,rep,surv,sett\n", "t.csv: the habitat table has no rows"},
      {"--age-rates", "age,sex,rep,surv\n4,f,0.5x,1\n",
       "t.csv line 2, column 3 (rep): \"0.5x\" is not a multiplier (a number, 0 or more)"},
      {"--age-rates", "age,sex,rep,surv\n4,x,1,1\n",
       "t.csv line 2, column 2 (sex): \"x\" is not a sex (f, m or both)"},
      {"--age-rates", "age,sex,rep,surv\n4,f,1,1\n4,both,1,1\n",
       "t.csv line 3, column 1 (age): age 4 of females is given again (first on line 2)"},
      {"--age-rates", "age,sex,rep,surv\n100001,f,1,1\n",
       "t.csv line 2, column 1 (age): \"100001\" is not an age (a whole number from 0 to 100000)"},
  };
  // The table file is written anew for each case under one name, so the messages can be given in
  // full. They are compared whole: no seed line and no usage may stand beside them.
  for (const auto& c : cases) {
    WriteFile("t.csv", c.text);
    const Outcome o =
        RunCli({"--seed=1", "--n-sim=2", std::string(c.option) + "=t.csv", "--report=r.json"});
    EXPECT_EQ(o.status, 2) << c.text;
    EXPECT_EQ(o.err, "marlune-cli: " + std::string(c.option) + ": " + c.err + "\n");
    // --report is given and the default output is due, so a program that opened its files before
    // reading the table would leave output.txt or r.json in this list.
    EXPECT_EQ(FolderContents(), (std::vector<std::string>{"map.txt", "t.csv"})) << c.text;
  }
  const Outcome missing = RunCli({"--seed=1", "--age-rates=none.csv"});
  EXPECT_EQ(missing.status, 2);
  // The text after the prefix is the system's reason for the failure, which the test leaves open.
  EXPECT_EQ(missing.err.rfind("marlune-cli: --age-rates: cannot read none.csv: ", 0), 0u)
      << missing.err;
}

TEST(CommandLine, HumanReportOfABatch) {
  TempDir dir;
  // The figures hang together. 7 of 12 runs died out, which leaves 5 extant. Those give 5 * 99 =
  // 495 year pairs, and a run extinct in year y gives y - 2; with the seven years summing to 227
  // that is 227 - 14 = 213, together 708. The last line rounds the 0.5833 to two places.
  const Outcome o = RunCli(GoldenArgs("sink-heavy-extinctions"));
  ASSERT_EQ(o.status, 0) << o.err;
  EXPECT_EQ(o.out,
            "runs: 12\n"
            "extinct by year 100: 7 of 12 runs (0.5833, 95% CI 0.3195 to 0.8067)\n"
            "year of extinction: mean 32.4, median 32.0, range 16 to 48\n"
            "final N of extant runs: 218.2 +- 74.18 (SD, 5 runs)\n"
            "growth rate r: -0.02176 +- 0.004955 (SE, 708 year pairs)\n"
            "expected minimum abundance: 11.5 (95% CI 3.353 to 19.65, 12 runs)\n"
            "animal-years in sink habitat: 16.1% (9047 of 56279)\n"
            "cells occupied: 153 of 504 habitat cells, 76 of 264 sink cells\n"
            "extinction probability: 0.58\n");
}

TEST(CommandLine, TextsThatAreNotNumbersWarnOrFailWhenStrict) {
  TempDir dir;
  WriteFile("map.txt", SmallMap());
  const Outcome warned = RunCli({"--seed=1", "--n-sim=1", "--rep-prob=0,8", "--n-ini=1e2"});
  // "1e2" is a number but not a whole one, so --n-ini is read as 0 and not as 100. The batch still
  // runs and succeeds, and as it starts without animals its extinction probability is 1.00.
  EXPECT_EQ(warned.status, 0) << warned.err;
  EXPECT_NE(warned.err.find("warning: --n-ini: \"1e2\" is not a whole number; it is read as 0\n"),
            std::string::npos)
      << warned.err;
  EXPECT_NE(warned.err.find("warning: --rep-prob: \"0,8\" is not a number; it is read as 0\n"),
            std::string::npos);
  EXPECT_EQ(LastLine(warned.out), "extinction probability: 1.00");

  // The output file of the first batch is removed, so that the folder check after the strict call
  // shows what that call wrote, which must be nothing.
  fs::remove("output.txt");
  const Outcome strict = RunCli({"--seed=1", "--strict", "--sink=", "--n-sim=1"});
  EXPECT_EQ(strict.status, 2);
  // The whole of err is compared: with --strict the refusal comes before the seed is printed.
  EXPECT_EQ(strict.err, "marlune-cli: --sink: \"\" is not a number\n");
  EXPECT_EQ(FolderContents(), std::vector<std::string>{"map.txt"});

  // Texts the window reads in full pass silently, strict or not.
  const Outcome clean =
      RunCli({"--seed=1", "--strict", "--n-sim=$1", "--sink= 1e-1", "--n-ini=+7"});
  // A leading blank, a leading plus sign, an exponent and the "$" form are all read in full, so
  // --strict has nothing to refuse. A trailing blank, tested further up, is not accepted.
  EXPECT_EQ(clean.status, 0) << clean.err;
  EXPECT_EQ(clean.err.find("warning"), std::string::npos) << clean.err;
}

// Values the model runs with as it reads them, but which are almost never meant: a warning, or
// with --strict a refusal (status 2) before anything is written.
TEST(CommandLine, ValuesTheModelRunsWithAsTheyStandWarnOrFailWhenStrict) {
  TempDir dir;
  WriteFile("map.txt", SmallMap());
  // Each text is the warning in full: the fault, then after a semicolon what is done about it.
  // "2.5" is a number but not a whole one, "many" is neither, and the two get different words. A
  // value outside 0..1 is used unchanged, not cut to the range.
  const std::pair<std::string, std::string> cases[] = {
      {"--n-sim=2.5",
       "--n-sim: \"2.5\" is not a whole number; it is read as 0; the batch has no runs"},
      {"--n-sim=many", "--n-sim: \"many\" is not a number; it is read as 0; the batch has no runs"},
      {"--n-sim=0", "--n-sim: \"0\" is not 1 or more; the batch has no runs"},
      {"--n-sim=-3", "--n-sim: \"-3\" is not 1 or more; the batch has no runs"},
      {"--rep-prob=1.5", "--rep-prob: \"1.5\" is outside 0..1; the model uses it as it stands"},
      {"--surv-prob=-0.1", "--surv-prob: \"-0.1\" is outside 0..1; the model uses it as it stands"},
      {"--sett-prob=2", "--sett-prob: \"2\" is outside 0..1; the model uses it as it stands"},
      {"--sink=1.01", "--sink: \"1.01\" is outside 0..1; the model uses it as it stands"},
      {"--max-age=ten", "--max-age: \"ten\" is not a number; it is read as 0"},
  };
  for (const auto& [option, warning] : cases) {
    const Outcome warned = RunCli({"--seed=1", "--n-ini=5", option});
    EXPECT_EQ(warned.status, 0) << warned.err;
    // Found at position 0, so the warning comes before the seed line and everything else.
    EXPECT_EQ(warned.err.rfind("warning: " + warning + "\n", 0), 0u) << warned.err;

    fs::remove("output.txt");
    const Outcome strict = RunCli({"--seed=1", "--strict", option});
    EXPECT_EQ(strict.status, 2) << option;
    // The refusal is the warning up to its first semicolon, without what follows, since nothing is
    // run: "--sink: \"1.01\" is outside 0..1".
    EXPECT_EQ(strict.err, "marlune-cli: " + warning.substr(0, warning.find(';')) + "\n");
    EXPECT_EQ(FolderContents(), std::vector<std::string>{"map.txt"}) << option;
  }
  // The edges of the ranges pass silently.
  const Outcome edges = RunCli({"--seed=1", "--strict", "--n-sim=1", "--rep-prob=0",
                                "--surv-prob=1", "--sett-prob=1.0", "--sink=0"});
  // 0 and 1 themselves lie inside the range, and one run is enough; a check written with the wrong
  // comparison would refuse them here.
  EXPECT_EQ(edges.status, 0) << edges.err;
  EXPECT_EQ(edges.err.find("warning"), std::string::npos) << edges.err;
}

TEST(CommandLine, QuasiThresholdMustBeACount) {
  TempDir dir;
  WriteFile("map.txt", SmallMap());
  for (const char* text : {"abc", "-1", "2.5", ""}) {
    // The option is tried with a batch and with summarize. In the second form output.txt does not
    // exist, so the refusal also shows that the option is checked before the file is opened.
    for (const bool summarize : {false, true}) {
      std::vector<std::string> args = {"--quasi", text};
      // The name of the subcommand has to stand before its options, hence the insertion at the
      // front.
      if (summarize) args.insert(args.begin(), {"summarize", "output.txt"});
      const Outcome o = RunCli(args);
      EXPECT_EQ(o.status, 2) << text;
      EXPECT_EQ(o.err, "marlune-cli: --quasi: \"" + std::string(text) +
                           "\" is not a count (a whole number, 0 or more)\n");
    }
  }
  EXPECT_EQ(FolderContents(), std::vector<std::string>{"map.txt"});
}

TEST(CommandLine, RiskYearsMustLieInTheHorizon) {
  TempDir dir;
  WriteFile("map.txt", SmallMap());
  // The first two texts are no list of years: 0 is below the first year, and "10,,20" has an empty
  // item. "20,31" is a good list, and fails because --years 30 ends the horizon one year earlier.
  const struct {
    const char* text;
    const char* err;
  } cases[] = {
      {"0", "\"0\" is not a list of years (whole numbers, 1 or more, separated by commas)"},
      {"10,,20",
       "\"10,,20\" is not a list of years (whole numbers, 1 or more, separated by commas)"},
      {"20,31", "year 31 lies outside the years 1..30 of the runs"},
  };
  for (const auto& c : cases) {
    for (const bool summarize : {false, true}) {
      std::vector<std::string> args = {"--years", "30", "--risk-years", c.text, "--risk", "r.csv"};
      if (summarize) args.insert(args.begin(), {"summarize", "output.txt"});
      const Outcome o = RunCli(args);
      EXPECT_EQ(o.status, 2) << c.text;
      EXPECT_EQ(o.err, "marlune-cli: --risk-years: " + std::string(c.err) + "\n");
    }
  }
  EXPECT_EQ(FolderContents(), std::vector<std::string>{"map.txt"});
}

TEST(CommandLine, ResultFilesAppearWholeOrNotAtAll) {
  TempDir dir;
  WriteFile("map.txt", SmallMap());
  // An unwritable report fails before the batch: no output file, no leftovers.
  const Outcome unwritable =
      RunCli({"--seed=1", "--report", "nofolder/r.json", "--table", "t.csv"});
  EXPECT_EQ(unwritable.status, 1);
  // The message stands without a seed line, so the report's folder is tried before the batch
  // starts. Nor may the table, which could have been written, be left behind.
  EXPECT_EQ(unwritable.err, "error: cannot write nofolder/r.json: No such file or directory\n");
  EXPECT_EQ(FolderContents(), std::vector<std::string>{"map.txt"});
  // A map name that is not UTF-8 is written with replacement characters.
  fs::copy_file("map.txt", "carte\xe9.txt");
  ASSERT_EQ(RunCli({"--seed=1", "--n-sim=1", "--map=carte\xe9.txt", "--report", "r.json"}).status,
            0);
  // The byte e9 alone is not valid UTF-8. The file is still opened under its true name, while the
  // report, which has to be valid JSON, holds the three bytes ef bf bd of the replacement
  // character in its place.
  EXPECT_EQ(nlohmann::json::parse(ReadFile("r.json"))["map"]["file"], "carte\xef\xbf\xbd.txt");
  // The files of this part are removed so that the last folder check sees what the failing batch
  // wrote.
  fs::remove("carte\xe9.txt");
  fs::remove("r.json");
  fs::remove("output.txt");
  // A batch that fails leaves no report.
  const Outcome failed = RunCli({"--seed=1", "--betas=-1", "--report", "r.json"});
  EXPECT_EQ(failed.status, 1);
  // output.txt is there because the failure comes after the batch has begun its output file. The
  // report is written only by a batch that ends well.
  EXPECT_EQ(FolderContents(), (std::vector<std::string>{"map.txt", "output.txt"}));
}

// The lines of a text, each without its line end.
std::vector<std::string> TextLines(const std::string& text) {
  // getline cuts at the line feed; the carriage return of a "\r\n" file is dropped here, so files
  // with either line end can be compared. A last line without a line end is returned too.
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  return lines;
}

TEST(CommandLine, StartAndYearsAtTheirDefaultsChangeNothing) {
  TempDir dir;
  WriteFile("map.txt", SmallMap());
  const std::vector<std::string> base = {"--seed=9", "--n-sim=3", "--table=t.csv",
                                         "--summary=s.csv", "--report=r.json"};
  ASSERT_EQ(RunCli(base).status, 0);
  const std::string output = ReadFile("output.txt"), table = ReadFile("t.csv"),
                    summary = ReadFile("s.csv");
  nlohmann::json report = nlohmann::json::parse(ReadFile("r.json"));
  // The report does not mention the default start cell. That is why the key has to be taken out
  // below before two reports can be compared.
  EXPECT_FALSE(report.contains("start"));
  for (const std::vector<std::string>& extra :
       {std::vector<std::string>{"--start", "11,14", "--years", "100"},
        {"--start=11,14"},
        {"--years=100"}}) {
    // Each extra set is added to the same base options, and the files of the batch before are
    // overwritten, so the first results had to be read into memory.
    std::vector<std::string> args = base;
    args.insert(args.end(), extra.begin(), extra.end());
    ASSERT_EQ(RunCli(args).status, 0) << extra[0];
    EXPECT_EQ(ReadFile("output.txt"), output) << extra[0];
    EXPECT_EQ(ReadFile("t.csv"), table) << extra[0];
    EXPECT_EQ(ReadFile("s.csv"), summary) << extra[0];
    // The report records a start cell that was given, and nothing else changes.
    nlohmann::json given = nlohmann::json::parse(ReadFile("r.json"));
    // The list is looked at by its first option alone, so a set that gives a start cell has to
    // name it first.
    const bool start_given = extra[0].rfind("--start", 0) == 0;
    EXPECT_EQ(given.contains("start"), start_given) << extra[0];
    if (start_given) {
      EXPECT_EQ(given["start"], nlohmann::json({{"column", 11}, {"row", 14}}));
      given.erase("start");
    }
    EXPECT_EQ(given, report) << extra[0];
  }
}

// The draws of a year do not depend on the horizon: a run of 20 years is the first 20 years of
// the run of 100 with the same generator state. Each run after the first starts where the
// generator stands after the one before, so only the first run of a batch is shared.
TEST(CommandLine, AShorterHorizonIsTheBeginningOfTheLongerOne) {
  TempDir dir;
  WriteFile("map.txt", SmallMap());
  // With one run the whole shorter batch can be checked against the longer one. With three, the
  // later runs start from another state of the generator, so the first 20 rows alone are compared.
  for (const int runs : {1, 3}) {
    const std::string n_sim = "--n-sim=" + std::to_string(runs);
    ASSERT_EQ(RunCli({"--seed=4", n_sim, "--summary=s100.csv"}).status, 0);
    const std::vector<std::string> long_rows = TextLines(ReadFile("output.txt"));
    const std::vector<std::string> long_summary = TextLines(ReadFile("s100.csv"));
    const Outcome shorter = RunCli({"--seed=4", n_sim, "--years=20", "--summary=s20.csv",
                                    "--table=t20.csv", "--report=r20.json"});
    ASSERT_EQ(shorter.status, 0) << shorter.err;
    const std::vector<std::string> rows = TextLines(ReadFile("output.txt"));
    // The file holds the rows of the runs and then one mean row for each year: 3 runs of 20 years
    // give 60 + 20 = 80 rows, and the first mean row has index 60.
    ASSERT_EQ(rows.size(), static_cast<size_t>(runs) * 20 + 20);
    EXPECT_EQ(std::vector<std::string>(rows.begin(), rows.begin() + 20),
              std::vector<std::string>(long_rows.begin(), long_rows.begin() + 20));
    EXPECT_EQ(rows[static_cast<size_t>(runs) * 20].rfind("avg 1 ", 0), 0u);
    EXPECT_EQ(rows.back().rfind("avg 20 ", 0), 0u);
    if (runs == 1) {
      // One run: its means are its counts, and every per-year figure is the long batch's.
      EXPECT_EQ(std::vector<std::string>(rows.begin() + 20, rows.end()),
                std::vector<std::string>(long_rows.begin() + 100, long_rows.begin() + 120));
      // The summary has a header and a row for each year, so 20 years are its first 21 lines.
      EXPECT_EQ(TextLines(ReadFile("s20.csv")),
                std::vector<std::string>(long_summary.begin(), long_summary.begin() + 21));
    }
    // The table has one header line and a row for each year of each run: 61 lines for 3 runs.
    EXPECT_EQ(TextLines(ReadFile("t20.csv")).size(), 1u + static_cast<size_t>(runs) * 20);
    const nlohmann::json report = nlohmann::json::parse(ReadFile("r20.json"));
    EXPECT_EQ(report["years"], 20);
    EXPECT_EQ(report["per_year"].size(), 20u);
    EXPECT_NE(shorter.out.find("extinct by year 20: "), std::string::npos) << shorter.out;
    // Read back with its horizon, the file checks its means and gives the batch's summary.
    const Outcome summarized = RunCli({"summarize", "output.txt", "--years=20", "--summary=b.csv"});
    // The output file does not state its horizon, so --years has to be given again when it is
    // read. With it, the rows and the means are matched and the same summary comes out.
    ASSERT_EQ(summarized.status, 0) << summarized.err;
    EXPECT_EQ(ReadFile("b.csv"), ReadFile("s20.csv"));
  }
  EXPECT_EQ(RunCli({"summarize", "output.txt"}).err,
            "error: output.txt line 21: expected run 1, year 21; found run 2, year 1\n");
}

TEST(CommandLine, StartCellsAndHorizonsAreChecked) {
  TempDir dir;
  WriteFile("map.txt", SmallMap());
  // A cell the map lacks: status 1 once the map is read, and no file written.
  const std::string map = "error: --start: map.txt: the map has 15 columns and 15 rows; ";
  for (const auto& [cell, message] :
       {std::pair{"16,3", map + "the start cell (column 16, row 3) needs at least 16 columns and "
                                "3 rows\n"},
        std::pair{"3,99999", map + "the start cell (column 3, row 99999) needs at least 3 "
                                   "columns and 99999 rows\n"}}) {
    const Outcome o = RunCli({"--seed=1", "--start", cell, "--report=r.json", "--table=t.csv"});
    EXPECT_EQ(o.status, 1) << cell;
    EXPECT_EQ(o.err, "seed: 1\n" + message);
    EXPECT_EQ(FolderContents(), std::vector<std::string>{"map.txt"}) << cell;
  }
  // Texts that are no cell or no horizon: status 2 before anything runs.
  const std::string cell_rule = " is not a cell COL,ROW (two whole numbers, 1 or more)\n";
  const std::string years_rule =
      "marlune-cli: --years: the number of years is a whole number from 1 to 10000\n";
  const std::pair<std::vector<std::string>, std::string> cases[] = {
      {{"--start", "0,3"}, "marlune-cli: --start: \"0,3\"" + cell_rule},
      {{"--start", "3"}, "marlune-cli: --start: \"3\"" + cell_rule},
      {{"--start", "3,-1"}, "marlune-cli: --start: \"3,-1\"" + cell_rule},
      {{"--start", "a,b"}, "marlune-cli: --start: \"a,b\"" + cell_rule},
      {{"--start", "3,4,5"}, "marlune-cli: --start: \"3,4,5\"" + cell_rule},
      {{"--years", "0"}, years_rule},
      {{"--years", "10001"}, years_rule},
      {{"--years", "-1"}, years_rule},
      {{"--years", "ten"}, years_rule},
      {{"summarize", "output.txt", "--years", "0"}, years_rule},
  };
  for (const auto& [args, message] : cases) {
    const Outcome o = RunCli(args);
    EXPECT_EQ(o.status, 2) << args[1];
    // The beginning of err is compared, which leaves room for further text after the message.
    EXPECT_EQ(o.err.substr(0, message.size()), message);
  }
  EXPECT_EQ(FolderContents(), std::vector<std::string>{"map.txt"});
  // The ends of the ranges run.
  ASSERT_EQ(RunCli({"--seed=1", "--start=15,15", "--years=1", "--n-ini=3"}).status, 0);
  // One run of one year gives one run row and one mean row. It also shows that --n-sim is 1 by
  // default.
  EXPECT_EQ(TextLines(ReadFile("output.txt")).size(), 2u);
  ASSERT_EQ(RunCli({"--seed=1", "--start=1,1", "--years=10000", "--n-ini=0"}).status, 0);
  // 10000 run rows and 10000 mean rows. Starting without animals keeps the longest horizon cheap
  // to run.
  EXPECT_EQ(TextLines(ReadFile("output.txt")).size(), 20000u);
}

// A batch with a target width reports how many runs it made, the target and whether it was
// reached; without one the report has none of the three keys.
TEST(CommandLine, TargetWidthRunsUntilTheIntervalFitsAndSaysSo) {
  TempDir dir;
  WriteFile("map.txt", SmallMap());
  // --n-sim stands last so that the second batch can replace it through back() with the number of
  // runs the first one made.
  const std::vector<std::string> batch = {"--seed=5",    "--n-ini=4",  "--surv-prob=0.85",
                                          "--start=5,5", "--years=20", "--n-sim=3"};
  std::vector<std::string> target = batch;
  target.insert(target.end(), {"--target-width=0.35", "--max-sim=80", "--report=r.json"});
  const Outcome o = RunCli(target);
  ASSERT_EQ(o.status, 0) << o.err;
  const nlohmann::json report = nlohmann::json::parse(ReadFile("r.json"));
  const int runs = report["runs"].get<int>();
  // Three runs cannot be enough: the narrowest 95% interval of 3 runs, when all or none die out,
  // reaches from 0.4385 to 1 and is 0.56 wide, above the target of 0.35.
  EXPECT_GT(runs, 3);
  EXPECT_EQ(report["target_width"], 0.35);
  EXPECT_EQ(report["max_sim"], 80);
  // The limit of 80 runs does not end this batch. The widest interval for n runs is about 1.96 /
  // sqrt(n + 3.84), which is 0.347 at n = 28, so the target is met well before 80.
  EXPECT_EQ(report["width_reached"], runs < 80);
  const double width = report["extinction"]["ci95_upper"].get<double>() -
                       report["extinction"]["ci95_lower"].get<double>();
  EXPECT_EQ(width <= 0.35, runs < 80);
  // The line on the interval's width follows the number of runs directly, and progress is told as
  // "of at most 80", since the final number is not known while the batch runs.
  EXPECT_NE(o.out.find("runs: " + std::to_string(runs) + "\ninterval width "), std::string::npos);
  EXPECT_NE(o.err.find("run 1 of at most 80\n"), std::string::npos);
  const std::string target_output = ReadFile("output.txt");

  // The batch of that many runs without a target writes the same file, and a report without
  // the target's keys.
  std::vector<std::string> plain = batch;
  plain.back() = "--n-sim=" + std::to_string(runs);
  plain.push_back("--report=plain.json");
  ASSERT_EQ(RunCli(plain).status, 0);
  // Checking the width between runs must not draw from the generator: the same number of runs made
  // without a target has to give the same file.
  EXPECT_EQ(ReadFile("output.txt"), target_output);
  const nlohmann::json plain_report = nlohmann::json::parse(ReadFile("plain.json"));
  for (const char* key : {"target_width", "max_sim", "width_reached"}) {
    EXPECT_FALSE(plain_report.contains(key)) << key;
  }
}

TEST(CommandLine, TargetOptionsAreChecked) {
  TempDir dir;
  WriteFile("map.txt", SmallMap());
  // The two options need each other, so one alone is refused. A width lies above 0 and at most 1,
  // as no interval of a probability is wider than 1; the case 1.01 tries the upper edge.
  const std::pair<std::vector<std::string>, std::string> cases[] = {
      {{"--max-sim=10"}, "marlune-cli: --max-sim needs --target-width W\n"},
      {{"--target-width=0.1"}, "marlune-cli: --target-width needs --max-sim N\n"},
      {{"--target-width=0", "--max-sim=10"},
       "marlune-cli: --target-width: \"0\" is not a width (a number above 0, at most 1)\n"},
      {{"--target-width=1.01", "--max-sim=10"},
       "marlune-cli: --target-width: \"1.01\" is not a width (a number above 0, at most 1)\n"},
      {{"--target-width=a", "--max-sim=10"},
       "marlune-cli: --target-width: \"a\" is not a width (a number above 0, at most 1)\n"},
      {{"--target-width=0.1", "--max-sim=0"},
       "marlune-cli: --max-sim: \"0\" is not a number of runs (a whole number, 1 or more)\n"},
      {{"--target-width=0.1", "--max-sim=2.5"},
       "marlune-cli: --max-sim: \"2.5\" is not a number of runs (a whole number, 1 or more)\n"},
  };
  for (const auto& [args, message] : cases) {
    const Outcome o = RunCli(args);
    EXPECT_EQ(o.status, 2) << args[0];
    EXPECT_EQ(o.err, message);
  }
  // Fewer runs at most than at least: the model refuses it before the output file.
  const Outcome o = RunCli({"--seed=1", "--n-sim=5", "--target-width=0.1", "--max-sim=4"});
  // Each option is good by itself and only the pair does not fit, which the model finds. That is
  // why the status is 1 here and the seed line comes before the error.
  EXPECT_EQ(o.status, 1);
  EXPECT_EQ(o.err,
            "seed: 1\nerror: max-sim is 4, below n-sim, 5; a batch with a target width makes "
            "n-sim runs at least\n");
  EXPECT_EQ(FolderContents(), std::vector<std::string>{"map.txt"});
}

// A uniform 15 x 15 grid of one number, with one cell holding another.
std::string Grid15(int fill, int column = 0, int row = 0, int value = 0) {
  std::string text = "15 15\n";
  for (int y = 1; y <= 15; ++y) {
    for (int x = 1; x <= 15; ++x) {
      text += std::to_string(x == column && y == row ? value : fill) + (x < 15 ? " " : "\n");
    }
  }
  return text;
}

// The options of a start grid and a changing landscape give the default batch when they say
// what it does, and every map and grid read is in the report with its checksum.
TEST(CommandLine, StartGridsAndLandscapesThatRepeatTheDefaultChangeNothing) {
  TempDir dir;
  WriteFile("map.txt", SmallMap());
  WriteFile("grid.txt", Grid15(0, 11, 14, 100));
  WriteFile("sink.txt", Grid15(1));
  WriteFile("none.txt", Grid15(0));
  // The columns stand in the order map, year, and the two rows end in different line ends; the
  // reader has to find its columns by the header and accept both ends.
  WriteFile("schedule.csv", "map,year\nsink.txt,12\r\nnone.txt,30\n");
  ASSERT_EQ(RunCli({"--seed=8", "--n-sim=2"}).status, 0);
  const std::string by_default = ReadFile("output.txt");
  const Outcome gridded =
      RunCli({"--seed=8", "--n-sim=2", "--start-grid=grid.txt", "--n-ini=7", "--report=r.json"});
  ASSERT_EQ(gridded.status, 0) << gridded.err;
  // The grid puts 100 animals into the default start cell and gives the default batch, although
  // --n-ini=7 is set: with a start grid that number is not used. The report counts the 100 animals
  // of the grid.
  EXPECT_EQ(ReadFile("output.txt"), by_default);
  const nlohmann::json report = nlohmann::json::parse(ReadFile("r.json"));
  EXPECT_EQ(report["start_grid"], nlohmann::json({{"file", "grid.txt"},
                                                  {"bytes", ReadFile("grid.txt").size()},
                                                  {"sha256", Sha256Hex(ReadFile("grid.txt"))},
                                                  {"animals", 100}}));
  EXPECT_FALSE(report.contains("landscape"));

  ASSERT_EQ(RunCli({"--seed=8", "--n-sim=2", "--map=sink.txt"}).status, 0);
  // A change in year 1 has to be in force before anything happens in that year. If it came later,
  // the first year would run on map.txt and the two files would differ.
  const std::string on_sink = ReadFile("output.txt");
  ASSERT_EQ(RunCli({"--seed=8", "--n-sim=2", "--landscape=1:sink.txt"}).status, 0);
  EXPECT_EQ(ReadFile("output.txt"), on_sink);

  // A schedule file and the same changes on the command line run the same batch.
  ASSERT_EQ(
      RunCli({"--seed=8", "--n-sim=2", "--landscape", "12:sink.txt", "--landscape", "30:none.txt"})
          .status,
      0);
  const std::string changed = ReadFile("output.txt");
  // Shows that the change of maps matters to the runs; otherwise the equality with the schedule
  // file below would prove nothing.
  EXPECT_NE(changed, by_default);
  ASSERT_EQ(
      RunCli({"--seed=8", "--n-sim=2", "--landscape-schedule=schedule.csv", "--report=r.json"})
          .status,
      0);
  EXPECT_EQ(ReadFile("output.txt"), changed);
  const nlohmann::json changes = nlohmann::json::parse(ReadFile("r.json"))["landscape"];
  EXPECT_EQ(changes["schedule"], nlohmann::json({{"file", "schedule.csv"},
                                                 {"bytes", ReadFile("schedule.csv").size()},
                                                 {"sha256", Sha256Hex(ReadFile("schedule.csv"))}}));
  ASSERT_EQ(changes["changes"].size(), 2u);
  // The entries follow the years, so index 1 is the change in year 30. Size and checksum are
  // computed here from the file's bytes as they stand.
  EXPECT_EQ(changes["changes"][1], nlohmann::json({{"year", 30},
                                                   {"file", "none.txt"},
                                                   {"bytes", ReadFile("none.txt").size()},
                                                   {"sha256", Sha256Hex(ReadFile("none.txt"))}}));
}

// Each grid or schedule that does not fit is one message; nothing is written, not even the
// snapshot folder.
TEST(CommandLine, StartGridsAndLandscapesThatDoNotFitAreRefused) {
  TempDir dir;
  WriteFile("map.txt", SmallMap());
  WriteFile("none.txt", Grid15(0));
  // The size line alone is enough: the size is compared with that of map.txt, and that is what the
  // message tells, not the missing rows. The same holds for the 3 x 3 grid, which lacks two of its
  // rows.
  WriteFile("big.txt", "16 15\n");
  WriteFile("grid.txt", "3 3\n1 1 1\n");
  WriteFile("bad.csv", "year,map\n30,none.txt\n20,none.txt\n");
  // Written in sorted order, as FolderContents returns it. The check after each case compares with
  // this list, so an output file, a report or the folder snaps would show.
  const std::vector<std::string> inputs = {"bad.csv", "big.txt", "grid.txt", "map.txt", "none.txt"};
  const std::vector<std::string> files = {"--seed=1", "--report=r.json", "--snapshots=snaps"};
  // Falling years are refused in both forms. Given as options they are found after the seed is
  // printed; in a schedule file they are found while it is read, before the seed line, and the
  // message names the file's line.
  const struct {
    std::vector<std::string> args;
    int status;
    std::string err;
  } cases[] = {
      {{"--start-grid=grid.txt"},
       1,
       "seed: 1\nerror: grid.txt: the grid has 3 columns and 3 rows; map.txt has 15 columns and "
       "15 rows\n"},
      {{"--landscape=40:big.txt"},
       1,
       "seed: 1\nerror: big.txt: the map has 16 columns and 15 rows; map.txt has 15 columns and "
       "15 rows\n"},
      {{"--landscape=40:none.txt", "--landscape=30:none.txt"},
       1,
       "seed: 1\nerror: landscape: year 30 (none.txt) comes after year 40; the years must "
       "rise\n"},
      {{"--years=20", "--landscape=30:none.txt"},
       1,
       "seed: 1\nerror: landscape: year 30 (none.txt) is past the last year, 20\n"},
      {{"--landscape-schedule=bad.csv"},
       1,
       "error: bad.csv line 3, column 1 (year): \"20\" comes after year 30; the years must "
       "rise\n"},
      {{"--landscape=0:none.txt"},
       2,
       "marlune-cli: --landscape: \"0:none.txt\" is not YEAR:FILE (a year from 1 to 10000, a "
       "colon, a map file)\n"},
      {{"--landscape=30:"},
       2,
       "marlune-cli: --landscape: \"30:\" is not YEAR:FILE (a year from 1 to 10000, a colon, a "
       "map file)\n"},
      {{"--start-grid=grid.txt", "--start=2,2"}, 2, "marlune-cli: --start excludes --start-grid\n"},
      {{"--landscape=3:none.txt", "--landscape-schedule=bad.csv"},
       2,
       "marlune-cli: --landscape excludes --landscape-schedule\n"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args = files;
    args.insert(args.end(), c.args.begin(), c.args.end());
    const Outcome o = RunCli(args);
    EXPECT_EQ(o.status, c.status) << c.args[0];
    EXPECT_EQ(o.err.substr(0, c.err.size()), c.err);
    EXPECT_EQ(FolderContents(), inputs) << c.args[0];
  }
}

// What a run cannot hold is refused by a fixed limit, the same on any machine, and before the
// batch: the files of an earlier batch stay as they were. Each refusal names the option or the
// file, and the option that raises the limit.
TEST(CommandLine, LimitsRefuseWhatARunCannotHoldBeforeAnyFileIsTouched) {
  TempDir dir;
  WriteFile("map.txt", SmallMap());
  WriteFile("small.txt", "10 20\n");
  WriteFile("grid.txt", Grid15(0, 3, 3, 12));
  // Contents that no batch of this test could write, so that a file written anew is noticed even
  // if its length stayed the same.
  const std::vector<std::string> earlier = {"earlier run\r\n", "{}\n", "run,year,N\n"};
  WriteFile("output.txt", earlier[0]);
  WriteFile("r.json", earlier[1]);
  WriteFile("t.csv", earlier[2]);
  const std::string raise = " (--max-animals raises it) (Out of memory)\n";
  // The pairs try both sides of a limit: 200 animals against 199, 12 in the grid against 11, and a
  // map of 15 * 15 = 225 cells against 224. 2147483647 is the largest int32_t; added in each of
  // five years it would pass that range, but the amount of a single year is refused already.
  const struct {
    std::vector<std::string> args;
    int status;
    std::string err;
  } cases[] = {
      {{"--supplement=1000000000@11,14"},
       1,
       "seed: 1\nerror: --supplement: 1000000000 animals are more than the 100000000 a run "
       "holds" +
           raise},
      {{"--supplement=2147483647@11,14@5-9"},
       1,
       "seed: 1\nerror: --supplement: 2147483647 animals are more than the 100000000 a run "
       "holds" +
           raise},
      {{"--n-ini=1000000000"},
       1,
       "seed: 1\nerror: --n-ini: 1000000000 animals are more than the 100000000 a run holds" +
           raise},
      {{"--n-ini=200", "--max-animals=199"},
       1,
       "seed: 1\nerror: --n-ini: 200 animals are more than the 199 a run holds" + raise},
      {{"--start-grid=grid.txt", "--max-animals=11"},
       1,
       "seed: 1\nerror: grid.txt: the start grid holds 12 animals, more than the 11 a run holds" +
           raise},
      {{"--max-cells=224"},
       1,
       "seed: 1\nerror: map.txt: a map of 15 columns and 15 rows has more than 224 cells "
       "(--max-cells raises it) (Out of memory)\n"},
      {{"--start-grid=grid.txt", "--max-cells=224"},
       1,
       "error: grid.txt: a grid of 15 columns and 15 rows has more than 224 cells (--max-cells "
       "raises it) (Out of memory)\n"},
      {{"--max-animals=0"},
       2,
       "marlune-cli: --max-animals: \"0\" is not a number of animals (a whole number from 1 to "
       "2147483647)\n"},
      {{"--max-animals=2147483648"},
       2,
       "marlune-cli: --max-animals: \"2147483648\" is not a number of animals (a whole number "
       "from 1 to 2147483647)\n"},
      {{"--max-cells=-5"},
       2,
       "marlune-cli: --max-cells: \"-5\" is not a number of cells (a whole number, 1 or more)\n"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args = {"--seed=1", "--report=r.json", "--table=t.csv"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const Outcome o = RunCli(args);
    EXPECT_EQ(o.status, c.status) << c.args[0];
    // The whole text is compared. The grid above the cell limit is refused without a seed line,
    // the map above it with one, since the grid is read earlier.
    EXPECT_EQ(o.err, c.err);
    EXPECT_EQ(ReadFile("output.txt"), earlier[0]) << c.args[0];
    EXPECT_EQ(ReadFile("r.json"), earlier[1]) << c.args[0];
    EXPECT_EQ(ReadFile("t.csv"), earlier[2]) << c.args[0];
  }
  // A map too small for the default start cell fails in the first year of the first run, as
  // the model defines it: the output file is begun (empty), the result files stay.
  const Outcome small = RunCli({"--seed=1", "--report=r.json", "--table=t.csv", "--map=small.txt"});
  EXPECT_EQ(small.status, 1);
  EXPECT_EQ(small.err,
            "seed: 1\nerror: small.txt: the map has 10 columns and 20 rows; the start cell "
            "(column 11, row 14) needs at least 11 columns and 14 rows (Range check error)\n"
            "not written: r.json (--report), t.csv (--table); files of those names are from "
            "earlier batches\n");
  // The size of this map is within the limits, so the batch begins and empties output.txt before
  // it fails. This is the one case of the test in which an earlier file is lost, and the message
  // lists the others as not written.
  EXPECT_EQ(ReadFile("output.txt"), "");
  EXPECT_EQ(ReadFile("r.json"), earlier[1]);
  // At the limits the batch runs.
  const Outcome at = RunCli({"--seed=1", "--max-cells=225", "--start-grid=grid.txt",
                             "--max-animals=12", "--surv-prob=0", "--years=1"});
  // 225 cells and 12 animals are exactly what the options allow, so the limits are inclusive.
  EXPECT_EQ(at.status, 0) << at.err;
}

// A batch that fails once it has begun its output file (as the model defines) writes none of
// its result files: those of an earlier batch stay beside the new output file, and the error
// says so.
TEST(CommandLine, AFailedRerunLeavesTheEarlierResultsAndSaysSo) {
  TempDir dir;
  WriteFile("map.txt", SmallMap());
  const std::vector<std::string> files = {"--report=r.json", "--table=t.csv", "--summary=s.csv"};
  // This batch makes the earlier results. Its files are read into memory now, to be compared after
  // the second batch has failed.
  std::vector<std::string> first = {"--seed=1", "--n-sim=2"};
  first.insert(first.end(), files.begin(), files.end());
  ASSERT_EQ(RunCli(first).status, 0);
  const std::string report = ReadFile("r.json"), table = ReadFile("t.csv"),
                    summary = ReadFile("s.csv");

  // Births without deaths: the population passes the limit in the first run.
  std::vector<std::string> growing = {
      "--seed=1",   "--n-sim=2", "--rep-prob=1", "--surv-prob=1", "--max-age=1000",
      "--alphas=0", "--betar=0", "--betas=0",    "--betad=0",     "--max-animals=1000"};
  // The message names the population, not an option, because no single amount is too large here;
  // births carry the number past 1000 during the run.
  const std::string error =
      "error: the population grows past the 1000 animals a run holds (--max-animals raises it) "
      "(Out of memory)\n";
  std::vector<std::string> rerun = growing;
  rerun.insert(rerun.end(), files.begin(), files.end());
  const Outcome failed = RunCli(rerun);
  EXPECT_EQ(failed.status, 1);
  ASSERT_NE(failed.err.find("error: "), std::string::npos) << failed.err;
  // What comes before "error: ", the seed and any progress, is cut off; from there to the end the
  // text must match, including the list of files not written with the option of each.
  EXPECT_EQ(failed.err.substr(failed.err.find("error: ")),
            error +
                "not written: r.json (--report), t.csv (--table), s.csv (--summary); files of "
                "those names are from earlier batches\n");
  EXPECT_EQ(ReadFile("output.txt"), "");  // begun anew, without a run that ended
  EXPECT_EQ(ReadFile("r.json"), report);
  EXPECT_EQ(ReadFile("t.csv"), table);
  EXPECT_EQ(ReadFile("s.csv"), summary);
  EXPECT_EQ(FolderContents(),
            (std::vector<std::string>{"map.txt", "output.txt", "r.json", "s.csv", "t.csv"}));

  growing.push_back("--events=e.csv");
  const Outcome one = RunCli(growing);
  // With one result file the note is in the singular. The other result options are not given in
  // this call, so their files are not named.
  EXPECT_EQ(one.err.substr(one.err.find("error: ")),
            error +
                "not written: e.csv (--events); a file of that name is from an earlier "
                "batch\n");
  EXPECT_FALSE(fs::exists("e.csv"));
}

TEST(CommandLine, SummarizeRefusesBadOutputFiles) {
  TempDir dir;
  WriteFile("map.txt", SmallMap());
  ASSERT_EQ(RunCli({"--seed=1", "--n-sim=2"}).status, 0);
  const std::string good = ReadFile("output.txt");
  WriteFile("empty.txt", "");
  WriteFile("truncated.txt", good.substr(0, 1000));
  WriteFile("words.txt", "hello\r\n");
  std::string inconsistent = good;
  inconsistent.replace(inconsistent.find("avg 1 "), 6, "avg 2 ");
  WriteFile("inconsistent.txt", inconsistent);
  const std::pair<const char*, std::string> cases[] = {
      {"missing.txt", "missing.txt: File not found"},
      {"empty.txt", "empty.txt: the file is empty"},
      {"truncated.txt", "truncated.txt line 97: the file ends inside this line"},
      {"words.txt",
       "words.txt line 1: \"hello\" is neither a run row \"RUN YEAR COUNT\" nor a mean row "
       "\"avg YEAR MEAN\""},
      {"inconsistent.txt",
       "inconsistent.txt line 201: expected the mean row of year 1, found year 2"},
  };
  // Taken after all the bad files are written; any report or summary made from one of them would
  // change the list.
  const std::vector<std::string> before = FolderContents();
  for (const auto& [file, message] : cases) {
    const Outcome o = RunCli({"summarize", file, "--report", "r.json", "--summary", "s.csv"});
    EXPECT_EQ(o.status, 1) << file;
    EXPECT_EQ(o.out, "") << file;
    EXPECT_EQ(o.err, "error: " + message + "\n");
    EXPECT_EQ(FolderContents(), before) << file;
  }
}

TEST(CommandLine, RateCurvesAsCsvAndSvg) {
  TempDir dir;
  const Outcome o = RunCli({"rates", "--svg", "rates.svg"});
  ASSERT_EQ(o.status, 0) << o.err;
  std::istringstream lines(o.out);
  std::vector<std::string> rows;
  for (std::string line; std::getline(lines, line);) rows.push_back(line);
  // A header and one row for each n from 1 to 100, so rows[n] is the row of n.
  ASSERT_EQ(rows.size(), 101u);
  EXPECT_EQ(rows[0],
            "n,reproduction,survival,settlement,reproduction_sink,survival_sink,settlement_sink");
  // n = 10: 0.8 / (1 + 0.0001 * 1000), 1 / (1 + 0.01 * 100), sink factor 0.75 on each maximum.
  EXPECT_EQ(rows[10].substr(0, rows[10].find(',', 3)), "10,0.7272727272727273");
  // The search for the comma above starts at 3 to pass the one after "10". 0.8 / 1.1 is
  // 0.7272727272727273, and the survival 1 / 2 is written as 0.5 without trailing zeros.
  EXPECT_NE(rows[10].find(",0.5,"), std::string::npos) << rows[10];
  const std::string svg = ReadFile("rates.svg");
  EXPECT_EQ(svg.rfind("<svg xmlns=\"http://www.w3.org/2000/svg\"", 0), 0u);
  EXPECT_EQ(std::count(svg.begin(), svg.end(), '\n') > 10, true);

  const Outcome bad = RunCli({"rates", "--sink=1e400", "--svg", "bad.svg"});
  // The curves overflow, since 1e400 is beyond the range of a double. The failure must come before
  // the picture is opened, as no bad.svg may be left.
  EXPECT_EQ(bad.status, 1);
  EXPECT_EQ(bad.err, "error: Floating point overflow\n");
  EXPECT_FALSE(fs::exists("bad.svg"));
}

// The cells of an ESRI ASCII grid summed, and its five header lines.
std::pair<std::string, long> GridHeaderAndSum(const std::string& path) {
  // Five header lines are taken as they are, then numbers are summed until the text ends. A sixth
  // header line would stop the reading at its first word and give a sum of 0.
  std::istringstream text(ReadFile(path));
  std::string header;
  for (int i = 0; i < 5; ++i) {
    std::string line;
    std::getline(text, line);
    header += line + '\n';
  }
  long sum = 0;
  for (long value; text >> value;) sum += value;
  return {header, sum};
}

// The count of a run in a year, from the run rows of an output file.
int32_t CountOf(const std::string& output, int run, int year) {
  // The row is looked for with a line end before it, so "1 30 " is not found inside "11 30 ". A
  // line end is put before the output too, for its first row; that shifts positions by one, which
  // the - 1 takes back. A row that is missing gives -1, which no sum of counts can equal.
  const std::string row = "\n" + std::to_string(run) + ' ' + std::to_string(year) + ' ';
  const size_t at = ("\n" + output).find(row);
  return at == std::string::npos ? -1 : std::stoi(output.substr(at + row.size() - 1));
}

// Does for a given folder what FolderContents does for the current one, with the same sorting, so
// expected lists follow the same rule.
std::vector<std::string> FilesIn(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

TEST(CommandLine, SnapshotsOfTheLandscape) {
  TempDir dir;
  WriteFile("map.txt", SmallMap());
  const Outcome plain = RunCli({"--seed=3", "--n-sim=2"});
  ASSERT_EQ(plain.status, 0) << plain.err;
  const std::string output = ReadFile("output.txt");

  // The folder is two levels deep and neither level exists, so the program has to make both.
  const Outcome o = RunCli({"--seed=3", "--n-sim=2", "--snapshots", "snaps/a", "--every", "30"});
  ASSERT_EQ(o.status, 0) << o.err;
  // Writing snapshots must not touch the generator or the counts: the output file and the report
  // on out stay as they were without them.
  EXPECT_TRUE(ReadFile("output.txt") == output) << "snapshots changed output.txt";
  EXPECT_EQ(o.out, plain.out);
  EXPECT_EQ(FilesIn("snaps/a"),
            (std::vector<std::string>{"habitat.asc", "run1_year100.asc", "run1_year30.asc",
                                      "run1_year60.asc", "run1_year90.asc", "run2_year100.asc",
                                      "run2_year30.asc", "run2_year60.asc", "run2_year90.asc"}));
  const std::string header = "ncols 15\nnrows 15\nxllcorner 0\nyllcorner 0\ncellsize 1\n";
  // The habitat file is the map's rows under the grid header; substr(6) cuts the size line "15
  // 15\n".
  EXPECT_EQ(ReadFile("snaps/a/habitat.asc"), header + SmallMap().substr(6));
  // Summed over all the snapshots, so that the test cannot pass with empty grids that match empty
  // years. The last year, 100, is written although it is no multiple of 30.
  long animals = 0;
  for (const int run : {1, 2}) {
    for (const int year : {30, 60, 90, 100}) {
      const std::string name = "run" + std::to_string(run) + "_year" + std::to_string(year);
      const auto [grid_header, sum] = GridHeaderAndSum("snaps/a/" + name + ".asc");
      EXPECT_EQ(grid_header, header) << name;
      EXPECT_EQ(sum, CountOf(output, run, year)) << name;
      animals += sum;
    }
  }
  EXPECT_GT(animals, 0);

  // Every tenth year by default.
  ASSERT_EQ(RunCli({"--seed=3", "--n-sim=2", "--snapshots=tenth"}).status, 0);
  // Years 10 to 100 in steps of ten give 10 grids for each of 2 runs, and the habitat file makes
  // 21. Year 100 is both a tenth year and the last, and is written once.
  EXPECT_EQ(FilesIn("tenth").size(), 21u);
  EXPECT_TRUE(ReadFile("output.txt") == output);
}

TEST(CommandLine, SnapshotOptionsAreChecked) {
  TempDir dir;
  WriteFile("map.txt", SmallMap());
  // Begins with the closing quotation mark, so each case adds the opening one and the refused
  // text; for "--every=" that text is empty.
  const std::string not_years = "\" is not a number of years (a whole number, 1 or more)\n";
  const std::pair<std::vector<std::string>, std::string> cases[] = {
      {{"--every", "5"}, "marlune-cli: --every needs --snapshots DIR\n"},
      {{"--snapshots", "s", "--every", "0"}, "marlune-cli: --every: \"0" + not_years},
      {{"--snapshots", "s", "--every=-3"}, "marlune-cli: --every: \"-3" + not_years},
      {{"--snapshots", "s", "--every=2.5"}, "marlune-cli: --every: \"2.5" + not_years},
      {{"--snapshots", "s", "--every="}, "marlune-cli: --every: \"" + not_years},
      {{"--snapshots="}, "marlune-cli: --snapshots: the folder name is empty\n"},
  };
  for (const auto& [args, message] : cases) {
    const Outcome o = RunCli(args);
    EXPECT_EQ(o.status, 2) << message;
    EXPECT_EQ(o.err, message);
  }
  EXPECT_EQ(FolderContents(), std::vector<std::string>{"map.txt"});
  // A folder that cannot be made fails before the batch.
  const Outcome o = RunCli({"--snapshots", "map.txt/snaps"});
  EXPECT_EQ(o.status, 1);
  // map.txt is a file, so no folder can be made below it. The message has no seed line, which
  // shows that the folder is made before the batch begins.
  EXPECT_EQ(o.err, "error: cannot create the folder map.txt/snaps: Not a directory\n");
  EXPECT_EQ(FolderContents(), std::vector<std::string>{"map.txt"});
}

// The options of patches and occupancy maps: a list of years that is not one, an option that
// needs another, and a fault found by the batch, each named as typed and before any file.
TEST(CommandLine, PatchAndOccupancyOptionsAreChecked) {
  TempDir dir;
  WriteFile("map.txt", SmallMap());
  // A bad item is quoted alone, such as "x" from "10,x" or the empty text between two commas. A
  // list that ends in a comma, or is empty, is quoted whole with another message.
  const std::string not_year = "\" is not a year (a whole number, 1 or more)\n";
  const std::pair<std::vector<std::string>, std::string> cases[] = {
      {{"--occupancy-years", "10"}, "marlune-cli: --occupancy-years needs --occupancy FILE\n"},
      {{"--occupancy=o.asc", "--occupancy-years=10,x"},
       "marlune-cli: --occupancy-years: \"x" + not_year},
      {{"--occupancy=o.asc", "--occupancy-years=10,,20"},
       "marlune-cli: --occupancy-years: \"" + not_year},
      {{"--occupancy=o.asc", "--occupancy-years=0"},
       "marlune-cli: --occupancy-years: \"0" + not_year},
      {{"--occupancy=o.asc", "--occupancy-years=10,"},
       "marlune-cli: --occupancy-years: \"10,\" is not a list of years (Y1,Y2,...)\n"},
      {{"--occupancy=o.asc", "--occupancy-years=", "--years=20"},
       "marlune-cli: --occupancy-years: \"\" is not a list of years (Y1,Y2,...)\n"},
      {{"--occupancy=o.asc", "--occupancy-years=10,30", "--years=20"},
       "marlune-cli: --occupancy-years: the year 30 is not one of the years 1..20 of the batch\n"},
      {{"--occupancy=o.tif"},
       "marlune-cli: --occupancy: \"o.tif\" does not end in .asc; the occupancy map is an ESRI "
       "ASCII grid\n"},
      {{"--patch-grid=map.txt"}, "marlune-cli: --patch-grid: needs patches\n"},
      {{"--patches="}, "marlune-cli: --patches: the file name is empty\n"},
      {{"--patches=p.csv", "--patch-grid="}, "marlune-cli: --patch-grid: the file name is empty\n"},
      {{"--occupancy="}, "marlune-cli: --occupancy: the file name is empty\n"},
      {{"--patches=p.csv", "--patch-grid=none.txt"},
       "marlune-cli: --patch-grid: none.txt: File not found\n"},
  };
  for (const auto& [args, message] : cases) {
    const Outcome o = RunCli(args);
    EXPECT_EQ(o.status, 2) << message;
    // Text may come before the refusal, since some of these faults are found once the batch has
    // been set up, so the comparison starts at the program's name.
    EXPECT_EQ(o.err.substr(o.err.find("marlune-cli:")), message);
  }
  EXPECT_EQ(FolderContents(), std::vector<std::string>{"map.txt"});
  // The files asked for, with the year's map beside the last year's.
  const Outcome o = RunCli({"--seed=3", "--n-sim=2", "--years=20", "--patches=p.csv",
                            "--occupancy=o.asc", "--occupancy-years=10"});
  ASSERT_EQ(o.status, 0) << o.err;
  // The map of the last year has the name given, and that of year 10 has "_year10" before the
  // extension.
  EXPECT_EQ(FolderContents(),
            (std::vector<std::string>{"map.txt", "o.asc", "o_year10.asc", "output.txt", "p.csv"}));
  EXPECT_EQ(ReadFile("p.csv").substr(0, 6), "patch,");
}

TEST(CommandLine, RasterMapsAndTheirPlacementInTheSnapshots) {
#ifndef MARLUNE_HAVE_GDAL
  // Marks the test as skipped and returns, so the code below is compiled in such a build but not
  // run.
  GTEST_SKIP() << "built without GDAL: maps are text only";
#endif
  TempDir dir;
  // The same rows go into both maps, the text map and the .asc map. Only the header differs, so
  // the two batches must write the same output file.
  const std::string rows = SmallMap().substr(6);
  WriteFile("map.txt", SmallMap());
  WriteFile("map.asc",
            "ncols 15\nnrows 15\nxllcorner 1000.5\nyllcorner 2000\ncellsize 25\n" + rows);
  ASSERT_EQ(RunCli({"--seed=5", "--n-sim=2"}).status, 0);
  const std::string output = ReadFile("output.txt");
  const Outcome o = RunCli({"--seed=5", "--n-sim=2", "--map=map.asc", "--snapshots=snaps",
                            "--every=50", "--occupancy=occ.asc", "--occupancy-years=50"});
  ASSERT_EQ(o.status, 0) << o.err;
  EXPECT_TRUE(ReadFile("output.txt") == output) << "the .asc map gives another output.txt";
  // The corner and the cell size of the map must come back unchanged in the files written, so that
  // they lie over the map. A corner of 1000.5 shows a loss of the fraction, which whole numbers
  // would hide.
  const std::string header = "ncols 15\nnrows 15\nxllcorner 1000.5\nyllcorner 2000\ncellsize 25\n";
  EXPECT_EQ(ReadFile("snaps/habitat.asc"), header + rows);
  EXPECT_EQ(GridHeaderAndSum("snaps/run2_year50.asc").first, header);
  // The occupancy maps lie where the map and the snapshots lie.
  EXPECT_EQ(ReadFile("occ.asc").substr(0, header.size()), header);
  EXPECT_EQ(ReadFile("occ_year50.asc").substr(0, header.size()), header);
  // The habitat file and the years 50 and 100 of 2 runs make 5.
  EXPECT_EQ(FilesIn("snaps").size(), 5u);  // no projection known, so no .prj files

  std::string bad = rows;
  // Two rows are 60 characters, and six cells of two characters are 12 more. The cell's one digit
  // becomes three, which moves the rest along and leaves 15 cells in the row.
  bad.replace(2 * 30 + 12, 1, "300");  // row 3, column 7 (each row is 30 characters)
  WriteFile("bad.asc", "ncols 15\nnrows 15\nxllcorner 0\nyllcorner 0\ncellsize 1\n" + bad);
  const Outcome refused = RunCli({"--seed=5", "--map=bad.asc"});
  EXPECT_EQ(refused.status, 1);
  EXPECT_EQ(refused.err,
            "seed: 5\nerror: bad.asc row 3, column 7: 300 is not a habitat code (a whole number "
            "from 0 to 255)\n");
}

// A relative MARLUNE_PLUGIN_DIR is used, and the batch warns once that the module is whatever
// the working folder holds, though the map and the start grid each open it.
TEST(CommandLine, ARelativeModuleFolderIsUsedWithOneWarning) {
#ifndef MARLUNE_RASTER_PLUGIN
  GTEST_SKIP() << "built without the raster module";
#else
  TempDir dir;
  fs::create_directory("mods");
  // The module that the build made is copied into the test's own folder, where the relative name
  // "mods" leads to it.
  fs::copy_file(fs::path(RasterModuleFolders("").back().path) / kRasterModuleFile,
                "mods/marlune-gdal.so");
  const std::string header = "ncols 15\nnrows 15\nxllcorner 0\nyllcorner 0\ncellsize 1\n";
  WriteFile("map.asc", header + SmallMap().substr(6));
  WriteFile("grid.asc", header + Grid15(0, 11, 14, 10).substr(6));
  // The variable holds for the whole process, so it is removed right after the call and before the
  // first assertion. A failing ASSERT leaves the function, and the later tests would otherwise run
  // with the relative folder.
  setenv(kRasterModuleVariable, "mods", 1);
  const Outcome o = RunCli({"--seed=5", "--n-sim=2", "--map=map.asc", "--start-grid=grid.asc"});
  unsetenv(kRasterModuleVariable);
  ASSERT_EQ(o.status, 0) << o.err;
  const std::string warning =
      "warning: MARLUNE_PLUGIN_DIR is a relative folder, so the raster reader "
      "mods/marlune-gdal.so is the one found from the working folder: a program run elsewhere "
      "opens whatever module lies there\n";
  const size_t at = o.err.find(warning);
  ASSERT_NE(at, std::string::npos) << o.err;
  // The search goes on behind the start of the first warning. A second warning of any kind fails
  // the test, although the map and the start grid each need the module.
  EXPECT_EQ(o.err.find("warning:", at + 1), std::string::npos) << o.err;
#endif
}

// Texts the options hold are refused with one line naming the option and what is wrong;
// usage follows those the option parser refuses.
TEST(CommandLine, SeedsThreadsAndFileNamesAreRefusedWithTheirMessage) {
  TempDir dir;
  WriteFile("map.txt", SmallMap());
  WriteFile("t.csv", "n-sim\n1\n");
  fs::create_directory("folder");
  // A pipe that nobody writes to: opening it for reading would block, so the program has to look
  // at the kind of file before it opens it, or the test would hang.
  ASSERT_EQ(mkfifo("pipe.txt", 0600), 0);
  const std::string batch_seed =
      "marlune-cli: --seed: the seed is a whole number from 0 to 4294967295\n";
  const std::string sweep_seed =
      "marlune-cli: --seed: the seed is a whole number from 0 to 18446744073709551615\n";
  // A name of 300 characters is too long, and a map exists under its first 255. The refusal must
  // come in place of a silent run on that other map.
  const std::string long_name(300, 'm');
  // The first 255 characters of the long name are a map the model would read instead.
  WriteFile(long_name.substr(0, 255), SmallMap());
  // The seed ranges differ: a batch takes 32 bits, sweep and design take 64, so
  // 18446744073709551616, which is 2 to the power 64, is the first number too large. Long texts
  // are shortened in messages to 60 characters and three dots: "x" and 59 of the "y".
  const std::pair<std::vector<std::string>, std::string> cases[] = {
      {{"--seed=-1"}, batch_seed},
      {{"--seed=4294967296"}, batch_seed},
      {{"--seed=0x10"}, batch_seed},
      {{"--seed= 1"}, batch_seed},
      {{"sweep", "t.csv", "--out", "o", "--seed", "18446744073709551616"}, sweep_seed},
      {{"sweep", "t.csv", "--out", "o", "--seed", "99999999999999999999"}, sweep_seed},
      {{"sweep", "t.csv", "--out", "o", "--seed=-1"}, sweep_seed},
      {{"design", "--vary", "sink=0:1", "--lhs", "2", "--seed=+3"}, sweep_seed},
      {{"sweep", "t.csv", "--out", "o", "--threads", "0"},
       "marlune-cli: --threads: the number of threads is a whole number from 1 to 4096\n"},
      {{"--map", long_name, "--report", "r.json"},
       "marlune-cli: --map: the name is 300 characters long; a map name has at most 255\n"},
      {{"--map", "/dev/zero"},
       "marlune-cli: --map: \"/dev/zero\" is not a file but a device, a pipe or a socket\n"},
      {{"--map", "pipe.txt"},
       "marlune-cli: --map: \"pipe.txt\" is not a file but a device, a pipe or a socket\n"},
      {{"--output", "folder"}, "marlune-cli: --output: \"folder\" is a folder\n"},
      {{"--every", "x" + std::string(1000, 'y'), "--snapshots", "s"},
       "marlune-cli: --every: \"x" + std::string(59, 'y') +
           "...\" is not a number of years (a whole number, 1 or more)\n"},
  };
  for (const auto& [args, message] : cases) {
    const Outcome o = RunCli(args);
    EXPECT_EQ(o.status, 2) << message;
    // The beginning is compared, since the usage may follow a message from the option parser.
    EXPECT_EQ(o.err.substr(0, message.size()), message);
  }
  // Neither "o" nor "s" nor output.txt may appear, so the refused sweeps and the batch with
  // snapshots made no folder and no file.
  EXPECT_EQ(FolderContents(),
            (std::vector<std::string>{"folder", "map.txt", long_name.substr(0, 255), "pipe.txt",
                                      "t.csv"}));
  // Seeds are decimal: a leading zero does not make octal.
  const Outcome decimal = RunCli({"--seed=010", "--n-sim=1"});
  EXPECT_EQ(decimal.status, 0);
  // "010" is ten: read as octal it would be 8, and the seed line would say so.
  EXPECT_EQ(decimal.err.rfind("seed: 10\n", 0), 0u) << decimal.err;
  const Outcome sweep = RunCli({"sweep", "t.csv", "--out", "o", "--seed", "010"});
  EXPECT_EQ(sweep.err.rfind("seed: 10\n", 0), 0u) << sweep.err;
  // The largest 64-bit seed is accepted. A folder of its own keeps this sweep apart from the one
  // before.
  EXPECT_EQ(RunCli({"sweep", "t.csv", "--out", "o2", "--seed", "18446744073709551615"}).status, 0);
}

// The snapshot folder's checks used to throw past every handler for these names.
TEST(CommandLine, SnapshotFoldersThatCannotBeQueriedAreAMessage) {
  TempDir dir;
  WriteFile("map.txt", SmallMap());
  // The link points to itself, so following it never ends and the system reports too many levels.
  fs::create_directory_symlink("loop", "loop");
  // One character more than the 255 that common file systems allow for a name.
  const std::string too_long(256, 's');
  const std::pair<std::string, std::string> cases[] = {
      {too_long, "File name too long"},
      {"loop/snaps", "Too many levels of symbolic links"},
  };
  for (const auto& [folder, reason] : cases) {
    const Outcome o = RunCli({"--seed=1", "--n-sim=1", "--snapshots", folder});
    EXPECT_EQ(o.status, 1);
    // Both errors come back as an ordinary message with status 1, in the same form as when a
    // folder cannot be made for another reason.
    EXPECT_EQ(o.err, "error: cannot create the folder " + folder + ": " + reason + "\n");
  }
}

// A result file's name may be a link, a pipe or a device: the link is kept and its file
// replaced; the others are written into, never replaced by a plain file.
TEST(CommandLine, ResultNamesThatAreNoPlainFileAreWrittenThrough) {
  TempDir dir;
  WriteFile("map.txt", SmallMap());
  fs::create_directory("results");
  WriteFile("results/r.json", "old");
  fs::create_symlink("results/r.json", "link.json");
  ASSERT_EQ(RunCli({"--seed=1", "--n-sim=1", "--report", "link.json"}).status, 0);
  // The report goes to the file the link points to, and the link itself stays. The folder must
  // then hold r.json alone, so no temporary file is left beside it.
  EXPECT_TRUE(fs::is_symlink("link.json"));
  EXPECT_EQ(nlohmann::json::parse(ReadFile("results/r.json"))["seed"], 1);
  EXPECT_EQ(FilesIn("results"), std::vector<std::string>{"r.json"});

  ASSERT_EQ(RunCli({"--seed=1", "--n-sim=1", "--table", "/dev/null"}).status, 0);
  // If the program wrote a new file and moved it over the name, as one does to replace a file in
  // one step, the device would be gone; hence the check of its kind.
  EXPECT_TRUE(fs::is_character_file("/dev/null"));

  ASSERT_EQ(mkfifo("pipe.csv", 0600), 0);
  std::string piped;
  // Opening a pipe for writing waits until someone opens it for reading, so the reader runs in a
  // thread of its own and starts before the program. It has to be joined before its text is read
  // below.
  std::thread reader([&] { piped = ReadFile("pipe.csv"); });
  const Outcome through = RunCli({"--seed=1", "--n-sim=1", "--summary", "pipe.csv"});
  reader.join();
  EXPECT_EQ(through.status, 0) << through.err;
  EXPECT_EQ(piped.rfind("year,", 0), 0u) << piped;
  // The name must still be a pipe after the batch, not a plain file put in its place.
  EXPECT_EQ(fs::status("pipe.csv").type(), fs::file_type::fifo);

  // /dev/full accepts being opened but fails each write as if the disk were full, so this case
  // tests an error that shows only while writing.
  const std::pair<std::vector<std::string>, std::string> refused[] = {
      {{"--report", "/dev/full"}, "error: cannot write /dev/full: No space left on device\n"},
      {{"--report", "results"}, "error: cannot write results: Is a directory\n"},
      {{"--report", "dangling.json"},
       "error: cannot write dangling.json: it is a symbolic link to a missing file\n"},
  };
  // The link is made before the loop runs the cases; its target must not exist then, nor may the
  // program create it.
  fs::create_symlink("nowhere.json", "dangling.json");
  for (const auto& [args, message] : refused) {
    std::vector<std::string> all = {"--seed=1", "--n-sim=1"};
    all.insert(all.end(), args.begin(), args.end());
    const Outcome o = RunCli(all);
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(o.err.substr(o.err.find("error: ")), message);
  }
  EXPECT_TRUE(fs::is_character_file("/dev/full"));
  EXPECT_FALSE(fs::exists("nowhere.json"));
}

// rates reads its parameter texts as a batch does, and says so as a batch does.
TEST(CommandLine, RatesWarnsAboutTextsThatAreNotNumbers) {
  TempDir dir;
  // A value of more than a million digits: 1 << 20 is 1048576. The message shows the first 60 of
  // them. The warning for --n-ini comes first although --sink was typed first, so the order is not
  // that of the command line.
  const Outcome warned = RunCli({"rates", "--sink=0,5", "--n-ini=" + std::string(1 << 20, '9')});
  EXPECT_EQ(warned.status, 0);
  EXPECT_EQ(warned.err, "warning: --n-ini: \"" + std::string(60, '9') +
                            "...\" is not a number; it is read as 0\n"
                            "warning: --sink: \"0,5\" is not a number; it is read as 0\n");
  const Outcome strict = RunCli({"rates", "--strict", "--sink=0,5"});
  EXPECT_EQ(strict.status, 2);
  // With --strict not even the header of the curves is printed.
  EXPECT_EQ(strict.out, "");
  EXPECT_EQ(strict.err, "marlune-cli: --sink: \"0,5\" is not a number\n");
}

// Event options that cannot change a run leave every file as it was: without any event the
// report too; with an event that does nothing, the report gains its events and nothing else.
TEST(Events, OptionsThatChangeNothingChangeNoFile) {
  TempDir dir;
  WriteFile("map.txt", SmallMap());
  const std::vector<std::string> base = {"--seed=9", "--n-sim=3", "--table=t.csv",
                                         "--summary=s.csv", "--report=r.json"};
  const Outcome plain = RunCli(base);
  ASSERT_EQ(plain.status, 0) << plain.err;
  const std::string output = ReadFile("output.txt"), table = ReadFile("t.csv"),
                    summary = ReadFile("s.csv"), report = ReadFile("r.json");
  // Each case has no effect for another reason: a spread of 0, a probability of 0, factors of 1, a
  // harvest of none, or an addition of 0 animals. The catastrophe with probability 0.5 has to be
  // drawn, and the output still may not change, so events must not use the generator of the runs.
  const struct {
    std::vector<std::string> extra;
    bool events;  // whether the report records events
  } cases[] = {
      {{"--ev-surv=0", "--ev-rep=0", "--ev-corr=0", "--ev-autocorr=0"}, false},
      {{"--ev-corr=0.5", "--ev-autocorr=-0.5", "--harvest-min-age="}, false},
      {{"--catastrophe=0:0:0"}, true},
      {{"--catastrophe", "1:1:1", "--catastrophe", "0.5:1:1"}, true},
      {{"--harvest=0", "--harvest-min-age=2"}, true},
      {{"--harvest=0%@1-100/7"}, true},
      {{"--supplement=0@1,1;0@15,15@1-100"}, true},
      {{"--ev-surv=0", "--events=e.csv"}, false},
  };
  for (const auto& [extra, events] : cases) {
    std::vector<std::string> args = base;
    args.insert(args.end(), extra.begin(), extra.end());
    const Outcome o = RunCli(args);
    ASSERT_EQ(o.status, 0) << extra[0] << o.err;
    EXPECT_EQ(ReadFile("output.txt"), output) << extra[0];
    EXPECT_EQ(ReadFile("t.csv"), table) << extra[0];
    EXPECT_EQ(ReadFile("s.csv"), summary) << extra[0];
    // With events the report on out may gain lines, so just its last line is compared here;
    // without them the whole text is compared below.
    EXPECT_EQ(LastLine(o.out), LastLine(plain.out)) << extra[0];
    if (!events) {
      EXPECT_EQ(ReadFile("r.json"), report) << extra[0];
      EXPECT_EQ(o.out, plain.out) << extra[0];
      continue;
    }
    nlohmann::ordered_json given = nlohmann::ordered_json::parse(ReadFile("r.json"));
    ASSERT_TRUE(given.contains("events")) << extra[0];
    given.erase("events");
    // After the events are taken out, the report is written again and compared as text. That works
    // because ordered_json keeps the order of the keys and the program writes with the same indent
    // of 2 and one line end.
    EXPECT_EQ(given.dump(2) + '\n', report) << extra[0];
  }
}

// The rows of output.txt of every run, "RUN YEAR N".
std::vector<std::string> RunRows(const std::string& output) {
  // Leaves out the mean rows, so a test can list the counts it expects without working out means.
  std::vector<std::string> rows;
  for (const std::string& line : TextLines(output)) {
    if (line.rfind("avg", 0) != 0) rows.push_back(line);
  }
  return rows;
}

TEST(Events, CertainCatastropheWithoutSurvivalEndsEveryRunInYearOne) {
  TempDir dir;
  WriteFile("map.txt", SmallMap());
  const Outcome o =
      RunCli({"--seed=5", "--n-sim=3", "--years=4", "--catastrophe=1:0:1", "--report=r.json"});
  ASSERT_EQ(o.status, 0) << o.err;
  // A certain catastrophe that nobody survives leaves 0 animals from year 1, so the rows of 3 runs
  // and 4 years are all 0.
  std::vector<std::string> expected;
  for (int run = 1; run <= 3; ++run) {
    for (int year = 1; year <= 4; ++year) {
      expected.push_back(std::to_string(run) + ' ' + std::to_string(year) + " 0");
    }
  }
  EXPECT_EQ(RunRows(ReadFile("output.txt")), expected);
  // Catastrophes are counted in empty years as well: 3 runs of 4 years are 12 run-years though the
  // animals were gone after the first. The group of runs never struck has no members and is told
  // in words, not as 0 of 0.
  EXPECT_NE(o.out.find("years with a catastrophe: 12 of 12 run-years\n"
                       "extinct among runs struck by a catastrophe: 3 of 3 runs (1.0000, 95% CI "
                       "0.4385 to 1.0000)\n"
                       "extinct among runs never struck: no such run\n"
                       "extinction probability: 1.00\n"),
            std::string::npos)
      << o.out;
  const nlohmann::json events = nlohmann::json::parse(ReadFile("r.json"))["events"];
  EXPECT_EQ(events["catastrophe_years"], 12);
  EXPECT_EQ(events["extinction_struck"]["runs"], 3);
  EXPECT_EQ(events["extinction_struck"]["runs_extinct"], 3);
  EXPECT_EQ(events["extinction_never_struck"]["runs"], 0);
  // With no run in the group there is nothing to divide by, so the report has null and not 0.
  EXPECT_TRUE(events["extinction_never_struck"]["probability"].is_null());
  EXPECT_EQ(events["options"]["catastrophe"],
            nlohmann::json::parse(R"({"text": ["1:0:1"], "value": [{"probability": 1.0,
                                      "survival": 0.0, "reproduction": 1.0}]})"));

  // A catastrophe in a year that began without animals strikes no run; one in a year animals
  // were added to does.
  const struct {
    // Both cases start without animals and have a catastrophe in each of 2 * 4 = 8 run-years. In
    // the first no run is struck, as none had animals. In the second one animal is added to each
    // run in year 3, so both are struck and die out.
    std::vector<std::string> extra;
    std::string lines;
  } cases[] = {
      {{},
       "extinct among runs struck by a catastrophe: no such run\n"
       "extinct among runs never struck: 2 of 2 runs (1.0000, 95% CI 0.3424 to 1.0000)\n"},
      {{"--supplement=1@2,2@3-3"},
       "extinct among runs struck by a catastrophe: 2 of 2 runs (1.0000, 95% CI 0.3424 to "
       "1.0000)\nextinct among runs never struck: no such run\n"},
  };
  for (const auto& [extra, lines] : cases) {
    std::vector<std::string> args = {"--seed=5", "--n-sim=2", "--years=4", "--n-ini=0",
                                     "--catastrophe=1:0:0"};
    args.insert(args.end(), extra.begin(), extra.end());
    const Outcome none = RunCli(args);
    ASSERT_EQ(none.status, 0) << none.err;
    EXPECT_NE(none.out.find("years with a catastrophe: 8 of 8 run-years\n" + lines),
              std::string::npos)
        << none.out;
  }
}

// Animals that neither breed nor die, in sink cells too: what is added and harvested is all
// that changes.
const std::vector<std::string> kStillPopulation = {"--rep-prob=0", "--surv-prob=1", "--alphas=0",
                                                   "--max-age=100", "--sink=1"};

TEST(Events, SupplementsAndHarvestsMoveExactlyTheirAnimals) {
  TempDir dir;
  WriteFile("map.txt", SmallMap());
  // No animals at the start and 7 added in year 1 alone, to column 3 of row 3. Nothing breeds or
  // dies, so the count must stay at 7 in all five years of both runs.
  std::vector<std::string> args = {"--seed=2",  "--n-sim=2",    "--years=5",
                                   "--n-ini=0", "--supplement", "7@3,3@1-1"};
  args.insert(args.end(), kStillPopulation.begin(), kStillPopulation.end());
  ASSERT_EQ(RunCli(args).status, 0);
  std::vector<std::string> expected;
  for (int run = 1; run <= 2; ++run) {
    for (int year = 1; year <= 5; ++year) {
      expected.push_back(std::to_string(run) + ' ' + std::to_string(year) + " 7");
    }
  }
  EXPECT_EQ(RunRows(ReadFile("output.txt")), expected);

  // 20 animals; 4 added in years 1 and 3; 5 taken in years 2 and 3, then 50 % of 14 in year 5.
  args = {"--seed=2", "--n-sim=2",    "--years=5",     "--n-ini=20",     "--harvest",
          "5@2-3",    "--supplement", "4@11,14@1-4/2", "--events=e.csv", "--report=r.json"};
  args.insert(args.end(), kStillPopulation.begin(), kStillPopulation.end());
  Outcome o = RunCli(args);
  ASSERT_EQ(o.status, 0) << o.err;
  // The harvest takes 5 in years 2 and 3, and "@1-4/2" adds 4 in years 1 and 3. So 20 + 4 = 24, 24
  // - 5 = 19, 19 - 5 + 4 = 18, and then nothing changes.
  EXPECT_EQ(RunRows(ReadFile("output.txt")),
            (std::vector<std::string>{"1 1 24", "1 2 19", "1 3 18", "1 4 18", "1 5 18", "2 1 24",
                                      "2 2 19", "2 3 18", "2 4 18", "2 5 18"}));
  const std::string rows =
      "1,1,1,0,0,0,4\n1,2,1,0,0,5,0\n1,3,1,0,0,5,4\n1,4,1,0,0,0,0\n1,5,1,0,0,0,0\n";
  // The rows of run 2 are those of run 1 with another first character. The text must end in a line
  // end: the step after the last row then lands on the size and stops the loop, whereas npos + 1
  // would start again at 0.
  std::string second = rows;
  for (size_t at = 0; at < second.size(); at = second.find('\n', at) + 1) second[at] = '2';
  EXPECT_EQ(ReadFile("e.csv"),
            "run,year,surv_max,rep_max,catastrophes,harvested,added\n" + rows + second);
  // Over both runs, 2 * 10 animals are harvested and 2 * 8 added.
  EXPECT_NE(o.out.find("animals harvested: 20\nanimals added: 16\nextinction probability: 0.00\n"),
            std::string::npos)
      << o.out;
  // The report holds the same records, the totals and the seed of the event stream.
  const nlohmann::json events = nlohmann::json::parse(ReadFile("r.json"))["events"];
  EXPECT_EQ(events["seed"], 2539140574u);
  EXPECT_EQ(events["harvested"], 20);
  EXPECT_EQ(events["added"], 16);
  EXPECT_EQ(events["per_year"].size(), 10u);
  // Index 2 is run 1, year 3. The values stand in the order of the columns of the events file:
  // run, year, the two maxima, catastrophes, harvested, added.
  EXPECT_EQ(events["per_year"][2], nlohmann::json::parse("[1, 3, 1.0, 0.0, 0, 5, 4]"));
  // One line for each year of each run.
  EXPECT_NE(ReadFile("r.json").find("\n    \"per_year\": [\n      [1,1,1.0,0.0,0,0,4],\n      "
                                    "[1,2,1.0,0.0,0,5,0],\n"),
            std::string::npos);
  // The report keeps the text as it was typed beside the value read from it. A harvest is either a
  // number or a percentage, so the other is null, and a range without a step means every 1 year.
  EXPECT_EQ(events["options"]["harvest"],
            nlohmann::json::parse(R"({"text": "5@2-3", "value": {"animals": 5, "percent": null,
                                      "first_year": 2, "last_year": 3, "every": 1}})"));
  EXPECT_EQ(events["options"]["harvest-min-age"], nlohmann::json::parse(R"({"text": null,
                                                                            "value": 0})"));

  // A percentage is rounded half up: 50 % of 19 animals are 10 (9.5 rounded up).
  args = {"--seed=2", "--n-sim=1", "--years=2", "--n-ini=19", "--harvest=50%@2-2"};
  args.insert(args.end(), kStillPopulation.begin(), kStillPopulation.end());
  ASSERT_EQ(RunCli(args).status, 0);
  EXPECT_EQ(RunRows(ReadFile("output.txt")), (std::vector<std::string>{"1 1 19", "1 2 9"}));
}

// Without events the file holds every year with the parameters' maxima and no event, so that a
// script that varies an event option through 0 finds its file in every case.
TEST(Events, FileOfABatchWithoutEvents) {
  TempDir dir;
  WriteFile("map.txt", SmallMap());
  const Outcome o = RunCli({"--seed=4", "--n-sim=2", "--years=2", "--surv-prob=0.9",
                            "--rep-prob=.7", "--events=e.csv", "--report=r.json"});
  ASSERT_EQ(o.status, 0) << o.err;
  // The two maxima are numbers written anew and not the option's text: ".7" comes out as 0.7.
  EXPECT_EQ(ReadFile("e.csv"),
            "run,year,surv_max,rep_max,catastrophes,harvested,added\n1,1,0.9,0.7,0,0,0\n"
            "1,2,0.9,0.7,0,0,0\n2,1,0.9,0.7,0,0,0\n2,2,0.9,0.7,0,0,0\n");
  // Asking for the events file is not an event, so the report stays free of the key.
  EXPECT_FALSE(nlohmann::json::parse(ReadFile("r.json")).contains("events"));
  // No run: a header alone.
  ASSERT_EQ(RunCli({"--seed=4", "--n-sim=0", "--events=e.csv"}).status, 0);
  EXPECT_EQ(ReadFile("e.csv"), "run,year,surv_max,rep_max,catastrophes,harvested,added\n");
}

TEST(Events, RefusedOptionsWriteNothing) {
  TempDir dir;
  WriteFile("map.txt", SmallMap());
  // All kinds of result file are asked for, so each refusal is tested against a report, a table,
  // an events file and a snapshot folder, none of which may appear.
  const std::vector<std::string> files = {"--seed=1", "--report=r.json", "--table=t.csv",
                                          "--events=e.csv", "--snapshots=snaps"};
  // Status 2 is for what the option's text alone shows to be wrong, status 1 for what needs the
  // map or another parameter. The cell in column 16 needs the map's size, and the limit 0.2179 is
  // sqrt(0.95 * 0.05), the largest standard deviation of a quantity between 0 and 1 around a mean
  // of 0.95.
  const struct {
    std::vector<std::string> args;
    int status;
    std::string err;
  } cases[] = {
      {{"--catastrophe=0.1:0.5"},
       2,
       "marlune-cli: --catastrophe: \"0.1:0.5\" is not P:S:R (a probability, a survival factor "
       "and a reproduction factor)\n"},
      {{"--catastrophe=0.1:1:1", "--catastrophe=x:1:1"},
       2,
       "marlune-cli: --catastrophe: \"x:1:1\" is not P:S:R (a probability, a survival factor "
       "and a reproduction factor)\n"},
      {{"--harvest", "x"},
       2,
       "marlune-cli: --harvest: \"x\" is not N or F% (animals or a percentage), optionally "
       "@Y1-Y2 or @Y1-Y2/K\n"},
      {{"--supplement=5@3"},
       2,
       "marlune-cli: --supplement: \"5@3\" is not N@COL,ROW (animals and their cell), "
       "optionally @Y1-Y2 or @Y1-Y2/K\n"},
      {{"--ev-surv=high"},
       2,
       "marlune-cli: --ev-surv: \"high\" is not a standard deviation, 0 or more\n"},
      {{"--harvest-min-age=-1"},
       2,
       "marlune-cli: --harvest-min-age: \"-1\" is not a whole number, 0 or more\n"},
      // Ranges that the text alone tells are bad options too, refused before the batch.
      {{"--harvest=150%"}, 2, "marlune-cli: --harvest: the percentage is 150; it lies in 0..100\n"},
      {{"--harvest=-5%"},
       2,
       "marlune-cli: --harvest: \"-5%\": the percentage is below 0; it lies in 0..100\n"},
      {{"--harvest=5@10-2"},
       2,
       "marlune-cli: --harvest: years 10-2: the first year comes after the last\n"},
      {{"--catastrophe=2:0.5:0.5"},
       2,
       "marlune-cli: --catastrophe: catastrophe 1: the probability is 2; it lies in 0..1\n"},
      {{"--supplement=1@16,2"},
       1,
       "seed: 1\nerror: supplement 1: the cell (column 16, row 2) is not on the map of 15 "
       "columns and 15 rows\n"},
      {{"--catastrophe=0.1:1:1;2:1:1"},
       2,
       "marlune-cli: --catastrophe: catastrophe 2: the probability is 2; it lies in 0..1\n"},
      {{"--ev-surv=0.5"},
       1,
       "seed: 1\nerror: the environmental standard deviation of survival is 0.5; around a "
       "maximum of 0.95 it must be below 0.2179\n"},
      {{"--ev-corr=2"},
       2,
       "marlune-cli: --ev-corr: the correlation of survival and reproduction is 2; it lies in "
       "-1..1\n"},
      {{"--harvest-sex=x"}, 2, "marlune-cli: --harvest-sex: \"x\" is not f or m\n"},
      {{"--step-mortality=2"},
       2,
       "marlune-cli: --step-mortality: the probability is 2; it lies in 0..1\n"},
      {{"--avg-distance=0"}, 2, "marlune-cli: --avg-distance: the distance is 0; it is above 0\n"},
      // A table of step costs is read before anything is written, its faults the option's.
      {{"--step-cost=missing.csv"},
       2,
       "marlune-cli: --step-cost: cannot read missing.csv: No such file or directory\n"},
  };
  for (const auto& [args, status, message] : cases) {
    std::vector<std::string> all = files;
    all.insert(all.end(), args.begin(), args.end());
    const Outcome o = RunCli(all);
    EXPECT_EQ(o.status, status) << args[0];
    // The text is compared whole, so no usage follows these messages, and the seed line is there
    // exactly where the case has it.
    EXPECT_EQ(o.err, message);
    EXPECT_EQ(o.out, "");
    EXPECT_EQ(FolderContents(), std::vector<std::string>{"map.txt"}) << args[0];
  }
  // An events file that cannot be written is told before the batch, as a report is.
  const Outcome unwritable =
      RunCli({"--seed=1", "--catastrophe=0.1:0:0", "--table=t.csv", "--events=nofolder/e.csv"});
  EXPECT_EQ(unwritable.status, 1);
  EXPECT_EQ(unwritable.err, "error: cannot write nofolder/e.csv: No such file or directory\n");
  // The table could have been written, but the events file fails first, and neither t.csv nor
  // output.txt may be left.
  EXPECT_EQ(FolderContents(), std::vector<std::string>{"map.txt"});
  // An option that is not repeatable is given once.
  const Outcome twice = RunCli({"--harvest=1", "--harvest=2"});
  EXPECT_EQ(twice.status, 2);
  // Just the first line is compared; the option parser refuses this case and may add the usage.
  EXPECT_EQ(twice.err.substr(0, twice.err.find('\n')),
            "marlune-cli: --harvest: At Most 1 required but received 2");
}

TEST(Options, TheTableIsListedAsJson) {
  const Outcome o = RunCli({"options", "--json"});
  ASSERT_EQ(o.status, 0) << o.err;
  const nlohmann::json list = nlohmann::json::parse(o.out);
  // The names are gathered in the order of the list, because the first entry is checked by its
  // place and the others by being there at all.
  std::vector<std::string> names;
  for (const nlohmann::json& row : list) names.push_back(row["name"]);
  EXPECT_EQ(names.front(), "n-ini");
  for (const char* name :
       {"map", "seed", "start", "start-grid", "years", "landscape", "landscape-schedule",
        "target-width", "max-sim", "harvest", "supplement"}) {
    EXPECT_NE(std::find(names.begin(), names.end(), name), names.end()) << name;
  }
}

// A file the batch writes that is one it reads is refused before anything is written, under
// any name: the typo "--output map.txt" (without --map) must not replace the map with counts.
TEST(CommandLine, AnOutputThatIsAnInputIsRefusedAndTheInputKept) {
  TempDir dir;
  WriteFile("map.txt", SmallMap());
  // later.txt is named in the schedule and nowhere on the command line, so the schedule has to be
  // read before the output names can be checked against the inputs.
  WriteFile("sched.csv", "year,map\n5,later.txt\n");
  WriteFile("later.txt", SmallMap());
  // A second name of the same file. Comparing names would not notice that writing same-map.txt
  // replaces the map, so the files themselves must be compared.
  fs::create_hard_link("map.txt", "same-map.txt");
  const struct {
    std::vector<std::string> args;
    std::string err;
  } cases[] = {
      {{"--output", "map.txt"},
       "marlune-cli: --output: \"map.txt\" is the map \"map.txt\", which the batch reads; write "
       "to another file\n"},
      {{"--report=same-map.txt"},
       "marlune-cli: --report: \"same-map.txt\" is the map \"map.txt\", which the batch reads; "
       "write to another file\n"},
      {{"--landscape-schedule=sched.csv", "--table=later.txt"},
       "marlune-cli: --table: \"later.txt\" is a map of the landscape \"later.txt\", which the "
       "batch reads; write to another file\n"},
      {{"--landscape-schedule=sched.csv", "--summary=sched.csv"},
       "marlune-cli: --summary: \"sched.csv\" is the landscape schedule \"sched.csv\", which the "
       "batch reads; write to another file\n"},
  };
  for (const auto& [args, message] : cases) {
    std::vector<std::string> all = {"--seed=1", "--n-sim=2"};
    all.insert(all.end(), args.begin(), args.end());
    const Outcome o = RunCli(all);
    EXPECT_EQ(o.status, 2) << args[0];
    EXPECT_EQ(o.err, message);
    // The inputs are read back in full after each case, since a refusal that came after the file
    // was opened for writing would leave it empty.
    EXPECT_EQ(ReadFile("map.txt"), SmallMap());
    EXPECT_EQ(ReadFile("later.txt"), SmallMap());
    EXPECT_EQ(ReadFile("sched.csv"), "year,map\n5,later.txt\n");
    EXPECT_EQ(FolderContents(),
              (std::vector<std::string>{"later.txt", "map.txt", "same-map.txt", "sched.csv"}));
  }
}

}  // namespace
}  // namespace marlune
