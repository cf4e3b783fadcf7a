// The analyze command on small sweeps of a map without sink cells: a factor that cannot change
// a run (the sink factor) has no effect at all, one that does (rep-prob) has; every design that
// has indices gives them; the refusals name what is wrong and write nothing.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "analysis/csv_records.hpp"
#include "cli/cli.hpp"
#include "common/run_cli.hpp"
#include "common/temp_dir.hpp"

namespace marlune {
namespace {

namespace fs = std::filesystem;
using json = nlohmann::json;

using Outcome = CliOutcome;

// Habitat and code-0 cells only: the sink factor scales nothing on this map.
std::string FlatMap() {
  std::string map = "15 15\n";
  for (int y = 0; y < 15; ++y) map += "2 2 2 2 2 2 2 0 2 2 2 2 2 2 2\n";
  return map;
}

// Gives every row of a table the same seed, so that rows differ only by their factors.
void SeedEveryRow(const std::string& table) {
  std::istringstream in(ReadFile(table));
  std::string text, line;
  bool header = true;
  while (std::getline(in, line)) {
    text += line + (header ? ",seed\n" : ",7\n");
    header = false;
  }
  WriteFile(table, text);
}

// The long table as (method, response, factor, index) -> value cell.
std::map<std::string, std::vector<std::string>> ReadIndices(const std::string& file) {
  const std::string text = ReadFile(file);
  CsvRecords records(text, [](int, size_t) { return std::string(); });
  CsvRecord record;
  std::map<std::string, std::vector<std::string>> indices;
  records.Next(record);
  while (records.Next(record)) {
    std::vector<std::string> cells;
    for (const auto& cell : record.cells) cells.push_back(cell.text);
    indices[cells[1] + " " + cells[2] + " " + cells[3]] = {cells[4], cells[5], cells[6]};
  }
  return indices;
}

// Sets the cells of `column` to NA on the given table rows (1 for the first after the header).
void MarkMissing(const std::string& file, const std::string& column, std::vector<int> rows) {
  std::istringstream in(ReadFile(file));
  std::string text, line;
  int row = 0;
  size_t at = 0;
  while (std::getline(in, line)) {
    std::vector<std::string> cells;
    std::stringstream split(line);
    for (std::string cell; std::getline(split, cell, ',');) cells.push_back(cell);
    if (row == 0) at = std::find(cells.begin(), cells.end(), column) - cells.begin();
    if (std::find(rows.begin(), rows.end(), row) != rows.end()) cells.at(at) = "NA";
    for (size_t c = 0; c < cells.size(); ++c) text += (c ? "," : "") + cells[c];
    text += '\n';
    ++row;
  }
  WriteFile(file, text);
}

// The width and height a PNG's header gives.
std::pair<uint32_t, uint32_t> PngSize(const std::string& png) {
  const auto word = [&png](size_t at) {
    uint32_t value = 0;
    for (size_t i = 0; i < 4; ++i) value = value << 8 | static_cast<unsigned char>(png[at + i]);
    return value;
  };
  return {word(16), word(20)};
}

// How often `part` occurs in `text`.
size_t Count(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

class AnalyzeTest : public ::testing::Test {
 protected:
  void SetUp() override { WriteFile("flat.txt", FlatMap()); }

  // Writes the design to TABLE, gives its rows one seed and sweeps it into `out`.
  void Sweep(const std::string& table, std::vector<std::string> design, const std::string& out,
             std::vector<std::string> rows = {}) {
    design.insert(design.begin(), "design");
    for (const char* word :
         {"--set", "map=flat.txt", "--set", "years=30", "--n-sim", "20", "--out"}) {
      design.push_back(word);
    }
    design.push_back(table);
    const Outcome made = RunCli(design);
    ASSERT_EQ(made.status, 0) << made.err;
    SeedEveryRow(table);
    std::vector<std::string> sweep = {"sweep", table, "--out", out, "--threads", "2"};
    sweep.insert(sweep.end(), rows.begin(), rows.end());
    const Outcome swept = RunCli(sweep);
    ASSERT_TRUE(swept.status == 0 || !rows.empty()) << swept.err;
  }

  TempDir dir_;
};

TEST_F(AnalyzeTest, MorrisSeparatesAFactorThatActsFromOneThatCannot) {
  Sweep("m.csv",
        {"--morris", "4", "--vary", "sink=0:1", "--vary", "rep-prob=0.3:0.9", "--seed", "5"},
        "out");
  const Outcome run = RunCli({"analyze", "out", "--design", "m.csv.design.json"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out,
            "18 indices of 12 rows (morris) in out/sensitivity.csv and out/sensitivity.json\n"
            "mean_time_to_extinction: no indices, only 0 of 4 elementary effects with both "
            "responses; Morris indices need 2 or more\n");
  EXPECT_EQ(ReadFile("out/sensitivity.csv").substr(0, 63),
            "method,response,factor,index,value,lower,upper,rows,rows_total\n");
  const auto indices = ReadIndices("out/sensitivity.csv");
  EXPECT_EQ(indices.size(), 18u);
  for (const char* response : {"extinction_probability", "final_mean"}) {
    for (const char* index : {"mu", "mu_star", "sigma"}) {
      EXPECT_EQ(indices.at(std::string(response) + " sink " + index),
                (std::vector<std::string>{"0", "NA", "NA"}))
          << response << ' ' << index;
    }
  }
  EXPECT_GT(std::stod(indices.at("final_mean rep-prob mu_star")[0]), 0);
  // No run dies out in 30 years on this map: the time to extinction has no value to compare.
  EXPECT_EQ(indices.at("mean_time_to_extinction rep-prob mu_star")[0], "NA");

  const json document = json::parse(ReadFile("out/sensitivity.json"));
  EXPECT_EQ(document["method"], "morris");
  EXPECT_EQ(document["rows"], 12);
  EXPECT_DOUBLE_EQ(document["delta"].get<double>(), 2.0 / 3);
  EXPECT_EQ(document["indices"].size(), 18u);
  EXPECT_EQ(document["indices"][1], json({{"response", "extinction_probability"},
                                          {"factor", "sink"},
                                          {"index", "mu_star"},
                                          {"value", 0.0},
                                          {"rows", 4},
                                          {"rows_total", 4}}));

  // The files beside the results leave the folder a sweep's: status and a second run accept it.
  EXPECT_EQ(RunCli({"status", "out"}).status, 0);
  const Outcome again = RunCli({"sweep", "m.csv", "--out", "out"});
  EXPECT_EQ(again.status, 0) << again.err;
  const Outcome chosen =
      RunCli({"analyze", "out", "--design", "m.csv.design.json", "--response", "extinct"});
  ASSERT_EQ(chosen.status, 0) << chosen.err;
  EXPECT_EQ(ReadIndices("out/sensitivity.csv").size(), 6u);
}

// On the bundled map, over 20 years: animals start 0 to 9 years old, so none is older than 29
// and a maximum age of 30 or more can never end a life; the reproduction probability acts.
TEST_F(AnalyzeTest, OnTheBundledMapAFactorThatCannotActHasNoEffect) {
  fs::copy_file(MARLUNE_BUNDLED_MAP, "map.txt");
  ASSERT_EQ(RunCli({"design", "--morris", "4", "--vary", "max-age=30:60", "--vary",
                    "rep-prob=0.3:0.9", "--seed", "5", "--set", "map=map.txt", "--set", "seed=7",
                    "--set", "years=20", "--n-sim", "10", "--out", "b.csv"})
                .status,
            0);
  ASSERT_EQ(RunCli({"sweep", "b.csv", "--out", "b", "--threads", "2"}).status, 0);
  const Outcome run = RunCli({"analyze", "b", "--response", "final_mean"});
  ASSERT_EQ(run.status, 0) << run.err;
  const auto indices = ReadIndices("b/sensitivity.csv");
  EXPECT_EQ(indices.at("final_mean max-age mu_star")[0], "0");
  EXPECT_EQ(indices.at("final_mean max-age sigma")[0], "0");
  EXPECT_GT(std::stod(indices.at("final_mean rep-prob mu_star")[0]), 0);
}

TEST_F(AnalyzeTest, EveryDesignWithIndicesGivesThem) {
  Sweep("s.csv",
        {"--sobol", "10", "--vary", "sink=0:1", "--vary", "rep-prob=0.3:0.9", "--seed", "2"},
        "sobol");
  ASSERT_EQ(RunCli({"analyze", "sobol", "--design", "s.csv.design.json", "--response", "final_mean",
                    "--seed", "4"})
                .status,
            0);
  const auto sobol = ReadIndices("sobol/sensitivity.csv");
  EXPECT_EQ(sobol.at("final_mean sink ST"), (std::vector<std::string>{"0", "0", "0"}));
  EXPECT_EQ(sobol.at("final_mean sink S1"), (std::vector<std::string>{"0", "0", "0"}));
  EXPECT_GT(std::stod(sobol.at("final_mean rep-prob ST")[0]), 0.5);
  const json document = json::parse(ReadFile("sobol/sensitivity.json"));
  EXPECT_EQ(document["resamples"], 1000);
  EXPECT_EQ(document["bootstrap_seed"], 4);

  Sweep("o.csv",
        {"--oat", "--vary", "sink=0.2,0.9", "--vary", "rep-prob=0.5,0.8", "--base", "sink=0.5",
         "--base", "rep-prob=0.5"},
        "oat");
  ASSERT_EQ(RunCli({"analyze", "oat", "--design", "o.csv.design.json"}).status, 0);
  const auto oat = ReadIndices("oat/sensitivity.csv");
  EXPECT_EQ(oat.at("final_mean sink=0.2 change")[0], "0");
  EXPECT_EQ(oat.at("final_mean sink=0.9 change")[0], "0");
  EXPECT_GT(std::stod(oat.at("final_mean rep-prob=0.8 change")[0]), 0);
  EXPECT_EQ(oat.count("final_mean rep-prob=0.5 change"), 0u);  // the base level has no row

  Sweep("l.csv", {"--lhs", "10", "--vary", "rep-prob=0.3:0.9", "--vary", "sink=0:1", "--seed", "8"},
        "lhs");
  ASSERT_EQ(RunCli({"analyze", "lhs", "--design", "l.csv.design.json"}).status, 0);
  const auto lhs = ReadIndices("lhs/sensitivity.csv");
  EXPECT_GT(std::stod(lhs.at("final_mean rep-prob PRCC")[0]), 0.9);
}

TEST_F(AnalyzeTest, Refusals) {
  Sweep("m.csv",
        {"--morris", "2", "--vary", "sink=0:1", "--vary", "rep-prob=0.3:0.9", "--seed", "5"},
        "out");
  Sweep("part.csv",
        {"--morris", "2", "--vary", "sink=0:1", "--vary", "rep-prob=0.3:0.9", "--seed", "5"},
        "part", {"--rows", "1:2"});
  Sweep("f.csv", {"--vary", "sink=0:1:2"}, "fact");
  ASSERT_EQ(RunCli({"design", "--morris", "3", "--vary", "sink=0:1", "--vary", "rep-prob=0:1",
                    "--out", "other.csv"})
                .status,
            0);
  WriteFile("renamed.csv.design.json", [] {
    std::string text = ReadFile("m.csv.design.json");
    text.replace(text.find("\"s2\""), 4, "\"s9\"");
    return text;
  }());
  WriteFile("broken.json", "{\"method\": \"morris\"");
  WriteFile("salt.json",
            "{\"method\": \"saltelli\", \"rows\": 6, \"n\": 2, \"factors\": [{\"name\": "
            "\"sink\"}, {\"name\": \"rep-prob\"}]}");
  // Counts that a product of sizes would wrap round to the table's 6 rows (2^63 + 1 blocks of
  // 6 rows), or read as a huge count (-1), and steps beyond the factors.
  const auto saltelli = [](const std::string& n) {
    return "{\"method\": \"saltelli\", \"rows\": 6, \"n\": " + n +
           ", \"factors\": [{\"name\": \"a\"}, {\"name\": \"b\"}, {\"name\": \"c\"}, "
           "{\"name\": \"d\"}]}";
  };
  WriteFile("wrap.json", saltelli("9223372036854775809"));
  WriteFile("negative.json", saltelli("-1"));
  const std::string morris = ReadFile("m.csv.design.json");
  WriteFile("step.json", [&] {
    std::string text = morris;
    text.replace(text.find("\"step\":2"), 8, "\"step\":3");
    return text;
  }());
  WriteFile("trajectories.json", [&] {
    std::string text = morris;
    text.replace(text.find("\"trajectories\": 2"), 17, "\"trajectories\": 3");
    return text;
  }());

  const struct {
    std::vector<std::string> args;
    std::string err;
  } cases[] = {
      // Its table was given seeds after the design wrote it.
      {{"analyze", "out"},
       "error: out holds no design.json: its table was not written by marlune-cli design, or "
       "changed after; give the design's record with --design TABLE.design.json\n"},
      {{"analyze", "part", "--design", "part.csv.design.json"},
       "error: part: rows 3:6 of 6 have no results yet; run the sweep to the end first "
       "(marlune-cli status part lists them)\n"},
      {{"analyze", "out", "--design", "m.csv.design.json", "--response", "nope"},
       "error: out/results.csv has no column \"nope\" to analyse\n"},
      {{"analyze", "fact", "--design", "f.csv.design.json"},
       "error: f.csv.design.json: a factorial design has no sensitivity indices; analyze takes "
       "a one-at-a-time, Morris, Saltelli or Latin hypercube design\n"},
      {{"analyze", "out", "--design", "other.csv.design.json"},
       "error: out/results.csv has 6 rows; the design in other.csv.design.json has 9\n"},
      {{"analyze", "out", "--design", "renamed.csv.design.json"},
       "error: out/results.csv line 3: scenario \"s2\" is not row 2 of the design in "
       "renamed.csv.design.json\n"},
      {{"analyze", "out", "--design", "broken.json"},
       "error: broken.json is not the record of a design\n"},
      {{"analyze", "out", "--design", "missing.json"},
       "error: cannot read missing.json: No such file or directory\n"},
      {{"analyze", "out", "--design", "salt.json"},
       "error: salt.json: a Saltelli design of 2 rows in A and B over 2 factors has 8 rows, not "
       "6\n"},
      {{"analyze", "out", "--design", "wrap.json"},
       "error: wrap.json: \"n\" is 9223372036854775809; the design's table has 6 rows\n"},
      {{"analyze", "out", "--design", "negative.json"},
       "error: negative.json: \"n\" is -1, not a whole number\n"},
      {{"analyze", "out", "--design", "step.json"},
       "error: step.json: row_roles entry 3: \"step\" is 3; the design has 2 factors\n"},
      {{"analyze", "out", "--design", "trajectories.json"},
       "error: trajectories.json: a Morris design of 3 trajectories over 2 factors has 9 rows, "
       "not 6\n"},
  };
  for (const auto& c : cases) {
    const Outcome run = RunCli(c.args);
    EXPECT_EQ(run.status, 1) << c.args.back();
    EXPECT_EQ(run.err, c.err) << c.args.back();
  }
  for (const char* folder : {"out", "part", "fact"}) {
    EXPECT_FALSE(fs::exists(fs::path(folder) / "sensitivity.csv")) << folder;
    EXPECT_FALSE(fs::exists(fs::path(folder) / "sensitivity.json")) << folder;
  }
}

// A sweep of a table as "design" wrote it keeps the design's record, so that analyze needs only
// the folder; indices, and their picture, go when the results they were computed from change.
TEST_F(AnalyzeTest, TheFolderKeepsItsDesignAndIndicesOfItsOwnResults) {
  const Outcome made = RunCli({"design", "--morris", "3", "--vary", "sink=0:1", "--vary",
                               "rep-prob=0.3:0.9", "--seed", "5", "--set", "map=flat.txt", "--set",
                               "years=30", "--set", "seed=7", "--n-sim", "10", "--out", "t.csv"});
  ASSERT_EQ(made.status, 0) << made.err;
  const Outcome swept = RunCli({"sweep", "t.csv", "--out", "keep", "--seed", "3"});
  ASSERT_EQ(swept.status, 0) << swept.err;
  EXPECT_EQ(swept.err.find("warning"), std::string::npos) << swept.err;
  EXPECT_EQ(ReadFile("keep/design.json"), ReadFile("t.csv.design.json"));

  const Outcome drawn = RunCli({"analyze", "keep", "--svg"});
  ASSERT_EQ(drawn.status, 0) << drawn.err;
  EXPECT_EQ(drawn.out,
            "18 indices of 9 rows (morris) in keep/sensitivity.csv, keep/sensitivity.json and "
            "keep/sensitivity.svg\nmean_time_to_extinction: no indices, only 0 of 3 elementary "
            "effects with both responses; Morris indices need 2 or more\n");
  EXPECT_EQ(json::parse(ReadFile("keep/sensitivity.json"))["design"], "keep/design.json");
  // One bar for each mu_star and sigma that has a value; every other index is "NA" or not drawn.
  size_t values = 0, missing = 0;
  for (const auto& [key, cells] : ReadIndices("keep/sensitivity.csv")) {
    if (key.substr(key.rfind(' ') + 1) == "mu") continue;
    ++(cells[0] == "NA" ? missing : values);
  }
  const std::string svg = ReadFile("keep/sensitivity.svg");
  auto count = [&svg](const std::string& part) {
    size_t n = 0;
    for (size_t at = svg.find(part); at != std::string::npos; at = svg.find(part, at + 1)) ++n;
    return n;
  };
  EXPECT_EQ(svg.substr(0, 4), "<svg");
  EXPECT_EQ(svg.substr(svg.size() - 7), "</svg>\n");
  EXPECT_EQ(count("<rect class=\"bar\""), values);
  EXPECT_EQ(count(">NA</text>"), missing);
  EXPECT_EQ(count(">final_mean</text>"), 1u);

  // Analysed again without --svg, the folder keeps no picture of other indices.
  ASSERT_EQ(RunCli({"analyze", "keep", "--response", "final_mean"}).status, 0);
  // One seed on every row: the sink factor, which acts on nothing on this map, has no effect.
  EXPECT_EQ(ReadIndices("keep/sensitivity.csv").at("final_mean sink mu_star")[0], "0");
  EXPECT_FALSE(fs::exists("keep/sensitivity.svg"));

  // A sweep whose results come out the same keeps the indices; one whose results change
  // removes them.
  ASSERT_EQ(RunCli({"sweep", "t.csv", "--out", "keep"}).status, 0);
  EXPECT_TRUE(fs::exists("keep/sensitivity.csv"));
  std::string map = "15 15\n";
  for (int y = 0; y < 15; ++y) map += "2 2 2 2 2 2 2 1 2 2 2 2 2 2 2\n";
  WriteFile("flat.txt", map);
  const Outcome redone = RunCli({"sweep", "t.csv", "--out", "keep", "--redo-changed"});
  ASSERT_EQ(redone.status, 0) << redone.err;
  EXPECT_FALSE(fs::exists("keep/sensitivity.csv"));
  EXPECT_FALSE(fs::exists("keep/sensitivity.json"));
  EXPECT_TRUE(fs::exists("keep/design.json"));

  // A table changed after the design: the record beside it is of another table.
  WriteFile("t.csv", ReadFile("t.csv") + "s10,0,0.3,flat.txt,30,7,10\n");
  const Outcome edited = RunCli({"sweep", "t.csv", "--out", "edited"});
  ASSERT_NE(edited.err.find("warning"), std::string::npos) << edited.err;
  const size_t warning = edited.err.find("warning");
  EXPECT_EQ(edited.err.substr(warning, edited.err.find('\n', warning) + 1 - warning),
            "warning: t.csv.design.json records another table than t.csv (the table changed "
            "after the design was made); analyze needs --design for this sweep\n");
  EXPECT_FALSE(fs::exists("edited/design.json"));
  EXPECT_EQ(edited.status, 0) << edited.err;
}

// A response that is one of the factors (results.csv carries the factors' values): its S1 and
// ST are 1 (S1 exactly, as f(AB) is then f(B) row by row), and the others' 0 exactly. The
// uncentred product estimator, whose error grows with (mean / SD)^2, missed this by far (S1 = -1.09
// on this design).
TEST_F(AnalyzeTest, SobolOfAResponseThatIsAFactor) {
  const Outcome made = RunCli({"design",
                               "--sobol",
                               "32",
                               "--vary",
                               "surv-prob=0.5:0.9",
                               "--vary",
                               "rep-prob=0.3:0.9",
                               "--vary",
                               "sink=0:1",
                               "--seed",
                               "5",
                               "--set",
                               "map=flat.txt",
                               "--set",
                               "years=3",
                               "--set",
                               "seed=7",
                               "--n-sim",
                               "2",
                               "--out",
                               "s.csv"});
  ASSERT_EQ(made.status, 0) << made.err;
  ASSERT_EQ(RunCli({"sweep", "s.csv", "--out", "s", "--threads", "2"}).status, 0);
  const Outcome run = RunCli({"analyze", "s", "--response", "surv-prob", "--svg", "--png"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out,
            "6 indices of 160 rows (saltelli) in s/sensitivity.csv, s/sensitivity.json, "
            "s/sensitivity.svg and s/sensitivity.png\n");
  const auto indices = ReadIndices("s/sensitivity.csv");
  for (const char* index : {"S1", "ST"}) {
    const std::vector<std::string>& own = indices.at(std::string("surv-prob surv-prob ") + index);
    EXPECT_NEAR(std::stod(own[0]), 1, 0.1) << index;
    EXPECT_LE(std::stod(own[1]), 1) << index;
    EXPECT_GE(std::stod(own[2]), 1) << index;
    if (std::string(index) == "S1") {
      EXPECT_EQ(own, (std::vector<std::string>{"1", "1", "1"}));
    }
    for (const char* other : {"rep-prob", "sink"}) {
      EXPECT_EQ(indices.at(std::string("surv-prob ") + other + " " + index),
                (std::vector<std::string>{"0", "0", "0"}))
          << other << ' ' << index;
    }
  }
  const std::string csv = ReadFile("s/sensitivity.csv");
  EXPECT_EQ(Count(csv, ",32,32\n"), 6u);

  // The figure: surv-prob first, the design in the caption, a line at 1, capped whiskers.
  const std::string svg = ReadFile("s/sensitivity.svg");
  EXPECT_LT(svg.find(">surv-prob</text>"), svg.find(">rep-prob</text>"));
  EXPECT_NE(svg.find("Saltelli design: N = 32 base rows, 3 factors, 160 rows, 2 runs per row, "
                     "design seed 5."),
            std::string::npos);
  EXPECT_NE(svg.find("1000 resamples, seed 5"), std::string::npos);
  EXPECT_EQ(Count(svg, "<line class=\"reference\""), 1u);
  EXPECT_EQ(Count(svg, "<line class=\"whisker\""), 6u);
  EXPECT_EQ(Count(svg, "<line class=\"cap\""), 12u);
  EXPECT_NE(svg.find(">share of the variance of surv-prob (Sobol' index)</text>"),
            std::string::npos);
  EXPECT_EQ(Count(svg, "class=\"rows\""), 0u);  // no row left out

  const std::string png = ReadFile("s/sensitivity.png");
  ASSERT_GT(png.size(), 24u);
  EXPECT_EQ(png.substr(0, 8), "\x89PNG\r\n\x1a\n");
  const size_t w = svg.find("width=\""), h = svg.find("height=\"");
  EXPECT_EQ(PngSize(png), std::make_pair(2 * static_cast<uint32_t>(std::stoul(svg.substr(w + 7))),
                                         2 * static_cast<uint32_t>(std::stoul(svg.substr(h + 8)))));

  // Analysed again without pictures, the folder keeps none of the earlier indices.
  ASSERT_EQ(RunCli({"analyze", "s", "--response", "surv-prob"}).status, 0);
  EXPECT_FALSE(fs::exists("s/sensitivity.svg"));
  EXPECT_FALSE(fs::exists("s/sensitivity.png"));
}

// A response missing in some rows: every index says how many rows it used, the output names the
// response, and one with too few rows is refused with its reason.
TEST_F(AnalyzeTest, RowsLeftOutAreCountedAndTooFewRefused) {
  const Outcome made = RunCli({"design", "--sobol", "12", "--vary", "sink=0:1", "--vary",
                               "rep-prob=0.3:0.9", "--seed", "4", "--set", "map=flat.txt", "--set",
                               "years=3", "--set", "seed=7", "--n-sim", "2", "--out", "s.csv"});
  ASSERT_EQ(made.status, 0) << made.err;
  ASSERT_EQ(RunCli({"sweep", "s.csv", "--out", "s", "--threads", "2"}).status, 0);
  // Rows 1-12 are A, 13-24 B, 25-36 AB_1 and 37-48 AB_2: final_mean loses base rows 1 (in A)
  // and 5 (in AB_2), the extinction probability base rows 2, 3 and 6.
  MarkMissing("s/results.csv", "final_mean", {1, 41});
  MarkMissing("s/results.csv", "extinction_probability", {2, 15, 30});
  const Outcome run = RunCli({"analyze", "s", "--svg"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out,
            "12 indices of 48 rows (saltelli) in s/sensitivity.csv, s/sensitivity.json and "
            "s/sensitivity.svg\n"
            "extinction_probability: no indices, only 9 of 12 base rows with every response; "
            "Sobol' indices need 10 or more\n"
            "final_mean: indices from 10 of 12 base rows (the others lack a response)\n"
            "mean_time_to_extinction: no indices, only 0 of 12 base rows with every response; "
            "Sobol' indices need 10 or more\n");
  const std::string csv = ReadFile("s/sensitivity.csv");
  EXPECT_NE(csv.find("saltelli,extinction_probability,sink,S1,NA,NA,NA,9,12\n"), std::string::npos);
  EXPECT_EQ(Count(csv, ",10,12\n"), 4u);
  const json document = json::parse(ReadFile("s/sensitivity.json"));
  const json& first = document["indices"][0];
  EXPECT_EQ(first["value"], nullptr);
  EXPECT_EQ(first["rows"], 9);
  EXPECT_EQ(first["rows_total"], 12);
  EXPECT_EQ(first["note"],
            "only 9 of 12 base rows with every response; Sobol' indices need 10 or more");
  EXPECT_EQ(document["indices"][4]["rows"], 10);
  EXPECT_FALSE(document["indices"][4].contains("note"));
  const std::string svg = ReadFile("s/sensitivity.svg");
  EXPECT_NE(svg.find(">10 of 12 base rows</text>"), std::string::npos);
  EXPECT_NE(svg.find(">9 of 12 base rows</text>"), std::string::npos);
}

}  // namespace
}  // namespace marlune
