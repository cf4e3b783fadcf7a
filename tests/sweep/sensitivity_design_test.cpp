// One-at-a-time, Morris and Saltelli designs, columns set on every row, and the record the
// design command writes beside its table.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "analysis/sha256.hpp"
#include "common/expect_error.hpp"
#include "common/temp_dir.hpp"
#include "sweep/design.hpp"
#include "sweep/design_command.hpp"
#include "sweep/scenario_table.hpp"

namespace marlune {
namespace {

using Rows = std::vector<std::vector<std::string>>;

// Rows come in a fixed order: the base row first, then for one factor after another its levels
// with the other factors held at their base. Here that makes 1 + 3 + 2 + 1 = 7 rows.
TEST(OneAtATimeDesign, MovesOneFactorAtATimeAwayFromItsBase) {
  const DesignTable table =
      OneAtATimeDesign({"n-ini=10:30:3", "rep-prob=0.5,0.7,0.9", "map=a.txt,b.txt"},
                       {"map=b.txt", "rep-prob=0.70", "n-ini=25"});
  // The columns follow the order of the varied factors, although the bases are given in the
  // reverse order.
  EXPECT_EQ(table.columns, (std::vector<std::string>{"n-ini", "rep-prob", "map"}));
  // 0.70 is the level 0.7, which is left out; 25 is no level, so every level comes.
  EXPECT_EQ(table.rows, (Rows{{"25", "0.70", "b.txt"},
                              {"10", "0.70", "b.txt"},
                              {"20", "0.70", "b.txt"},
                              {"30", "0.70", "b.txt"},
                              {"25", "0.5", "b.txt"},
                              {"25", "0.9", "b.txt"},
                              {"25", "0.70", "a.txt"}}));
  // One entry per row of the table above: the base row moves no factor, then three rows belong to
  // n-ini, two to rep-prob and one to map.
  const char* factors[] = {"", "n-ini", "n-ini", "n-ini", "rep-prob", "rep-prob", "map"};
  ASSERT_EQ(table.roles.size(), 7u);
  for (size_t r = 0; r < 7; ++r) {
    EXPECT_EQ(table.roles[r].block, r == 0 ? "base" : "oat");
    EXPECT_EQ(table.roles[r].factor, factors[r]);
  }
  // The base keeps the spelling it was given, 0.70, even though it matched the level written 0.7.
  EXPECT_EQ(table.factors[1].base, "0.70");

  // Whole numbers, years and harvests compare by the number the model reads.
  EXPECT_EQ(OneAtATimeDesign({"max-age=007,8"}, {"max-age=7"}).rows, (Rows{{"7"}, {"8"}}));
  // The range gives 10, 20 and 30. The base 020 reads as 20, so that level is left out, while the
  // base row still shows 020.
  EXPECT_EQ(OneAtATimeDesign({"years=10:30:3"}, {"years=020"}).rows,
            (Rows{{"020"}, {"10"}, {"30"}}));
  // 05 and 5 are the same number of animals, so only the base row has it; 10% is a share and stays
  // a level of its own.
  EXPECT_EQ(OneAtATimeDesign({"harvest=05,10%"}, {"harvest=5"}).rows, (Rows{{"5"}, {"10%"}}));
}

// Computed independently with a Python implementation of the generator and the procedure.
TEST(MorrisDesign, MatchesTheDocumentedDraws) {
  // Three trajectories on four levels with seed 7. The grids are 10, 30, 50, 70 for n-ini, steps
  // of 0.2 for sink and steps of 1 for alphas. A move covers two levels, that is 40, 0.4 or 2. The
  // first trajectory starts at 30, 0.4, -1, then takes sink down to 0, alphas up to 1 and n-ini up
  // to 70.
  const DesignTable table = MorrisDesign({"n-ini=10:70", "sink=0:0.6", "alphas=-1:2"}, 3, 4, 7);
  EXPECT_EQ(table.rows, (Rows{{"30", "0.4", "-1"},
                              {"30", "0", "-1"},
                              {"30", "0", "1"},
                              {"70", "0", "1"},
                              {"70", "0.4", "-1"},
                              {"70", "0.4", "1"},
                              {"70", "0", "1"},
                              {"30", "0", "1"},
                              {"30", "0.6", "0"},
                              {"70", "0.6", "0"},
                              {"70", "0.6", "2"},
                              {"70", "0.2", "2"}}));
  ASSERT_EQ(table.roles.size(), 12u);
  // Between the first two rows sink falls from 0.4 to 0, hence direction -1. Groups count from 1,
  // while steps count from 0, the start of the trajectory.
  const RowRole& second = table.roles[1];
  EXPECT_EQ(second.block, "morris");
  EXPECT_EQ(second.group, 1);
  EXPECT_EQ(second.step, 1);
  EXPECT_EQ(second.factor, "sink");
  EXPECT_EQ(second.direction, -1);
  // A trajectory of three factors has four rows, so row 8 opens the third one; a start has moved
  // nothing and names no factor.
  EXPECT_EQ(table.roles[8].group, 3);
  EXPECT_EQ(table.roles[8].step, 0);
  EXPECT_EQ(table.roles[8].factor, "");
  EXPECT_EQ(table.factors[1].levels, (std::vector<std::string>{"0", "0.2", "0.4", "0.6"}));
  // With only the seed changed the rows must differ, which shows that the seed reaches the draws.
  EXPECT_NE(MorrisDesign({"n-ini=10:70", "sink=0:0.6", "alphas=-1:2"}, 3, 4, 8).rows, table.rows);
}

// Checks the rules of the design on many trajectories, without expected rows: a step moves one
// factor by three of the six levels, stays on the grid, and no factor moves twice in a trajectory.
TEST(MorrisDesign, StepsOneFactorByHalfTheGridOnTheGrid) {
  constexpr int kTrajectories = 40;
  constexpr int kLevels = 6;
  const std::vector<std::string> variables = {"max-age=1:11", "sink=0.25:0.75", "n-ini=0:100",
                                              "ev-surv=0:0.1"};
  const DesignTable table = MorrisDesign(variables, kTrajectories, kLevels, 2024);
  const size_t k = variables.size();
  // Four factors give a start and four steps, so 40 trajectories make 200 rows.
  ASSERT_EQ(table.rows.size(), kTrajectories * (k + 1));
  // Six levels split the range into five equal parts: (11 - 1) / 5 = 2 between neighbours.
  EXPECT_EQ(table.factors[0].levels, (std::vector<std::string>{"1", "3", "5", "7", "9", "11"}));
  // The index of every cell on its factor's grid.
  auto index = [&](size_t r, size_t j) {
    const auto& levels = table.factors[j].levels;
    // Cells are looked up as text, so a cell has to be spelled exactly as its level is.
    const auto found = std::find(levels.begin(), levels.end(), table.rows[r][j]);
    EXPECT_NE(found, levels.end()) << table.rows[r][j];
    return found - levels.begin();
  };
  std::map<std::pair<size_t, int64_t>, int> starts;  // (factor, start index): trajectories
  for (int t = 0; t < kTrajectories; ++t) {
    // The trajectories lie one after another, k + 1 rows each: the one with t = 2 starts at row
    // 10.
    const size_t first = t * (k + 1);
    EXPECT_EQ(table.roles[first].step, 0);
    std::vector<bool> moved(k, false);
    for (size_t j = 0; j < k; ++j) ++starts[{j, index(first, j)}];
    for (size_t step = 1; step <= k; ++step) {
      const size_t r = first + step;
      const RowRole& role = table.roles[r];
      EXPECT_EQ(role.group, t + 1);
      EXPECT_EQ(role.step, static_cast<int64_t>(step));
      for (size_t j = 0; j < k; ++j) {
        // The difference of two iterators is signed, so a move downwards comes out as -3 and does
        // not wrap round.
        const auto change = index(r, j) - index(r - 1, j);
        if (table.columns[j] == role.factor) {
          // Evaluated from the left: direction times 6, then halved, gives 3 or -3.
          EXPECT_EQ(change, role.direction * kLevels / 2) << r;
          EXPECT_FALSE(moved[j]);
          moved[j] = true;
        } else {
          EXPECT_EQ(change, 0) << r;
        }
      }
    }
    // Together with the check against a second move, this means that the k steps move all k
    // factors once.
    EXPECT_EQ(std::count(moved.begin(), moved.end(), true), static_cast<long>(k));
  }
  // Every grid level is a start of some trajectory: both directions and every base are drawn.
  EXPECT_EQ(starts.size(), k * kLevels);
}

// Computed independently with a Python implementation of the generator and the procedure.
TEST(SaltelliDesign, MatchesTheDocumentedDraws) {
  // Three rows in A and B and two factors give 3 * (2 + 2) = 12 rows: A, B, then one AB block per
  // factor. Rows 6 to 8 repeat the n-ini values of B (37, 26, 18) beside the sink values of A;
  // rows 9 to 11 do the reverse.
  const DesignTable table = SaltelliDesign({"n-ini=10:40", "sink=0.25:0.75"}, 3, 11);
  EXPECT_EQ(table.rows, (Rows{{"15", "0.6367129280767196"},
                              {"21", "0.5993140432480748"},
                              {"11", "0.3919924661098351"},
                              {"37", "0.5851943719946069"},
                              {"26", "0.6859635749930368"},
                              {"18", "0.2993026060270526"},
                              {"37", "0.6367129280767196"},
                              {"26", "0.5993140432480748"},
                              {"18", "0.3919924661098351"},
                              {"15", "0.5851943719946069"},
                              {"21", "0.6859635749930368"},
                              {"11", "0.2993026060270526"}}));
  // Row 3 is the first of B. The step is the row's number within its block, from 1, so the last
  // row of the table is step 3 of the AB block of sink.
  EXPECT_EQ(table.roles[3].block, "B");
  EXPECT_EQ(table.roles[3].step, 1);
  EXPECT_EQ(table.roles[11].block, "AB");
  EXPECT_EQ(table.roles[11].step, 3);
  EXPECT_EQ(table.roles[11].factor, "sink");
}

TEST(SaltelliDesign, TakesEachABColumnFromBAndTheOthersFromA) {
  constexpr size_t kRows = 7;
  const std::vector<std::string> variables = {"rep-prob=0:1", "max-age=2:9", "alphar=1e-5:3e-5"};
  const DesignTable table = SaltelliDesign(variables, kRows, 5);
  const size_t k = variables.size();
  // A, B and three AB blocks of seven rows make 35.
  ASSERT_EQ(table.rows.size(), kRows * (k + 2));
  const Rows a(table.rows.begin(), table.rows.begin() + kRows);
  const Rows b(table.rows.begin() + kRows, table.rows.begin() + 2 * kRows);
  // Where a row of A equalled its row of B, the comparison below could not tell which of the two a
  // cell was taken from.
  for (size_t r = 0; r < kRows; ++r) EXPECT_NE(a[r], b[r]);
  for (size_t i = 0; i < k; ++i) {
    for (size_t r = 0; r < kRows; ++r) {
      // The AB blocks follow A and B in the order of the factors: for max-age, i = 1, the first
      // row is (2 + 1) * 7 = 21.
      const size_t row = (2 + i) * kRows + r;
      for (size_t j = 0; j < k; ++j) {
        EXPECT_EQ(table.rows[row][j], (j == i ? b : a)[r][j]) << row << "," << j;
      }
      EXPECT_EQ(table.roles[row].factor, variables[i].substr(0, variables[i].find('=')));
      EXPECT_EQ(table.roles[row].step, static_cast<int64_t>(r + 1));
    }
  }
  // The same seed has to give the same rows again.
  EXPECT_EQ(SaltelliDesign(variables, kRows, 5).rows, table.rows);
}

TEST(SetColumns, HoldsAColumnAtOneValueOnEveryRow) {
  DesignTable table = FactorialDesign({"sink=0.5,0.75"});
  // A set value is one cell, not a list or range of levels: the comma in 3,4 and the colons of the
  // catastrophe are kept, and the table still has two rows.
  SetColumns(table, {"map=other map.txt", "start=3,4", "catastrophe=0.1:0.5:0.5", "years=50"});
  EXPECT_EQ(FormatScenarioTable(table),
            "scenario,sink,map,start,catastrophe,years\n"
            "s1,0.5,other map.txt,\"3,4\",0.1:0.5:0.5,50\n"
            "s2,0.75,other map.txt,\"3,4\",0.1:0.5:0.5,50\n");
  // Reading the text back shows that the reader accepts the quoted cell and keeps the space in the
  // map's name.
  const std::vector<Scenario> scenarios = ReadScenarioText(FormatScenarioTable(table), "t.csv");
  EXPECT_EQ(scenarios[1].map_path, "other map.txt");
}

struct Outcome {
  int status;
  std::string out;
  std::string err;
};

// Runs the command inside the test process, with string streams in place of standard output and
// standard error.
Outcome RunOptions(const DesignOptions& options) {
  std::ostringstream out, err;
  const int status = RunDesign(options, out, err);
  return {status, out.str(), err.str()};
}

TEST(DesignCommand, RefusesFaultySensitivityDesigns) {
  struct Case {
    DesignOptions options;
    std::string message;
  };
  // Passing {} for p leaves the levels unset, as when --levels is not given.
  auto morris = [](std::vector<std::string> vary, int64_t r, std::optional<int64_t> p) {
    DesignOptions o;
    o.vary = std::move(vary);
    o.morris = r;
    o.levels = p;
    return o;
  };
  auto sobol = [](std::vector<std::string> vary, int64_t n) {
    DesignOptions o;
    o.vary = std::move(vary);
    o.sobol = n;
    return o;
  };
  auto oat = [](std::vector<std::string> vary, std::vector<std::string> base) {
    DesignOptions o;
    o.vary = std::move(vary);
    o.oat = true;
    o.base = std::move(base);
    return o;
  };
  // Chooses no method, so the command makes a factorial design.
  auto set = [](std::vector<std::string> vary, std::vector<std::string> settings) {
    DesignOptions o;
    o.vary = std::move(vary);
    o.set = std::move(settings);
    return o;
  };
  // Two methods at once; the options below each add one option that does not go with the chosen
  // design.
  DesignOptions two = morris({"sink=0:1"}, 2, {});
  two.lhs = 4;
  DesignOptions levels_alone = set({"sink=0.5"}, {});
  levels_alone.levels = 4;
  DesignOptions base_alone = set({"sink=0.5"}, {});
  base_alone.base = {"sink=0.5"};
  DesignOptions seeded_oat = oat({"sink=0.5"}, {"sink=0.5"});
  seeded_oat.seed = 1;
  DesignOptions n_sim_set = set({"sink=0.5"}, {"n-sim=3"});
  n_sim_set.n_sim = "4";
  // The two cases with too many rows keep their own count within its limit and fail on the total:
  // 400000 trajectories of 3 rows, and 300000 rows times 4 blocks, are both 1200000. The case
  // n-ini=1:4 offers only four whole numbers for six levels.
  const Case cases[] = {
      {two, "give only one of --lhs, --oat, --morris and --sobol"},
      {levels_alone, "--levels requires --morris"},
      {base_alone, "--base requires --oat"},
      {seeded_oat, "--seed requires --lhs, --morris or --sobol"},
      {morris({"sink=0.1,0.2"}, 2, 4), "--vary \"sink=0.1,0.2\": expected FROM:TO with --morris"},
      {morris({"sink=0:1:3"}, 2, 4), "--vary \"sink=0:1:3\": expected FROM:TO with --morris"},
      {morris({"map=a,b"}, 2, 4),
       "--vary \"map=a,b\": a Morris design steps over numbers; vary the map without --morris"},
      {morris({"sink=1:0"}, 2, 4), "--vary \"sink=1:0\": FROM is greater than TO"},
      {morris({"sink=0:1"}, 2, 1),
       "the Morris design needs an even number of levels from 2 to 1000000, not 1"},
      {morris({"sink=0:1"}, 2, 5),
       "the Morris design needs an even number of levels from 2 to 1000000, not 5"},
      {morris({"sink=0:1"}, 0, 4), "the Morris design needs 1 to 1000000 trajectories, not 0"},
      {morris({"n-ini=1:4"}, 2, 6),
       "--vary \"n-ini=1:4\": 6 different integer levels do not fit between 1 and 4"},
      {morris({"sink=0:1", "n-ini=0:9"}, 400000, 4), "the design has more than 1000000 rows"},
      {sobol({"sink=0.5,0.6"}, 4), "--vary \"sink=0.5,0.6\": expected FROM:TO with --sobol"},
      {sobol({"landscape=a.csv"}, 4),
       "--vary \"landscape=a.csv\": a Saltelli design draws numbers; vary landscape without "
       "--sobol"},
      {sobol({"sink=0:1"}, -3), "the Saltelli design needs 1 to 1000000 rows in A and B, not -3"},
      {sobol({"sink=0:1", "n-ini=0:9"}, 300000), "the design has more than 1000000 rows"},
      {oat({"sink=0.5,0.6", "n-ini=1,2"}, {"sink=0.5"}), "no --base given for \"n-ini\""},
      {oat({"sink=0.5,0.6"}, {"sink=0.5", "n-ini=2"}),
       "--base \"n-ini=2\": \"n-ini\" is not varied"},
      {oat({"sink=0.5,0.6"}, {"sink=0.5", "sink=0.6"}),
       "--base \"sink=0.6\": \"sink\" already has a base"},
      {oat({"sink=0.5,0.6"}, {"sink=half"}), "--base \"sink=half\": \"half\" is not a number"},
      {oat({"sink=0.5,0.6"}, {"sink"}), "--base \"sink\": expected NAME=VALUE"},
      {set({"sink=0.5"}, {"sink=0.6"}), "--set \"sink=0.6\": \"sink\" is already varied"},
      {set({"sink=0.5"}, {"map=a", "map=b"}), "--set \"map=b\": \"map\" is already set"},
      {set({"sink=0.5"}, {"seed=x"}),
       "--set \"seed=x\": \"x\" is not a seed (a whole number from 0 to 4294967295)"},
      {set({"sink=0.5"}, {"scenario=a"}), "--set \"scenario=a\": \"scenario\" cannot be set"},
      {set({"sink=0.5"}, {"colour=red"}), "--set \"colour=red\": unknown column \"colour\""},
      {set({"sink=0.5"}, {"n-ini=many"}), "--set \"n-ini=many\": \"many\" is not an integer"},
      {set({"sink=0.5"}, {"n-ini"}), "--set \"n-ini\": expected NAME=VALUE"},
      {set({"sink=0.5"}, {"start=3"}),
       "--set \"start=3\": \"3\" is not a cell COL,ROW (two whole numbers, 1 or more)"},
      {n_sim_set, "--n-sim cannot be given when n-sim is set"},
  };
  for (const Case& c : cases) {
    const Outcome outcome = RunOptions(c.options);
    // A refused design ends with status 2, its message alone on standard error and no part of a
    // table on standard output.
    EXPECT_EQ(outcome.status, 2) << c.message;
    EXPECT_EQ(outcome.err, "error: " + c.message + "\n");
    EXPECT_EQ(outcome.out, "");
  }
}

TEST(DesignCommand, RecordsTheDesignBesideTheTable) {
  TempDir dir;
  DesignOptions options;
  options.vary = {"n-ini=10:70", "sink=0:0.6"};
  // Two trajectories of two factors make 2 * 3 = 6 rows. The levels are left unset, and the record
  // below shows the 4 used in their place.
  options.morris = 2;
  options.seed = 9;
  options.set = {"map=m.txt"};
  options.n_sim = "5";
  options.out = "t.csv";
  const Outcome outcome = RunOptions(options);
  ASSERT_EQ(outcome.status, 0) << outcome.err;
  // The seed was given, so it is not announced; the Saltelli run further down gives none and
  // prints the one it drew.
  EXPECT_EQ(outcome.err, "");
  const std::string table = ReadFile("t.csv");
  // The varied columns come first, then the set ones, with n-sim at the end.
  EXPECT_EQ(table.substr(0, table.find('\n')), "scenario,n-ini,sink,map,n-sim");
  ASSERT_EQ(ReadScenarioText(table, "t.csv").size(), 6u);

  const std::string text = ReadFile("t.csv.design.json");
  // The roles come last, one row to a line.
  EXPECT_NE(text.find("  \"row_roles\": [\n    {\"scenario\":\"s1\",\"trajectory\":1,"
                      "\"step\":0},\n"),
            std::string::npos)
      << text;
  EXPECT_EQ(text.substr(text.size() - 8), "}\n  ]\n}\n");
  const auto record = nlohmann::json::parse(text);
  EXPECT_EQ(record["method"], "morris");
  EXPECT_EQ(record["seed"], 9);
  EXPECT_EQ(record["rows"], 6);
  EXPECT_EQ(record["trajectories"], 2);
  EXPECT_EQ(record["levels"], 4);
  // The step as a share of the range: two of the three intervals between four levels, 4 / (2 * 3).
  // For sink that is 0.4 of 0.6.
  EXPECT_EQ(record["delta"], 4.0 / 6.0);
  EXPECT_EQ(record["delta_levels"], 2);
  // The value of --n-sim is recorded among the set columns, though it has an option of its own.
  EXPECT_EQ(record["set"], (nlohmann::json{{"map", "m.txt"}, {"n-sim", "5"}}));
  EXPECT_EQ(
      record["factors"][1],
      (nlohmann::json{
          {"name", "sink"}, {"from", "0"}, {"to", "0.6"}, {"levels", {"0", "0.2", "0.4", "0.6"}}}));
  // The same design made directly, with the levels and seed of the record, supplies the factor and
  // direction expected for a row that moves.
  const DesignTable design = MorrisDesign(options.vary, 2, 4, 9);
  ASSERT_EQ(record["row_roles"].size(), 6u);
  EXPECT_EQ(record["row_roles"][0],
            (nlohmann::json{{"scenario", "s1"}, {"trajectory", 1}, {"step", 0}}));
  // Trajectories have three rows here, so s5, at index 4, is the second row of trajectory 2 and
  // thus step 1.
  EXPECT_EQ(record["row_roles"][4], (nlohmann::json{{"scenario", "s5"},
                                                    {"trajectory", 2},
                                                    {"step", 1},
                                                    {"factor", design.roles[4].factor},
                                                    {"direction", design.roles[4].direction}}));

  // A factorial design has factors but no roles; a Saltelli row names its block.
  options = DesignOptions();
  // Three levels of sink times two maps make six rows. Only sink is written as a range, so only it
  // has from and to in the record.
  options.vary = {"sink=0.1:0.3:3", "map=a,b"};
  options.out = "f.csv";
  ASSERT_EQ(RunOptions(options).status, 0);
  // Compared as whole text, which also fixes the order of the keys. The hash is taken over the
  // bytes of the table, so it ties the record to that very file.
  EXPECT_EQ(ReadFile("f.csv.design.json"),
            "{\n  \"method\": \"factorial\",\n  \"rows\": 6,\n  \"factors\": [\n    {\n"
            "      \"name\": \"sink\",\n      \"from\": \"0.1\",\n      \"to\": \"0.3\",\n"
            "      \"levels\": [\n        \"0.1\",\n        \"0.2\",\n        \"0.3\"\n"
            "      ]\n    },\n    {\n      \"name\": \"map\",\n      \"levels\": [\n"
            "        \"a\",\n        \"b\"\n      ]\n    }\n  ],\n  \"set\": {},\n"
            "  \"table_sha256\": \"" +
                Sha256Hex(ReadFile("f.csv")) + "\"\n}\n");
  options = DesignOptions();
  options.vary = {"sink=0:1"};
  // One factor gives 2 * (1 + 2) = 6 rows: s1 and s2 are A, s3 and s4 are B, s5 and s6 are AB.
  options.sobol = 2;
  options.out = "s.csv";
  const Outcome drawn = RunOptions(options);
  ASSERT_EQ(drawn.status, 0);
  const auto saltelli = nlohmann::json::parse(ReadFile("s.csv.design.json"));
  EXPECT_EQ(drawn.err, "seed: " + saltelli["seed"].dump() + "\n");
  EXPECT_EQ(saltelli["n"], 2);
  EXPECT_EQ(saltelli["row_roles"][5],
            (nlohmann::json{{"scenario", "s6"}, {"block", "AB"}, {"row", 2}, {"factor", "sink"}}));
  // The recorded seed is enough to make the table again. Without an output file the table goes to
  // standard output, where it must equal the file byte for byte.
  options.seed = saltelli["seed"].get<uint64_t>();
  options.out.reset();
  EXPECT_EQ(RunOptions(options).out, ReadFile("s.csv"));

  // A table that cannot be written is refused before its record is written.
  std::filesystem::create_directory("d.csv");
  options.out = "d.csv";
  // Status 1, not the 2 of a refused design: the options are valid, but the output path is a
  // folder.
  EXPECT_EQ(RunOptions(options).status, 1);
  EXPECT_FALSE(std::filesystem::exists("d.csv.design.json"));
}

}  // namespace
}  // namespace marlune
