// The compare command on sweep folders the test writes (runs whose differences are known
// exactly) and on a real sweep of two release sites of a supplement, whose runs share their
// catastrophes year by year and so are paired.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "analysis/csv_records.hpp"
#include "common/run_cli.hpp"
#include "common/temp_dir.hpp"
#include "model/extended.hpp"
#include "model/output_file.hpp"
#include "sweep/sweep_folder.hpp"

namespace marlune {
namespace {

namespace fs = std::filesystem;
using json = nlohmann::ordered_json;

// One scenario of a hand-made sweep: its seed, horizon and the counts of each run by year.
struct FixtureScenario {
  std::string name;
  // Scenarios of equal seed are paired by run number, and must then have equally many runs; a test
  // sets another seed to get the unpaired intervals alone.
  uint32_t seed = 7;
  int years = 20;
  // Both run and year count from 1, as they do in the output file.
  std::function<int(int run, int year)> count;
  int runs = 200;
  // "done" writes a record and an output file, "failed" a record with an error and no output, and
  // "missing" no folder at all, only the scenario's entry in the sweep's own record.
  std::string state = "done";
};

// The output file a batch writes of these counts.
std::string OutputText(const FixtureScenario& s) {
  std::string text;
  // Sums over the runs, one per year, for the "avg" lines that follow the last run. With RunsA,
  // year 1 averages 22 animals and year 20 averages 160 * 22 / 200 = 17.6.
  std::vector<int64_t> sums(static_cast<size_t>(s.years), 0);
  for (int run = 1; run <= s.runs; ++run) {
    for (int year = 1; year <= s.years; ++year) {
      const int n = s.count(run, year);
      sums[static_cast<size_t>(year - 1)] += n;
      text += std::to_string(run) + ' ' + std::to_string(year) + ' ' + std::to_string(n) + "\r\n";
    }
  }
  for (int year = 1; year <= s.years; ++year) {
    text += "avg " + std::to_string(year) + ' ' +
            FormatMean(Extended(sums[static_cast<size_t>(year - 1)]) / Extended(s.runs)) + "\r\n";
  }
  return text;
}

// Writes a sweep's folder as a finished sweep leaves it: the table's record and a folder of
// each scenario with its record and output file.
void WriteSweep(const std::string& dir, const std::vector<FixtureScenario>& scenarios) {
  fs::create_directories(dir);
  std::vector<json> identities;
  for (size_t i = 0; i < scenarios.size(); ++i) {
    const FixtureScenario& s = scenarios[i];
    // The same identity goes into the table's record and the scenario's own, so the two agree;
    // rows count from 1, and the years are stored as text.
    json identity = {{"scenario", s.name}, {"row", i + 1}, {"seed", s.seed}};
    identity["years"] = std::to_string(s.years);
    identities.push_back(identity);
    // Skipped only after its identity is listed, so the sweep knows the scenario but finds no
    // results for it. That is what sets "missing" apart from a name the table never had.
    if (s.state == "missing") continue;
    const std::string folder = dir + "/" + s.name;
    fs::create_directories(folder);
    json record = identity;
    record["state"] = s.state;
    if (s.state == "failed") record["error"] = "Out of memory";
    WriteFile(folder + "/scenario.json", record.dump(2));
    if (s.state == "done") WriteFile(folder + "/output.txt", OutputText(s));
  }
  WriteFile(dir + "/.sweep.json", StudyRecord(identities).dump(2));
}

// A: runs 1-40 die out in year 10, the others hold 20 + run % 5 animals throughout.
// B: runs 1-60 die out in year 10 (A's and 20 more), the others hold 2 animals fewer than in A.
// So B - A is 0.1 in extinction probability and -3.6 in both EMA and mean final size: runs
// 41-60 lose 20 + run % 5 (440 over the 20), runs 61-200 lose 2 (280), 720 / 200 = 3.6.
FixtureScenario RunsA(const std::string& name = "A") {
  return {name, 7, 20,
          [](int run, int year) { return run <= 40 && year >= 10 ? 0 : 20 + run % 5; }};
}
// Runs 1-40 die out in both scenarios, runs 41-60 only here and none only in A. This agreement
// between runs of one number is what lets the paired intervals come out narrower.
FixtureScenario RunsB(const std::string& name = "B") {
  return {name, 7, 20, [](int run, int year) {
            if (run <= 60) return year >= 10 ? 0 : 20 + run % 5;
            return 18 + run % 5;
          }};
}

// Returns the header as row 0, so the first line of data is row 1. The cells stay text, and
// callers convert the ones they need, because a bound may read "NA".
std::vector<std::vector<std::string>> ReadCsv(const std::string& file) {
  const std::string text = ReadFile(file);
  CsvRecords records(text, [](int, size_t) { return std::string(); });
  CsvRecord record;
  std::vector<std::vector<std::string>> rows;
  while (records.Next(record)) {
    std::vector<std::string> cells;
    for (const auto& cell : record.cells) cells.push_back(cell.text);
    rows.push_back(cells);
  }
  return rows;
}

// The search resumes one character after each match, so overlapping matches count too: "aa" occurs
// twice in "aaa".
size_t Count(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// Each test gets its own fixture object and so its own empty folder, which is why the tests can
// reuse names such as "out" and "c.csv".
class CompareTest : public ::testing::Test {
 protected:
  TempDir dir_;
};

TEST_F(CompareTest, KnownDifferencesLieInsideBothIntervalsAndPairingNarrowsThem) {
  WriteSweep("out", {RunsA(), RunsB()});
  const CliOutcome run = RunCli({"compare", "out", "A", "B", "--csv", "c.csv", "--json", "c.json"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out.substr(0, run.out.find('\n')),
            "B - A: 200 and 200 runs of 20 years, paired by run");
  const auto rows = ReadCsv("c.csv");
  // The header and one row for each of the three measures.
  ASSERT_EQ(rows.size(), 4u);
  EXPECT_EQ(rows[0],
            (std::vector<std::string>{"a", "b", "measure", "runs_a", "runs_b", "years", "paired",
                                      "a_value", "b_value", "difference", "paired_lower",
                                      "paired_upper", "unpaired_lower", "unpaired_upper"}));
  // The last two measures share their figures because a surviving run keeps one count throughout
  // and an extinct run ends at 0: 160 runs averaging 22 give 3520 / 200 = 17.6 for A, and 140
  // averaging 20 give 2800 / 200 = 14.0 for B.
  const struct {
    const char* measure;
    double a, b, difference;
  } expected[] = {{"extinction_probability", 0.2, 0.3, 0.1},
                  {"ema", 17.6, 14.0, -3.6},
                  {"final_mean", 17.6, 14.0, -3.6}};
  for (size_t m = 0; m < 3; ++m) {
    const std::vector<std::string>& row = rows[m + 1];
    SCOPED_TRACE(expected[m].measure);
    EXPECT_EQ(row[2], expected[m].measure);
    EXPECT_EQ(row[6], "true");
    EXPECT_NEAR(std::stod(row[7]), expected[m].a, 1e-12);
    EXPECT_NEAR(std::stod(row[8]), expected[m].b, 1e-12);
    const double difference = std::stod(row[9]);
    const double paired_lower = std::stod(row[10]), paired_upper = std::stod(row[11]);
    const double lower = std::stod(row[12]), upper = std::stod(row[13]);
    EXPECT_NEAR(difference, expected[m].difference, 1e-12);
    // Each interval must hold the known difference strictly inside, and the paired one must also
    // be the narrower, so an interval that shrinks by drifting off the true value does not pass.
    EXPECT_LT(paired_lower, expected[m].difference);
    EXPECT_GT(paired_upper, expected[m].difference);
    EXPECT_LT(lower, expected[m].difference);
    EXPECT_GT(upper, expected[m].difference);
    EXPECT_LT(paired_upper - paired_lower, upper - lower);
  }
  const json document = json::parse(ReadFile("c.json"));
  EXPECT_EQ(document["comparisons"].size(), 1u);
  EXPECT_EQ(document["comparisons"][0]["paired"], true);
  EXPECT_EQ(document["comparisons"][0]["ema"]["paired"].size(), 2u);
  // Both files must report the same bound: row 1 is the extinction probability and column 12 its
  // lower unpaired limit.
  EXPECT_DOUBLE_EQ(
      document["comparisons"][0]["extinction_probability"]["unpaired"][0].get<double>(),
      std::stod(rows[1][12]));
}

TEST_F(CompareTest, DifferentSeedsGiveOnlyTheUnpairedIntervals) {
  FixtureScenario b = RunsB();
  b.seed = 8;
  b.runs = 150;  // runs that are not paired need not be as many
  WriteSweep("out", {RunsA(), b});
  const CliOutcome run = RunCli({"compare", "out", "A", "B", "--csv", "c.csv"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.out.find("  the seeds differ (7 and 8): the runs are not paired, so only the "
                         "unpaired intervals are given\n"),
            std::string::npos)
      << run.out;
  // The header is passed over because its first cell is the lower-case "a". Without a pairing,
  // columns 10 and 11 hold NA while the unpaired bounds from column 12 on keep their numbers.
  for (const auto& row : ReadCsv("c.csv")) {
    if (row[0] != "A") continue;
    EXPECT_EQ(row[6], "false");
    EXPECT_EQ(row[10], "NA");
    EXPECT_EQ(row[11], "NA");
    EXPECT_NE(row[12], "NA");
  }
}

TEST_F(CompareTest, RefusesWhatCannotBeCompared) {
  // These variants keep seed 7 and change one thing each, so each refusal has a single cause.
  // "few" depends on the shared seed: with another seed, 100 runs against 200 would be accepted,
  // as the test above shows for 150.
  FixtureScenario longer = RunsB("long");
  longer.years = 30;
  FixtureScenario fewer = RunsB("few");
  fewer.runs = 100;
  FixtureScenario failed = RunsB("failed");
  failed.state = "failed";
  FixtureScenario missing = RunsB("missing");
  missing.state = "missing";
  WriteSweep("out", {RunsA(), RunsB(), longer, fewer, failed, missing});
  fs::create_directories("empty");
  const struct {
    std::vector<std::string> words;
    std::string message;
  } cases[] = {
      {{"out", "A", "C"}, "out: the sweep has no scenario \"C\""},
      {{"out", "A", "long"},
       "out/A runs 20 years and out/long 30: scenarios are compared at one horizon, so both need "
       "the same"},
      {{"out", "A", "few"},
       "out/A has 200 runs and out/few 100: runs of one seed are paired by their number, so both "
       "need the same"},
      {{"out", "A", "failed"}, "out/failed failed (Out of memory): it has no runs to compare"},
      {{"out", "A", "missing"},
       "out/missing has no results yet; run the sweep to the end first (marlune-cli status out "
       "lists the unfinished rows)"},
      {{"out", "A", "A"}, "compare takes two different scenarios; both are \"A\""},
      {{"out"},
       "compare takes two scenarios A B, or --baseline A, or --plot-by PARAMETER, one of them"},
      {{"out", "A", "B", "--baseline", "A"},
       "compare takes two scenarios A B, or --baseline A, or --plot-by PARAMETER, one of them"},
      {{"out", "A", "B", "--group", "seed"},
       "--group draws one line per value in the figure of --plot-by; give both"},
      {{"none", "A", "B"}, "none is not a folder"},
      {{"out", "A", "B", "--svg", "out/d.svg"},
       "out/d.svg would be written into the sweep's folder out, which holds the sweep's own files "
       "only; write it elsewhere"},
      {{"empty", "A", "B"},
       "empty has no record of its sweep's table (.sweep.json); run the sweep command into it "
       "again to write one"},
      {{"out", "--plot-by", "rep-prob"},
       "out/A/scenario.json has no parameter or option \"rep-prob\""},
  };
  for (const auto& c : cases) {
    std::vector<std::string> words = c.words;
    words.insert(words.begin(), "compare");
    // A request for a CSV is added to each case, so that the missing file shows the command
    // refused before writing results. A file left by one case would also fail the cases after it.
    words.push_back("--csv");
    words.push_back("c.csv");
    const CliOutcome run = RunCli(words);
    EXPECT_EQ(run.status, 1) << c.message;
    EXPECT_EQ(run.err, "error: " + c.message + "\n");
    EXPECT_EQ(run.out, "");
    EXPECT_FALSE(fs::exists("c.csv")) << c.message;
  }
}

TEST_F(CompareTest, BaselineTableAndTheFiguresOfDifferencesAndOfTheStudy) {
  // C has A's counts under another seed, so its difference from A is exactly 0 and yet it gets no
  // paired interval.
  FixtureScenario c = RunsA("C");
  c.seed = 9;
  WriteSweep("out", {RunsA(), RunsB(), c});
  const CliOutcome run = RunCli(
      {"compare", "out", "--baseline", "A", "--csv", "b.csv", "--svg", "d.svg", "--png", "d.png"});
  ASSERT_EQ(run.status, 0) << run.err;
  // The PNG is the SVG's picture at twice its size: the width and height of its header.
  const std::string png = ReadFile("d.png");
  // A PNG opens with an 8-byte signature, then the header chunk's 4-byte length and 4-byte type;
  // the width follows at byte 16 and the height at byte 20, so 24 bytes must be there to read.
  ASSERT_GT(png.size(), 24u);
  EXPECT_EQ(png.substr(0, 8), "\x89PNG\r\n\x1a\n");
  // The casts keep bytes of 128 and above from turning negative where char is signed. The bytes 0,
  // 0, 5, 0 read as 5 * 256 = 1280.
  const auto big_endian = [&png](size_t at) {
    return (static_cast<unsigned char>(png[at]) << 24) |
           (static_cast<unsigned char>(png[at + 1]) << 16) |
           (static_cast<unsigned char>(png[at + 2]) << 8) | static_cast<unsigned char>(png[at + 3]);
  };
  // Only the start of the file is searched, so that the width and height found are those of the
  // opening svg element and not of a shape drawn later.
  const std::string head = ReadFile("d.svg").substr(0, 200);
  const auto attribute = [&head](const char* name) {
    // Steps over the name, the equals sign and the opening quote; stoul then stops by itself at
    // the first character that is no digit.
    const size_t at = head.find(std::string(name) + "=\"") + std::string(name).size() + 2;
    return std::stoul(head.substr(at));
  };
  EXPECT_EQ(big_endian(16), 2 * attribute("width"));
  EXPECT_EQ(big_endian(20), 2 * attribute("height"));
  const auto rows = ReadCsv("b.csv");
  // The header, then three measures for B in rows 1-3 and three for C in rows 4-6.
  ASSERT_EQ(rows.size(), 7u);
  EXPECT_EQ(rows[1][1], "B");
  EXPECT_EQ(rows[4][1], "C");
  EXPECT_EQ(rows[4][9], "0");  // C's runs are A's

  const std::string svg = ReadFile("d.svg");
  EXPECT_EQ(svg.substr(0, 5), "<svg ");
  // One panel per measure, each with a zero line and both comparisons, hence 3 and 3 * 2 = 6; the
  // paired intervals come from B alone.
  EXPECT_EQ(Count(svg, "class=\"panel\""), 3u);
  EXPECT_EQ(Count(svg, "class=\"zero\""), 3u);
  EXPECT_EQ(Count(svg, "class=\"difference\""), 6u);
  EXPECT_EQ(Count(svg, "class=\"unpaired\""), 6u);
  EXPECT_EQ(Count(svg, "class=\"paired\""), 3u);  // C has another seed
  // Largest difference first: in the panel of the extinction probability B (0.1) above C (0).
  const size_t first_panel_b = svg.find(">B - A</text>");
  const size_t first_panel_c = svg.find(">C - A</text>");
  EXPECT_LT(first_panel_b, first_panel_c);

  // All three scenarios run 20 years, so grouping by years must give a single line through three
  // points, although two of them share the seed 7.
  const CliOutcome study = RunCli({"compare", "out", "--plot-by", "seed", "--group", "years",
                                   "--svg", "s.svg", "--csv", "s.csv"});
  ASSERT_EQ(study.status, 0) << study.err;
  const std::string figure = ReadFile("s.svg");
  EXPECT_EQ(Count(figure, "<polyline class=\"option\" data-group=\"20\""), 1u);
  EXPECT_EQ(Count(figure, "class=\"point\""), 3u);
  EXPECT_EQ(Count(figure, "class=\"interval\""), 3u);
  EXPECT_EQ(Count(figure, ">years = 20</text>"), 1u);
  EXPECT_EQ(Count(figure, ">seed</text>"), 1u);
  EXPECT_EQ(Count(figure, "extinction probability (95 % interval)"), 1u);
  const auto points = ReadCsv("s.csv");
  ASSERT_EQ(points.size(), 4u);
  EXPECT_EQ(points[0], (std::vector<std::string>{"group", "value", "scenario",
                                                 "extinction_probability", "lower", "upper"}));
  // Along the line by the seed: A and B (7), then C (9).
  EXPECT_EQ(points[3][2], "C");
  // 40 of C's 200 runs die out.
  EXPECT_EQ(points[3][3], "0.2");
}

// Two release sites of one supplement, one seed: the supplement draws as much in either, so
// the runs meet the same catastrophes in the same years, and their fates go together.
TEST_F(CompareTest, PairedIntervalOfARealSweepIsNarrower) {
  // The working directory is already the temporary folder, so the macro has to hold an absolute
  // path for this read to find the map.
  WriteFile("map.txt", ReadFile(MARLUNE_BUNDLED_MAP));
  // The rows differ only in name and supplement. The supplement is quoted because it contains a
  // comma, which would otherwise start a new cell.
  WriteFile("t.csv",
            "scenario,seed,n-sim,years,n-ini,rep-prob,catastrophe,supplement\n"
            "near,7,100,30,20,0.8,0.1:0.3:0.3,\"10@11,14@10-10\"\n"
            "far,7,100,30,20,0.8,0.1:0.3:0.3,\"10@40,40@10-10\"\n");
  const CliOutcome swept = RunCli({"sweep", "t.csv", "--out", "out"});
  ASSERT_EQ(swept.status, 0) << swept.err;
  const CliOutcome run = RunCli({"compare", "out", "near", "far", "--csv", "c.csv"});
  ASSERT_EQ(run.status, 0) << run.err;
  const auto rows = ReadCsv("c.csv");
  ASSERT_EQ(rows.size(), 4u);
  for (size_t m = 1; m < rows.size(); ++m) {
    SCOPED_TRACE(rows[m][2]);
    EXPECT_EQ(rows[m][6], "true");
    // Columns 10 and 11 bound the paired interval, 12 and 13 the unpaired one. Only the widths are
    // compared, since the true difference of a simulated sweep is not known.
    EXPECT_LT(std::stod(rows[m][11]) - std::stod(rows[m][10]),
              std::stod(rows[m][13]) - std::stod(rows[m][12]));
  }
}

}  // namespace
}  // namespace marlune
