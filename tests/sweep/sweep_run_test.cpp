// Running a sweep: the same folder whatever the threads and however the rows are split over
// invocations, each scenario equal to a batch of its own, resuming after a kill, and the
// folders and options it refuses.

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <span>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>

#include "analysis/message_text.hpp"
#include "cli/cli.hpp"
#include "common/expect_error.hpp"
#include "common/run_cli.hpp"
#include "common/temp_dir.hpp"
#include "model/batch.hpp"
#include "model/output_file.hpp"
#include "sweep/scenario_table.hpp"
#include "sweep/sweep.hpp"
#include "sweep/sweep_command.hpp"
#include "sweep/sweep_folder.hpp"

extern char** environ;

namespace marlune {
namespace {

namespace fs = std::filesystem;
using json = nlohmann::json;

using Outcome = CliOutcome;

// Every entry under a folder, hidden ones included: a file's bytes, or "<folder>".
using Tree = std::map<std::string, std::string>;

Tree TreeOf(const fs::path& root) {
  Tree tree;
  for (const fs::directory_entry& e : fs::recursive_directory_iterator(root)) {
    const std::string name = fs::relative(e.path(), root).string();
    tree[name] = e.is_directory() ? "<folder>" : ReadFile(e.path().string());
  }
  return tree;
}

std::vector<std::string> TopLevel(const fs::path& root) {
  std::vector<std::string> names;
  for (const auto& [name, bytes] : TreeOf(root)) {
    if (name.find('/') == std::string::npos) names.push_back(name);
  }
  return names;
}

std::string SmallMap() {
  std::string map = "15 15\n";
  for (int y = 0; y < 15; ++y) map += "2 2 2 1 2 2 2 2 0 2 2 2 2 2 2\n";
  return map;
}

// A row of a fixture table, written both as table cells and as the options of a batch.
struct Row {
  const char* name;
  const char* n_ini;
  const char* n_sim;
  const char* rep_prob;
  const char* sink;
  const char* map;
  std::optional<uint32_t> seed;
};

// Seeds come from the sweep seed; the third row's map does not exist.
constexpr Row kDerived[] = {
    {"base", "20", "2", "0.8", "0.75", "map.txt", std::nullopt},
    {"low", "10", "3", "0.6", "0.75", "map.txt", std::nullopt},
    {"nomap", "20", "2", "0.8", "0.75", "missing.txt", std::nullopt},
    {"sinky", "30", "2", "0.9", "0.3", "map.txt", std::nullopt},
};
// Seeds of their own, at both ends of the range.
constexpr Row kSeeded[] = {
    {"top", "25", "2", "0.7", "0.75", "map.txt", 4294967295u},
    {"zero", "15", "3", "0.85", "0.5", "map.txt", 0u},
};

std::string TableText(std::span<const Row> rows) {
  const bool seeded = rows.front().seed.has_value();
  std::string text =
      std::string("scenario,n-ini,n-sim,rep-prob,sink,map") + (seeded ? ",seed" : "") + "\n";
  for (const Row& r : rows) {
    for (const char* cell : {r.name, r.n_ini, r.n_sim, r.rep_prob, r.sink}) {
      text += std::string(cell) + ',';
    }
    text += r.map;
    if (seeded) text += ',' + std::to_string(*r.seed);
    text += '\n';
  }
  return text;
}

constexpr const char* kError = "missing.txt: File not found";

class SweepRun : public ::testing::Test {
 protected:
  void SetUp() override {
    WriteFile("map.txt", SmallMap());
    WriteFile("table.csv", TableText(kDerived));
    WriteFile("seeded.csv", TableText(kSeeded));
  }

  TempDir dir_;
};

TEST_F(SweepRun, ThreadsAndSplitsGiveTheSameFolder) {
  const Outcome one =
      RunCli({"sweep", "table.csv", "--out", "t1", "--seed", "7", "--threads", "1"});
  EXPECT_EQ(one.status, 1) << one.err;
  EXPECT_EQ(one.out,
            "4 scenarios: 3 run, 1 failed, 0 finished before; results in t1/results.csv\n");
  EXPECT_EQ(one.err.rfind("seed: 7\n", 0), 0u) << one.err;
  EXPECT_NE(one.err.find("(nomap failed: missing.txt: File not found)"), std::string::npos)
      << one.err;

  const Outcome two =
      RunCli({"sweep", "table.csv", "--out", "t2", "--seed", "7", "--threads", "2"});
  EXPECT_EQ(two.status, 1) << two.err;

  // Two parts into one folder; the second takes the sweep seed the first left there.
  // The first part leaves no results.csv: half the table has no results yet.
  const Outcome first =
      RunCli({"sweep", "table.csv", "--out", "t3", "--seed", "7", "--rows", "1:2"});
  EXPECT_EQ(first.status, 0) << first.err;
  EXPECT_EQ(first.out,
            "2 scenarios: 2 run, 0 failed, 0 finished before; 2 of 4 scenarios of the table are "
            "unfinished, so results.csv is not written (marlune-cli status t3 lists them)\n");
  EXPECT_FALSE(fs::exists("t3/results.csv"));
  const Outcome second = RunCli({"sweep", "table.csv", "--out", "t3", "--rows", "3:4"});
  EXPECT_EQ(second.status, 1) << second.err;
  EXPECT_EQ(second.err.rfind("seed: 7\n", 0), 0u) << second.err;
  EXPECT_EQ(second.out,
            "2 scenarios: 1 run, 1 failed, 0 finished before; results in t3/results.csv\n");
  const Outcome merged = RunCli({"merge", "t3"});
  EXPECT_EQ(merged.status, 1) << merged.err;
  EXPECT_EQ(merged.out,
            "4 scenarios in t3/results.csv\n"
            "4 scenarios in t3: 3 done, 1 failed, 0 partial, 0 missing\n"
            "failed rows: 3\n"
            "row 3 (nomap): missing.txt: File not found\n");
  EXPECT_EQ(merged.err, "");

  // The tasks of an array of two, each taking every second row.
  unsetenv("SLURM_ARRAY_TASK_COUNT");
  unsetenv("SLURM_ARRAY_TASK_STEP");
  for (const char* id : {"2", "1"}) {
    setenv("SLURM_ARRAY_TASK_ID", id, 1);
    setenv("SLURM_ARRAY_TASK_MIN", "1", 1);
    setenv("SLURM_ARRAY_TASK_MAX", "2", 1);
    const Outcome task =
        RunCli({"sweep", "table.csv", "--out", "t4", "--seed", "7", "--array-task"});
    // The task that ends last finds every row and writes results.csv.
    EXPECT_EQ(task.out, *id == '2' ? "2 scenarios: 2 run, 0 failed, 0 finished before; 2 of 4 "
                                     "scenarios of the table are unfinished, so results.csv is "
                                     "not written (marlune-cli status t4 lists them)\n"
                                   : "2 scenarios: 1 run, 1 failed, 0 finished before; results "
                                     "in t4/results.csv\n");
  }
  for (const char* name : {"SLURM_ARRAY_TASK_ID", "SLURM_ARRAY_TASK_MIN", "SLURM_ARRAY_TASK_MAX"}) {
    unsetenv(name);
  }
  EXPECT_EQ(RunCli({"merge", "t4"}).status, 1);

  const Tree reference = TreeOf("t1");
  EXPECT_EQ(TopLevel("t1"), (std::vector<std::string>{".sweep.json", "base", "low", "nomap",
                                                      "results.csv", "sinky"}));
  for (const auto& [name, bytes] : reference) {
    EXPECT_TRUE(name.find("/.") == std::string::npos && name.find(".tmp-") == std::string::npos &&
                name.find(".partial") == std::string::npos)
        << "left behind: " << name;
  }
  for (const char* folder : {"t2", "t3", "t4"}) {
    EXPECT_TRUE(TreeOf(folder) == reference) << folder << " differs from t1";
  }

  // The failure is in the results file and in the scenario's record.
  const std::string results = ReadFile("t1/results.csv");
  const size_t line = results.find("\nnomap,3,");
  ASSERT_NE(line, std::string::npos) << results;
  const std::string row = results.substr(line + 1, results.find('\n', line + 1) - line - 1);
  // A failed scenario has no report: the habitat and minimum abundance columns after the error
  // are NA.
  const std::string tail = std::string(",") + kError + ",NA,NA,NA,NA,NA,NA,NA,NA,NA,NA";
  EXPECT_EQ(row.substr(row.size() - std::min(row.size(), tail.size())), tail) << row;

  // A finished scenario's habitat columns, the seven after the error, and its expected minimum
  // abundance, the last three, hold its report's figures.
  const size_t sinky_at = results.find("\nsinky,4,");
  ASSERT_NE(sinky_at, std::string::npos) << results;
  std::vector<std::string> cells;
  std::istringstream sinky_row(
      results.substr(sinky_at + 1, results.find('\n', sinky_at + 1) - sinky_at - 1));
  for (std::string cell; std::getline(sinky_row, cell, ',');) cells.push_back(cell);
  ASSERT_GE(cells.size(), 10u);
  const json sinky_report = json::parse(ReadFile("t1/sinky/report.json"));
  const json& use = sinky_report["habitat_use"];
  const char* const keys[] = {"animal_years",       "sink_animal_years",      "sink_share",
                              "habitat_cells",      "habitat_cells_occupied", "sink_cells",
                              "sink_cells_occupied"};
  for (size_t k = 0; k < 7; ++k) {
    EXPECT_EQ(std::stod(cells[cells.size() - 10 + k]), use[keys[k]].get<double>()) << keys[k];
  }
  const json& ema = sinky_report["expected_minimum_abundance"];
  const char* const ema_keys[] = {"mean", "ci95_lower", "ci95_upper"};
  for (size_t k = 0; k < 3; ++k) {
    EXPECT_EQ(std::stod(cells[cells.size() - 3 + k]), ema[ema_keys[k]].get<double>())
        << ema_keys[k];
  }
  EXPECT_GT(use["sink_animal_years"].get<int64_t>(), 0);
  const json record = json::parse(ReadFile("t1/nomap/scenario.json"));
  EXPECT_EQ(record["state"], "failed");
  EXPECT_EQ(record["error"], kError);
  EXPECT_EQ(record["seed"], DeriveSeed(7, 3));
}

TEST_F(SweepRun, EachScenarioEqualsABatchOfItsOwn) {
  ASSERT_EQ(RunCli({"sweep", "table.csv", "--out", "d", "--seed", "7", "--quasi", "10"}).status, 1);
  ASSERT_EQ(RunCli({"sweep", "seeded.csv", "--out", "s", "--quasi", "10"}).status, 0);
  const std::pair<std::span<const Row>, std::string> tables[] = {{kDerived, "d"}, {kSeeded, "s"}};
  for (const auto& [rows, out] : tables) {
    for (size_t i = 0; i < rows.size(); ++i) {
      const Row& r = rows[i];
      SCOPED_TRACE(r.name);
      const uint32_t seed = r.seed ? *r.seed : DeriveSeed(7, i + 1);
      const fs::path batch = std::string("batch-") + r.name;
      fs::create_directory(batch);
      const std::string n_ini = r.n_ini, n_sim = r.n_sim, rep_prob = r.rep_prob, sink = r.sink;
      const Outcome o = RunCli(
          {"--seed", std::to_string(seed), "--output", (batch / "output.txt").string(), "--report",
           (batch / "report.json").string(), "--quasi", "10", "--map", r.map, "--n-ini=" + n_ini,
           "--n-sim=" + n_sim, "--rep-prob=" + rep_prob, "--sink=" + sink});
      const fs::path folder = fs::path(out) / r.name;
      const json record = json::parse(ReadFile((folder / "scenario.json").string()));
      EXPECT_EQ(record["seed"], seed);
      if (std::string_view(r.map) == "missing.txt") {
        EXPECT_EQ(o.status, 1);
        EXPECT_NE(o.err.find(std::string("error: ") + kError + "\n"), std::string::npos) << o.err;
        EXPECT_EQ(record["error"], kError);
        continue;
      }
      ASSERT_EQ(o.status, 0) << o.err;
      EXPECT_EQ(record["state"], "done");
      EXPECT_TRUE(ReadFile((folder / "output.txt").string()) ==
                  ReadFile((batch / "output.txt").string()))
          << "output.txt differs";
      EXPECT_EQ(ReadFile((folder / "report.json").string()),
                ReadFile((batch / "report.json").string()));
    }
  }
}

// A 15 by 15 grid of counts with animals on three cells.
std::string SmallGrid() {
  std::string grid = "15 15\n";
  for (int y = 1; y <= 15; ++y) {
    for (int x = 1; x <= 15; ++x) {
      const int count = (x == 2 && y == 3) ? 7 : (x == 12 && y == 9) ? 5 : (x == 6 && y == 14);
      grid += std::to_string(count) + (x < 15 ? " " : "\n");
    }
  }
  return grid;
}

// The small map with its left half turned to code 0.
std::string HalfMap() {
  std::string map = "15 15\n";
  for (int y = 0; y < 15; ++y) map += "0 0 0 0 0 0 0 2 0 2 2 2 2 2 2\n";
  return map;
}

// The options of a row of the table below, as a batch takes them.
struct OptionRow {
  const char* name;
  std::optional<std::pair<int32_t, int32_t>> start;
  bool grid;
  int32_t years;
  bool landscape;
};

constexpr OptionRow kOptionRows[] = {
    {"plain", std::nullopt, false, 100, false}, {"start", std::pair{3, 4}, false, 100, false},
    {"grid", std::nullopt, true, 100, false},   {"years", std::nullopt, false, 30, false},
    {"land", std::nullopt, false, 100, true},   {"all", std::pair{5, 6}, true, 12, true},
};

// The options' columns run each row as a batch with those options set through the model runs:
// the same output.txt byte for byte. The report and the record name the files as the table
// does; a row without options has the record it had before the columns existed.
TEST_F(SweepRun, OptionColumnsRunAsTheBatchWithThoseOptions) {
  WriteFile("grid.txt", SmallGrid());
  fs::create_directory("sched");
  WriteFile("sched/half.txt", HalfMap());
  WriteFile("sched/s.csv", "year,map\n3,half.txt\n8,../map.txt\n");
  WriteFile("options.csv",
            "scenario,n-ini,n-sim,start,start_grid,years,landscape\n"
            "plain,20,3,,,,\n"
            "start,20,3,\"3,4\",,,\n"
            "grid,20,3,,grid.txt,,\n"
            "years,20,3,,,30,\n"
            "land,20,3,,,,sched/s.csv\n"
            "all,20,3,\"5,6\",grid.txt,012,sched/s.csv\n");
  const Outcome sweep = RunCli({"sweep", "options.csv", "--out", "o", "--seed", "9"});
  ASSERT_EQ(sweep.status, 0) << sweep.err;
  for (size_t i = 0; i < std::size(kOptionRows); ++i) {
    const OptionRow& r = kOptionRows[i];
    SCOPED_TRACE(r.name);
    const std::string expected = std::string("expected-") + r.name + ".txt";
    {
      Batch batch;
      OutputFileWriter output(expected);
      batch.Attach(output);
      Parameters& p = batch.parameters();
      if (r.start) std::tie(p.START_COLUMN, p.START_ROW) = *r.start;
      if (r.grid) {
        p.START_GRID = std::make_shared<const StartGrid>(
            StartGrid{"grid.txt", ReadCountGrid("grid.txt", nullptr)});
      }
      p.YEARS = r.years;
      if (r.landscape) {
        p.LANDSCAPE = {{3, "sched/half.txt", ReadHabitatCodes("sched/half.txt", nullptr)},
                       {8, "sched/../map.txt", ReadHabitatCodes("map.txt", nullptr)}};
      }
      ParameterTexts texts;
      texts.N_INI = "20";
      texts.N_SIM = "3";
      batch.SEED(DeriveSeed(9, i + 1));
      batch.RUN(texts);
    }
    const fs::path folder = fs::path("o") / r.name;
    EXPECT_TRUE(ReadFile((folder / "output.txt").string()) == ReadFile(expected))
        << "output.txt differs";
    const json report = json::parse(ReadFile((folder / "report.json").string()));
    EXPECT_EQ(report["years"], r.years);
    EXPECT_EQ(report["per_year"].size(), static_cast<size_t>(r.years));
    EXPECT_EQ(report.contains("start"), r.start.has_value());
    if (r.start) {
      EXPECT_EQ(report["start"], json({{"column", r.start->first}, {"row", r.start->second}}));
    }
    EXPECT_EQ(report.contains("start_grid"), r.grid);
    if (r.grid) {
      EXPECT_EQ(report["start_grid"]["file"], "grid.txt");
      EXPECT_EQ(report["start_grid"]["animals"], 13);
    }
    EXPECT_EQ(report.contains("landscape"), r.landscape);
    if (r.landscape) {
      EXPECT_EQ(report["landscape"]["schedule"]["file"], "sched/s.csv");
      EXPECT_EQ(report["landscape"]["changes"][0]["file"], "sched/half.txt");
      EXPECT_EQ(report["landscape"]["changes"][1]["year"], 8);
      EXPECT_EQ(report["landscape"]["changes"][1]["file"], "sched/../map.txt");
    }
  }
  const auto plain = nlohmann::ordered_json::parse(ReadFile("o/plain/scenario.json"));
  std::vector<std::string> keys;
  for (const auto& [key, value] : plain.items()) keys.push_back(key);
  EXPECT_EQ(keys,
            (std::vector<std::string>{"scenario", "row", "seed", "sweep_seed", "quasi_threshold",
                                      "parameters", "map", "map_sha256", "state"}));
  const json all = json::parse(ReadFile("o/all/scenario.json"));
  EXPECT_EQ(all["start"], "5,6");
  EXPECT_EQ(all["start_grid"], "grid.txt");
  EXPECT_EQ(all["years"], "012");
  EXPECT_EQ(all["landscape"], "sched/s.csv");
  // The results table takes each row's figures from its report: the horizon's last year.
  const std::string results = ReadFile("o/results.csv");
  const json years = json::parse(ReadFile("o/years/report.json"));
  EXPECT_NE(results.find("\nyears,4,"), std::string::npos);
  EXPECT_EQ(years["per_year"][29]["year"], 30);
  EXPECT_EQ(years["final_extant"]["runs"], years["per_year"][29]["extant_runs"]);
}

// A row with a target runs as the batch with that target; its report and record tell it, and
// results.csv has the runs it made.
TEST_F(SweepRun, TargetColumnsRunAsTheBatchWithThatTarget) {
  WriteFile("target.csv",
            "scenario,n-ini,n-sim,surv-prob,years,target_width,max_sim\n"
            "plain,4,3,0.85,20,,\n"
            "target,4,3,0.85,20,0.35,80\n");
  const Outcome sweep = RunCli({"sweep", "target.csv", "--out", "o", "--seed", "9"});
  ASSERT_EQ(sweep.status, 0) << sweep.err;
  Batch batch;
  OutputFileWriter output("expected.txt");
  batch.Attach(output);
  batch.parameters().YEARS = 20;
  batch.parameters().TARGET_WIDTH = 0.35;
  batch.parameters().MAX_SIM = 80;
  ParameterTexts texts;
  texts.N_INI = "4";
  texts.N_SIM = "3";
  texts.SURV_PROB = "0.85";
  batch.SEED(DeriveSeed(9, 2));
  batch.RUN(texts);
  EXPECT_TRUE(ReadFile("o/target/output.txt") == ReadFile("expected.txt"));
  const json report = json::parse(ReadFile("o/target/report.json"));
  EXPECT_EQ(report["runs"], batch.CURRENT_SIM());
  EXPECT_EQ(report["target_width"], 0.35);
  EXPECT_EQ(report["max_sim"], 80);
  EXPECT_EQ(report["width_reached"], true);
  const json record = json::parse(ReadFile("o/target/scenario.json"));
  EXPECT_EQ(record["target_width"], "0.35");
  EXPECT_EQ(record["max_sim"], "80");
  const json plain = json::parse(ReadFile("o/plain/report.json"));
  const json plain_record = json::parse(ReadFile("o/plain/scenario.json"));
  EXPECT_FALSE(plain.contains("target_width") || plain_record.contains("target_width"));
  // scenario, row, seed, the fourteen parameters, map, then runs.
  const std::string results = ReadFile("o/results.csv");
  const std::string line = results.substr(results.find("\ntarget,") + 1);
  EXPECT_EQ(SplitText(line, ',')[18], std::to_string(batch.CURRENT_SIM()));
}

// A row's files are read when it runs: a fault fails that row alone, with its message in the
// row's record, as a missing map does.
TEST_F(SweepRun, OptionFilesThatDoNotServeFailTheirRow) {
  WriteFile("grid5.txt", "5 5\n0 0 0 0 0\n0 0 0 0 0\n0 0 0 0 0\n0 0 0 0 0\n0 0 0 0 0\n");
  WriteFile("late.csv", "year,map\n120,map.txt\n");
  WriteFile("bad.csv", "year,map\n5,map.txt\n5,map.txt\n");
  WriteFile("lost.csv", "year,map\n5,lost.txt\n");
  // A start cell off the map is the batch's fault, told as the batch tells it.
  WriteFile("bad-options.csv",
            "scenario,n-sim,start_grid,landscape,start\n"
            "nogrid,1,none.txt,,\n"
            "small,1,grid5.txt,,\n"
            "late,1,,late.csv,\n"
            "bad,1,,bad.csv,\n"
            "lost,1,,lost.csv,\n"
            "noschedule,1,,none.csv,\n"
            "offmap,1,,,\"20,3\"\n"
            "fine,1,,,\n");
  const Outcome sweep = RunCli({"sweep", "bad-options.csv", "--out", "b", "--seed", "1"});
  EXPECT_EQ(sweep.status, 1);
  const std::pair<const char*, const char*> failures[] = {
      {"nogrid", "none.txt: File not found"},
      {"small", "grid5.txt: the grid has 5 columns and 5 rows; map.txt has 15 columns and 15 rows"},
      {"late", "landscape: year 120 (map.txt) is past the last year, 100"},
      {"bad", "bad.csv line 3, column 1 (year): \"5\" comes after year 5; the years must rise"},
      {"lost", "lost.csv line 2, column 2 (map): lost.txt: File not found"},
      {"noschedule", "cannot read none.csv: No such file or directory"},
      {"offmap",
       "start: map.txt: the map has 15 columns and 15 rows; the start cell (column 20, row 3) "
       "needs at least 20 columns and 3 rows"},
  };
  for (const auto& [name, error] : failures) {
    const json record = json::parse(ReadFile((fs::path("b") / name / "scenario.json").string()));
    EXPECT_EQ(record["state"], "failed") << name;
    EXPECT_EQ(record["error"], error) << name;
  }
  EXPECT_EQ(json::parse(ReadFile("b/fine/scenario.json"))["state"], "done");
}

// A row with event cells runs as a batch given the same events through the model: the same
// output.txt byte for byte. Its record keeps the cells as typed; a value out of its range fails
// the row with the batch's message; a row without events is the row it was before the columns.
TEST_F(SweepRun, EventColumnsRunAsTheBatchWithThoseEvents) {
  WriteFile("events.csv",
            "scenario,n-ini,n-sim,ev-surv,ev-rep,ev-corr,ev-autocorr,catastrophe,harvest,"
            "harvest-min-age,supplement\n"
            "plain,20,3,,,,,,,,\n"
            "all,20,3,0.05,0.1,0.5,0.3,0.1:0.5:0.8;0.05:1:0,10%@2-40/2,1,\"5@3,3;2@8,8@1-20/4\"\n"
            "wide,20,3,,,,,,150%,,\n"
            "gone,20,3,,,,,1:0:1,,,\n");
  const Outcome sweep = RunCli({"sweep", "events.csv", "--out", "e", "--seed", "4"});
  EXPECT_EQ(sweep.status, 1) << sweep.err;
  EventOptions all;
  all.EV_SURV = 0.05;
  all.EV_REP = 0.1;
  all.EV_CORR = 0.5;
  all.EV_AUTOCORR = 0.3;
  all.CATASTROPHES = {{0.1, 0.5, 0.8}, {0.05, 1, 0}};
  all.HARVEST = Harvest{0, 10, {2, 40, 2}, 1, 0};
  all.SUPPLEMENTS = {{5, 3, 3, {}}, {2, 8, 8, {1, 20, 4}}};
  EventOptions gone;
  gone.CATASTROPHES = {{1, 0, 1}};
  const std::pair<const char*, EventOptions> rows[] = {{"plain", {}}, {"all", all}, {"gone", gone}};
  for (const auto& [name, events] : rows) {
    SCOPED_TRACE(name);
    const std::string expected = std::string("expected-") + name + ".txt";
    const int row = std::string_view(name) == "gone" ? 4 : std::string_view(name) == "all" ? 2 : 1;
    {
      Batch batch;
      OutputFileWriter output(expected);
      batch.Attach(output);
      batch.parameters().EVENTS = events;
      ParameterTexts texts;
      texts.N_INI = "20";
      texts.N_SIM = "3";
      batch.SEED(DeriveSeed(4, row));
      batch.RUN(texts);
    }
    EXPECT_TRUE(ReadFile((fs::path("e") / name / "output.txt").string()) == ReadFile(expected))
        << "output.txt differs";
  }
  const auto plain = nlohmann::ordered_json::parse(ReadFile("e/plain/scenario.json"));
  std::vector<std::string> keys;
  for (const auto& [key, value] : plain.items()) keys.push_back(key);
  EXPECT_EQ(keys,
            (std::vector<std::string>{"scenario", "row", "seed", "sweep_seed", "quasi_threshold",
                                      "parameters", "map", "map_sha256", "state"}));
  const json record = json::parse(ReadFile("e/all/scenario.json"));
  EXPECT_EQ(record["ev-surv"], "0.05");
  EXPECT_EQ(record["catastrophe"], "0.1:0.5:0.8;0.05:1:0");
  EXPECT_EQ(record["harvest"], "10%@2-40/2");
  EXPECT_EQ(record["harvest-min-age"], "1");
  EXPECT_EQ(record["supplement"], "5@3,3;2@8,8@1-20/4");
  const json wide = json::parse(ReadFile("e/wide/scenario.json"));
  EXPECT_EQ(wide["state"], "failed");
  EXPECT_EQ(wide["error"], "harvest: the percentage is 150; it lies in 0..100");
  EXPECT_FALSE(fs::exists("e/wide/report.json"));
  // The report records the row's events as the command line's report does.
  const json all_report = json::parse(ReadFile("e/all/report.json"));
  EXPECT_EQ(all_report["events"]["seed"], EventSeed(DeriveSeed(4, 2)));
  EXPECT_EQ(all_report["events"]["options"]["catastrophe"]["text"],
            json::array({"0.1:0.5:0.8", "0.05:1:0"}));
  EXPECT_EQ(all_report["events"]["options"]["harvest"]["text"], "10%@2-40/2");
  EXPECT_EQ(all_report["events"]["per_year"].size(), 300u);
  EXPECT_FALSE(json::parse(ReadFile("e/plain/report.json")).contains("events"));
  // A catastrophe that always strikes and leaves no survivor ends every run in its first year.
  const json report = json::parse(ReadFile("e/gone/report.json"));
  EXPECT_EQ(report["extinction"]["runs_extinct"], 3);
  EXPECT_EQ(report["extinction"]["time_to_extinction"]["mean"], 1);
}

TEST_F(SweepRun, RerunningAFinishedSweepChangesNothing) {
  const std::vector<std::string> command = {"sweep", "table.csv", "--out", "out", "--seed", "7"};
  ASSERT_EQ(RunCli(command).status, 1);
  const Tree before = TreeOf("out");
  std::map<std::string, fs::file_time_type> written;
  for (const auto& [name, bytes] : before) {
    if (name.find('/') != std::string::npos && name.rfind("nomap/", 0) != 0) {
      written[name] = fs::last_write_time(fs::path("out") / name);
    }
  }

  struct Again {
    std::vector<std::string> args;
    int status;
    std::string out;
  };
  const Again agains[] = {
      // The failed scenario is tried again; the finished ones are left alone.
      {command, 1, "4 scenarios: 0 run, 1 failed, 3 finished before; results in out/results.csv\n"},
      {{"sweep", "table.csv", "--out", "out", "--seed", "7", "--rows", "1:2"},
       0,
       "2 scenarios: 0 run, 0 failed, 2 finished before; results in out/results.csv\n"},
      {{"sweep", "table.csv", "--out", "out", "--threads", "2"},
       1,
       "4 scenarios: 0 run, 1 failed, 3 finished before; results in out/results.csv\n"},
  };
  for (const Again& again : agains) {
    const Outcome o = RunCli(again.args);
    EXPECT_EQ(o.status, again.status) << o.err;
    EXPECT_EQ(o.out, again.out);
    EXPECT_EQ(o.err.rfind("seed: 7\n", 0), 0u) << o.err;
    EXPECT_TRUE(TreeOf("out") == before) << "the folder changed";
  }
  for (const auto& [name, time] : written) {
    EXPECT_EQ(fs::last_write_time(fs::path("out") / name), time) << name << " was rewritten";
  }
}

// A sweep killed between putting a scenario's folder in place and letting go of its lock
// leaves the lock file; the sweep run again removes it, and leaves one another process holds.
TEST_F(SweepRun, RunAgainClearsLockFilesNoProcessHolds) {
  const std::vector<std::string> command = {"sweep", "table.csv", "--out", "out", "--seed", "7"};
  ASSERT_EQ(RunCli(command).status, 1);
  const std::vector<std::string> finished = TopLevel("out");
  WriteFile("out/.base.lock", "");
  WriteFile("out/.low.lock", "");
  const ScenarioLock held("out", "low");
  ASSERT_TRUE(held.held());
  ASSERT_EQ(RunCli(command).status, 1);
  std::vector<std::string> expected = finished;
  expected.push_back(".low.lock");
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(TopLevel("out"), expected);
}

// What a power loss can leave of the scenarios finished in the second before it, when the disk
// kept their names but not yet their text: a sweep run again takes such a folder for unfinished
// and ends as a sweep that was never cut short.
TEST_F(SweepRun, RunAgainRedoesFoldersAPowerLossCutShort) {
  const std::vector<std::string> command = {"sweep", "table.csv", "--out", "out", "--seed", "7"};
  ASSERT_EQ(RunCli(command).status, 1);
  const Tree whole = TreeOf("out");
  struct Damage {
    const char* what;
    const char* file;  // in out/base, emptied, or removed when `remove`
    bool remove;
  };
  const Damage damages[] = {
      {"empty record", "scenario.json", false}, {"no record", "scenario.json", true},
      {"empty report", "report.json", false},   {"empty output", "output.txt", false},
      {"no report", "report.json", true},
  };
  for (const Damage& d : damages) {
    SCOPED_TRACE(d.what);
    const fs::path file = fs::path("out/base") / d.file;
    if (d.remove) {
      fs::remove(file);
    } else {
      WriteFile(file.string(), "");
    }
    const Outcome o = RunCli(command);
    EXPECT_EQ(o.status, 1) << o.err;
    EXPECT_EQ(o.out,
              "4 scenarios: 1 run, 1 failed, 2 finished before; results in out/results.csv\n");
    EXPECT_TRUE(TreeOf("out") == whole) << "the folder differs from the whole sweep's";
  }
  // A folder of a scenario's name without a record is replaced only while it holds nothing but
  // a scenario's files: a user's file in it stays, and the sweep stops.
  fs::remove("out/base/scenario.json");
  WriteFile("out/base/notes.txt", "mine");
  const Outcome kept = RunCli(command);
  EXPECT_EQ(kept.status, 1);
  EXPECT_EQ(kept.err,
            "error: out/base holds \"notes.txt\", which is not a file of a scenario; move it "
            "away, or give the sweep another --out folder\n");
  EXPECT_EQ(ReadFile("out/base/notes.txt"), "mine");
  fs::remove("out/base/notes.txt");
  ASSERT_EQ(RunCli(command).status, 1);
  EXPECT_TRUE(TreeOf("out") == whole);
  // A folder of another name without a record is still no scenario of this table.
  fs::create_directory("out/elsewhere");
  EXPECT_EQ(RunCli(command).err,
            "error: out holds \"elsewhere\", which is not a scenario of this table; give "
            "the sweep another --out folder\n");
  // A batch of no runs writes an empty output file, and is done all the same.
  WriteFile("none.csv", "scenario,n-sim,map\nnone,0,map.txt\n");
  ASSERT_EQ(RunCli({"sweep", "none.csv", "--out", "none"}).status, 0);
  ASSERT_EQ(fs::file_size("none/none/output.txt"), 0u);
  EXPECT_EQ(RunCli({"sweep", "none.csv", "--out", "none"}).out,
            "1 scenarios: 0 run, 0 failed, 1 finished before; results in none/results.csv\n");
}

// A map edited after its rows ran: a sweep run again names those rows and changes nothing,
// unless told to run them again, and then ends as a sweep of the new map does.
TEST_F(SweepRun, AChangedMapIsRefusedOrRunAgain) {
  const std::vector<std::string> command = {"sweep", "table.csv", "--out", "out", "--seed", "7"};
  ASSERT_EQ(RunCli(command).status, 1);
  std::string map = SmallMap();
  map[map.size() - 2] = '0';  // the last cell
  WriteFile("map.txt", map);
  const Tree before = TreeOf("out");

  struct Refused {
    std::vector<std::string> extra;
    std::string rows;
  };
  const Refused refused[] = {{{}, "1:2, 4"}, {{"--rows", "2:4"}, "2, 4"}, {{"--rows", "1:1"}, "1"}};
  for (const Refused& r : refused) {
    std::vector<std::string> args = command;
    args.insert(args.end(), r.extra.begin(), r.extra.end());
    const Outcome o = RunCli(args);
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(o.out, "");
    EXPECT_EQ(o.err, "seed: 7\nerror: out: rows " + r.rows +
                         " ran on a map that has changed since; run the sweep with --redo-changed "
                         "to run them again\n");
    EXPECT_TRUE(TreeOf("out") == before) << "the folder changed";
  }
  // Rows of a map that did not change are no reason to refuse.
  EXPECT_EQ(RunCli({"sweep", "table.csv", "--out", "out", "--seed", "7", "--rows", "3:3"}).out,
            "1 scenarios: 0 run, 1 failed, 0 finished before; results in out/results.csv\n");

  std::vector<std::string> redo = command;
  redo.push_back("--redo-changed");
  const Outcome o = RunCli(redo);
  EXPECT_EQ(o.status, 1) << o.err;
  EXPECT_EQ(o.out, "4 scenarios: 3 run, 1 failed, 0 finished before; results in out/results.csv\n");
  ASSERT_EQ(RunCli({"sweep", "table.csv", "--out", "fresh", "--seed", "7"}).status, 1);
  EXPECT_TRUE(TreeOf("out") == TreeOf("fresh")) << "the rows run again differ from a new sweep";
  EXPECT_EQ(json::parse(ReadFile("out/base/scenario.json"))["map_sha256"],
            json::parse(ReadFile("out/base/report.json"))["map"]["sha256"]);
  EXPECT_EQ(RunCli(redo).out,
            "4 scenarios: 0 run, 1 failed, 3 finished before; results in out/results.csv\n");
}

// Starts the real program with its standard output into `out_file` and its standard error
// thrown away; returns its process id.
pid_t Spawn(const std::vector<std::string>& args, const char* out_file = "/dev/null") {
  std::vector<std::string> words = args;
  words.insert(words.begin(), MARLUNE_CLI);
  std::vector<char*> argv;
  for (std::string& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, out_file, O_WRONLY | O_CREAT | O_TRUNC,
                                   0644);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  pid_t pid = -1;
  const int error = posix_spawn(&pid, MARLUNE_CLI, &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  return error == 0 ? pid : -1;
}

size_t FinishedScenarios(const fs::path& out) {
  size_t count = 0;
  std::error_code ec;
  for (fs::directory_iterator it(out, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (name.front() != '.' && name != "results.csv") ++count;
  }
  return count;
}

// True when a scenario's temporary folder is in `out`. Read while the sweep changes the folder,
// so an entry that goes away during the look is no error.
bool ScenarioInProgress(const fs::path& out) {
  std::error_code ec;
  for (fs::directory_iterator it(out, ec), end; !ec && it != end; it.increment(ec)) {
    if (it->path().filename().string().ends_with(".partial")) return true;
  }
  return false;
}

// A table of scenarios of a few dozen milliseconds each, s0 to s7 on rows 1 to 8, and the
// command that sweeps it into `out` on two threads.
std::vector<std::string> LongSweep(const std::string& out) {
  std::string map = "30 30\n";
  for (int y = 0; y < 30; ++y) {
    for (int x = 0; x < 30; ++x) map += x == 0 ? "2" : " 2";
    map += '\n';
  }
  WriteFile("large.txt", map);
  std::string table = "scenario,n-ini,n-sim,map\n";
  for (size_t i = 0; i < 8; ++i) {
    table += "s" + std::to_string(i) + ',' + std::to_string(50 + 10 * i) + ",12,large.txt\n";
  }
  WriteFile("long.csv", table);
  return {"sweep", "long.csv", "--out", out, "--seed", "3", "--threads", "2"};
}
constexpr size_t kLongScenarios = 8;

// Sends `signal_number` to the sweep once a scenario is done and another is under way (a
// scenario of a few dozen milliseconds does not end between the look and the signal); returns
// the process's wait status.
int SignalMidway(pid_t pid, const fs::path& out, int signal_number) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while ((FinishedScenarios(out) == 0 || !ScenarioInProgress(out)) &&
         std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  kill(pid, signal_number);
  int status = 0;
  return waitpid(pid, &status, 0) == pid ? status : -1;
}

// The status the folder of LongSweep shows, from what its listing holds.
std::string LongSweepStatus(const fs::path& out) {
  std::vector<int> partial, missing;
  size_t done = 0;
  for (int row = 1; row <= static_cast<int>(kLongScenarios); ++row) {
    const std::string name = "s" + std::to_string(row - 1);
    if (fs::exists(out / name)) {
      ++done;
    } else {
      (fs::exists(out / ("." + name + ".partial")) ? partial : missing).push_back(row);
    }
  }
  std::string text = std::to_string(kLongScenarios) + " scenarios in " + out.string() + ": " +
                     std::to_string(done) + " done, 0 failed, " + std::to_string(partial.size()) +
                     " partial, " + std::to_string(missing.size()) + " missing\n";
  if (!partial.empty()) text += "partial rows: " + RowList(partial) + '\n';
  if (!missing.empty()) text += "missing rows: " + RowList(missing) + '\n';
  return text;
}

TEST_F(SweepRun, KilledSweepFinishesWhenRunAgain) {
  const std::vector<std::string> command = LongSweep("killed");
  const pid_t pid = Spawn(command);
  ASSERT_GT(pid, 0);
  const int status = SignalMidway(pid, "killed", SIGKILL);
  ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "the sweep ended by itself";
  const size_t finished = FinishedScenarios("killed");
  ASSERT_GT(finished, 0u);
  ASSERT_LT(finished, kLongScenarios) << "nothing was left to resume";
  ASSERT_TRUE(ScenarioInProgress("killed")) << "no scenario was in progress";

  // The folder tells what the killed sweep left: rows done, partial and never started.
  const std::string listed = LongSweepStatus("killed");
  EXPECT_NE(listed.find("partial rows: "), std::string::npos) << listed;
  const Outcome status_of = RunCli({"status", "killed"});
  EXPECT_EQ(status_of.status, 1) << status_of.err;
  EXPECT_EQ(status_of.out, listed);
  const Outcome merged = RunCli({"merge", "killed"});
  EXPECT_EQ(merged.status, 1);
  EXPECT_EQ(merged.out, listed);
  EXPECT_EQ(merged.err, "error: " + std::to_string(kLongScenarios - finished) + " of 8 scenarios " +
                            "are unfinished, so killed/results.csv is not written\n");
  EXPECT_FALSE(fs::exists("killed/results.csv"));

  const Outcome resumed = RunCli(command);
  EXPECT_EQ(resumed.status, 0) << resumed.err;
  EXPECT_EQ(resumed.out, "8 scenarios: " + std::to_string(kLongScenarios - finished) +
                             " run, 0 failed, " + std::to_string(finished) +
                             " finished before; results in killed/results.csv\n");
  std::vector<std::string> reference = command;
  reference[3] = "whole";
  ASSERT_EQ(RunCli(reference).status, 0);
  EXPECT_EQ(TopLevel("killed"), TopLevel("whole"));
  EXPECT_TRUE(TreeOf("killed") == TreeOf("whole")) << "the resumed sweep differs";
  EXPECT_EQ(RunCli({"status", "killed"}).out,
            "8 scenarios in killed: 8 done, 0 failed, 0 partial, 0 missing\n");
}

TEST_F(SweepRun, CtrlCFinishesTheScenariosUnderWayAndCountsWhatRan) {
  const std::vector<std::string> command = LongSweep("stopped");
  const pid_t pid = Spawn(command, "closing.txt");
  ASSERT_GT(pid, 0);
  const int status = SignalMidway(pid, "stopped", SIGINT);
  ASSERT_TRUE(WIFEXITED(status)) << "the sweep did not end by itself";
  const size_t ran = FinishedScenarios("stopped");
  ASSERT_LT(ran, kLongScenarios) << "every scenario ran before the interrupt";
  EXPECT_EQ(WEXITSTATUS(status), 130);

  // Rows are taken in order and those under way finish, so rows 1 to `ran` are done.
  const size_t not_run = kLongScenarios - ran;
  EXPECT_EQ(ReadFile("closing.txt"),
            "8 scenarios: " + std::to_string(ran) + " run, 0 failed, 0 finished before, " +
                std::to_string(not_run) + " not run; " + std::to_string(not_run) +
                " of 8 scenarios of the table are unfinished, so results.csv is not written "
                "(marlune-cli status stopped lists them)\n");
  EXPECT_FALSE(fs::exists("stopped/results.csv"));
  EXPECT_FALSE(ScenarioInProgress("stopped"));
  const Outcome status_of = RunCli({"status", "stopped"});
  EXPECT_EQ(status_of.status, 1);
  EXPECT_EQ(status_of.out, "8 scenarios in stopped: " + std::to_string(ran) +
                               " done, 0 failed, 0 partial, " + std::to_string(not_run) +
                               " missing\nmissing rows: " + RowList([&] {
                                 std::vector<int> rows;
                                 for (size_t r = ran + 1; r <= kLongScenarios; ++r) {
                                   rows.push_back(static_cast<int>(r));
                                 }
                                 return rows;
                               }()) +
                               '\n');

  const Outcome resumed = RunCli(command);
  EXPECT_EQ(resumed.status, 0) << resumed.err;
  EXPECT_EQ(resumed.out, "8 scenarios: " + std::to_string(not_run) + " run, 0 failed, " +
                             std::to_string(ran) +
                             " finished before; results in stopped/results.csv\n");
}

// Counts the scenarios a sweep finished, for the sweeps run here through the library.
struct FinishedCount : Sweep::Progress {
  std::atomic<int> finished{0};
  void Started(size_t) override {}
  void Finished(const Scenario&, const ScenarioOutcome&) override { ++finished; }
};

// A front end whose interpreter is entered from its own thread runs the sweep beside it: the
// folder is the one Run makes, the waiting thread is called until the rows are done, and an
// exception thrown there stops the sweep and leaves after the scenarios in progress.
TEST_F(SweepRun, RunBesideMakesRunsFolderAndStopsAtTheWaitersException) {
  FinishedCount counted;
  std::atomic<bool> stop{false};
  Sweep plain("table.csv", "plain", 7, 0);
  const Sweep::Result expected = plain.Run(RowSelection{}, 2, counted, stop);
  Sweep beside("table.csv", "beside", 7, 0);
  int calls = 0;
  const Sweep::Result result = beside.RunBeside(RowSelection{}, 2, counted, stop, [&] { ++calls; });
  EXPECT_GE(calls, 1);
  EXPECT_FALSE(stop.load());
  ASSERT_EQ(result.outcomes.size(), expected.outcomes.size());
  for (size_t i = 0; i < result.outcomes.size(); ++i) {
    EXPECT_EQ(result.outcomes[i].state, expected.outcomes[i].state) << i;
    EXPECT_EQ(result.outcomes[i].error, expected.outcomes[i].error) << i;
  }
  EXPECT_EQ(ReadFile("beside/results.csv"), ReadFile("plain/results.csv"));

  struct Interrupted {};
  Sweep stopped("table.csv", "stopped", 7, 0);
  EXPECT_THROW(stopped.RunBeside(RowSelection{}, 1, counted, stop, [] { throw Interrupted{}; }),
               Interrupted);
  EXPECT_TRUE(stop.load());
  EXPECT_FALSE(ScenarioInProgress("stopped"));
}

// A scenario whose lock another process holds is left to it: not run, its .partial folder
// not cleared away, and shown as partial by status and merge until it ends.
TEST_F(SweepRun, LeavesAScenarioLockedElsewhereAlone) {
  const std::vector<std::string> command = LongSweep("held");
  std::vector<std::string> reference = command;
  reference[3] = "whole";
  ASSERT_EQ(RunCli(reference).status, 0);
  fs::create_directories("held/.s2.partial");
  WriteFile("held/.s2.partial/output.txt", "written by the other process\n");
  {
    const ScenarioLock other("held", "s2");
    ASSERT_TRUE(other.held());
    EXPECT_FALSE(ScenarioLock("held", "s2").held()) << "a second lock on a held scenario";
    EXPECT_TRUE(ScenarioLock::HeldByAnyone("held", "s2"));
    EXPECT_FALSE(ScenarioLock::HeldByAnyone("held", "s3"));
    const Outcome o = RunCli(command);
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(o.out,
              "8 scenarios: 7 run, 0 failed, 0 finished before, 1 in progress elsewhere; 1 of 8 "
              "scenarios of the table are unfinished, so results.csv is not written (marlune-cli "
              "status held lists them)\n");
    EXPECT_NE(o.err.find("(s2 in progress in another process, not run here)"), std::string::npos)
        << o.err;
    EXPECT_EQ(ReadFile("held/.s2.partial/output.txt"), "written by the other process\n");
    EXPECT_FALSE(fs::exists("held/s2"));
    const std::string listed =
        "8 scenarios in held: 7 done, 0 failed, 1 partial, 0 missing\npartial rows: 3\n";
    EXPECT_EQ(RunCli({"status", "held"}).out, listed);
    // Between taking the lock and making its folder, the lock alone shows the scenario.
    fs::remove_all("held/.s2.partial");
    const Outcome merged = RunCli({"merge", "held"});
    EXPECT_EQ(merged.status, 1);
    EXPECT_EQ(merged.out, listed);
    EXPECT_FALSE(fs::exists("held/results.csv"));
  }
  EXPECT_FALSE(fs::exists("held/.s2.lock")) << "the lock file outlived its lock";
  const Outcome resumed = RunCli(command);
  EXPECT_EQ(resumed.status, 0) << resumed.err;
  EXPECT_EQ(resumed.out,
            "8 scenarios: 1 run, 0 failed, 7 finished before; results in held/results.csv\n");
  EXPECT_TRUE(TreeOf("held") == TreeOf("whole")) << "the finished sweep differs";
}

// A sweep that runs a failed scenario again replaces its folder, which loses its record before
// the folder goes; status and merge may look before the .partial folder is made. Under the
// scenario's lock such a folder is a row under way; without the lock it is refused.
TEST_F(SweepRun, AFolderReplacedUnderItsLockIsUnderWay) {
  ASSERT_EQ(RunCli({"sweep", "table.csv", "--out", "out", "--seed", "7"}).status, 1);
  ASSERT_TRUE(fs::remove("out/nomap/scenario.json"));
  const std::string listed =
      "4 scenarios in out: 3 done, 0 failed, 1 partial, 0 missing\npartial rows: 3\n";
  {
    const ScenarioLock rerun("out", "nomap");
    ASSERT_TRUE(rerun.held());
    const Outcome status = RunCli({"status", "out"});
    EXPECT_EQ(status.status, 1);
    EXPECT_EQ(status.out, listed);
    EXPECT_EQ(status.err, "");
    const Outcome merged = RunCli({"merge", "out", "--out", "merged.csv"});
    EXPECT_EQ(merged.status, 1);
    EXPECT_EQ(merged.out, listed);
    EXPECT_EQ(merged.err, "error: 1 of 4 scenarios are unfinished, so merged.csv is not written\n");
  }
  const Outcome status = RunCli({"status", "out"});
  EXPECT_EQ(status.status, 1);
  EXPECT_EQ(status.err, "error: out/nomap is not a scenario folder of a sweep\n");
}

// A sweep or merge killed while writing results.csv or summary.csv leaves the temporary file
// it was writing; the next sweep or merge of the folder clears those away, and leaves a file
// whose name only looks like one.
TEST_F(SweepRun, StaleTemporariesOfTheResultsAreClearedAway) {
  const std::vector<std::string> command = {"sweep",  "table.csv", "--out",    "out",
                                            "--seed", "7",         "--summary"};
  ASSERT_EQ(RunCli(command).status, 1);
  const Tree whole = TreeOf("out");
  const auto leave_stale = [] {
    WriteFile("out/.results.csv.tmp-Ab12Cd", "scenario,row\nbase,");
    WriteFile("out/.summary.csv.tmp-zZ90yY", "scenario,year\n");
    WriteFile("out/..sweep.json.tmp-q1W2e3", "{\n");
  };
  WriteFile("out/.results.csv.tmp-notes", "mine\n");
  leave_stale();
  ASSERT_EQ(RunCli(command).status, 1);
  Tree expected = whole;
  expected[".results.csv.tmp-notes"] = "mine\n";
  EXPECT_TRUE(TreeOf("out") == expected) << "the sweep left a temporary file, or took another";
  leave_stale();
  ASSERT_EQ(RunCli({"merge", "out", "--summary"}).status, 1);
  expected["..sweep.json.tmp-q1W2e3"] = "{\n";  // merge writes no record of the table
  EXPECT_TRUE(TreeOf("out") == expected) << "the merge left a temporary file, or took another";
}

// The "run" count of a sweep's closing line.
int RunCount(const std::string& closing) {
  const size_t colon = closing.find(": ");
  return colon == std::string::npos ? -1 : std::atoi(closing.c_str() + colon + 2);
}

// Two sweeps into one folder at once, the second started while the first runs, over all rows
// or some: each scenario runs in exactly one of them, and the folder ends as one uninterrupted
// sweep leaves it. A merge and a status beside them never write or report a half-written row.
TEST_F(SweepRun, TwoSweepsOnOneFolderShareItsScenarios) {
  std::vector<std::string> reference = LongSweep("whole");
  ASSERT_EQ(RunCli(reference).status, 0);
  const std::string results = ReadFile("whole/results.csv");
  const std::vector<std::string> some = {"--rows", "3:5"};
  for (int trial = 0; trial < 4; ++trial) {
    const std::string out = "shared" + std::to_string(trial);
    std::vector<std::string> first = LongSweep(out), second = first;
    if (trial % 2 == 1) first.insert(first.end(), some.begin(), some.end());
    const pid_t a = Spawn(first, "first.txt");
    ASSERT_GT(a, 0);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!ScenarioInProgress(out) && FinishedScenarios(out) == 0 &&
           std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    const pid_t b = Spawn(second, "second.txt");
    ASSERT_GT(b, 0);
    int status_a = -1, status_b = -1;
    for (bool done_a = false, done_b = false; !done_a || !done_b;) {
      done_a = done_a || waitpid(a, &status_a, WNOHANG) == a;
      done_b = done_b || waitpid(b, &status_b, WNOHANG) == b;
      const Outcome merged = RunCli({"merge", out, "--out", "merged.csv"});
      EXPECT_EQ(merged.err.find("not a scenario folder"), std::string::npos) << merged.err;
      if (merged.status == 0) {
        EXPECT_EQ(ReadFile("merged.csv"), results) << "a merge wrote an unfinished row";
        fs::remove("merged.csv");
      }
    }
    ASSERT_TRUE(WIFEXITED(status_a) && WIFEXITED(status_b));
    EXPECT_EQ(WEXITSTATUS(status_a), 0) << ReadFile("first.txt");
    EXPECT_EQ(WEXITSTATUS(status_b), 0) << ReadFile("second.txt");
    const std::string closing_a = ReadFile("first.txt"), closing_b = ReadFile("second.txt");
    const int selected_a = trial % 2 == 1 ? 3 : 8;
    EXPECT_EQ(RunCount(closing_a) + RunCount(closing_b), 8) << closing_a << closing_b;
    EXPECT_LE(RunCount(closing_a), selected_a) << closing_a;
    EXPECT_TRUE(TreeOf(out) == TreeOf("whole")) << "trial " << trial << " differs";
    EXPECT_EQ(RunCli({"merge", out, "--out", "merged.csv"}).status, 0);
    EXPECT_EQ(ReadFile("merged.csv"), results);
    fs::remove("merged.csv");
  }
}

TEST(RowList, WritesRunsOfRowsAsRanges) {
  const std::pair<std::vector<int>, const char*> cases[] = {
      {{}, ""}, {{3}, "3"}, {{4, 5}, "4:5"}, {{1, 2, 3, 7, 9, 10, 12}, "1:3, 7, 9:10, 12"}};
  for (const auto& [rows, text] : cases) EXPECT_EQ(RowList(rows), text);
}

// merge and status over one folder or several, complete or not: what they write, list and
// return, and the folders they refuse.
TEST_F(SweepRun, MergeAndStatusCheckTheFoldersAgainstTheTable) {
  auto sweep = [](const std::string& table, const std::string& out, const char* rows) {
    std::vector<std::string> args = {"sweep", table, "--out", out, "--seed", "7"};
    if (rows) args.insert(args.end(), {"--rows", rows});
    RunCli(args);
  };
  sweep("table.csv", "whole", nullptr);
  sweep("seeded.csv", "seeded", nullptr);
  sweep("table.csv", "part", "1:2");  // rows 3 and 4 missing
  // Row 3 runs again after a failure: its old folder is half removed.
  fs::create_directory("part/.nomap.partial");
  fs::create_directory("part/nomap");
  sweep("table.csv", "a", "1:2");
  sweep("table.csv", "b", "3:4");
  sweep("seeded.csv", "x", "1:1");
  sweep("seeded.csv", "y", "2:2");
  RunCli({"sweep", "table.csv", "--out", "reseeded", "--seed", "8", "--rows", "1:1"});
  fs::create_directory("mixed");
  fs::copy("reseeded/base", "mixed/base", fs::copy_options::recursive);
  fs::copy_file("a/.sweep.json", "mixed/.sweep.json");
  fs::copy("a", "unrecorded", fs::copy_options::recursive);
  fs::remove("unrecorded/.sweep.json");

  const std::string whole_failed = "failed rows: 3\nrow 3 (nomap): missing.txt: File not found\n";
  const std::string unrecorded =
      "error: unrecorded has no record of its sweep's table (.sweep.json); run the sweep "
      "command into it again to write one\n";
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string out;
    std::string err = "";
    std::string written = "";  // the results file merge writes, equal to this folder's
  };
  const Case cases[] = {
      {{"status", "seeded"}, 0, "2 scenarios in seeded: 2 done, 0 failed, 0 partial, 0 missing\n"},
      {{"merge", "seeded"}, 0, "2 scenarios in seeded/results.csv\n"},
      {{"status", "whole"},
       1,
       "4 scenarios in whole: 3 done, 1 failed, 0 partial, 0 missing\n" + whole_failed},
      {{"status", "part"},
       1,
       "4 scenarios in part: 2 done, 0 failed, 1 partial, 1 missing\npartial rows: 3\n"
       "missing rows: 4\n"},
      {{"merge", "part"},
       1,
       "4 scenarios in part: 2 done, 0 failed, 1 partial, 1 missing\npartial rows: 3\n"
       "missing rows: 4\n",
       "error: 2 of 4 scenarios are unfinished, so part/results.csv is not written\n"},
      {{"status", "b"},
       1,
       "4 scenarios in b: 1 done, 1 failed, 0 partial, 2 missing\nfailed rows: 3\n"
       "missing rows: 1:2\n"
       "row 3 (nomap): missing.txt: File not found\n"},
      {{"status", "a", "b"},
       1,
       "4 scenarios in a, b: 3 done, 1 failed, 0 partial, 0 missing\n" + whole_failed},
      {{"merge", "a", "b", "--out", "ab.csv"},
       1,
       "4 scenarios in ab.csv\n4 scenarios in a, b: 3 done, 1 failed, 0 partial, 0 missing\n" +
           whole_failed,
       "",
       "whole"},
      {{"status", "x", "y"}, 0, "2 scenarios in x, y: 2 done, 0 failed, 0 partial, 0 missing\n"},
      {{"merge", "y", "x", "--out", "xy.csv"}, 0, "2 scenarios in xy.csv\n", "", "seeded"},
      // A row in two folders counts once, done where it is done.
      {{"status", "a", "whole", "b"},
       1,
       "4 scenarios in a, whole, b: 3 done, 1 failed, 0 partial, 0 missing\n" + whole_failed},
      {{"merge", "a", "b"},
       2,
       "",
       "marlune-cli: merge: several folders need --out FILE for the "
       "results\n"},
      {{"merge", "a", "seeded", "--out", "z.csv"},
       1,
       "",
       "error: a and seeded hold sweeps of different tables or options\n"},
      {{"status", "a", "reseeded"},
       1,
       "",
       "error: a and reseeded hold sweeps of different tables or options\n"},
      {{"status", "mixed"},
       1,
       "",
       "error: mixed/base holds the results of another table or other options (its "
       "scenario.json differs)\n"},
      {{"status", "unrecorded"}, 1, "", unrecorded},
      {{"merge", "unrecorded"}, 1, "", unrecorded},
      {{"status", "none"}, 1, "", "error: none: not a folder\n"},
  };
  for (const Case& c : cases) {
    std::string what;
    for (const std::string& a : c.args) what += a + ' ';
    SCOPED_TRACE(what);
    const Outcome o = RunCli(c.args);
    EXPECT_EQ(o.status, c.status);
    EXPECT_EQ(o.out, c.out);
    EXPECT_EQ(o.err, c.err);
    if (!c.written.empty()) {
      EXPECT_EQ(ReadFile(c.args[c.args.size() - 1]), ReadFile(c.written + "/results.csv"));
    }
  }
  for (const char* folder : {"part", "a", "b", "x", "y", "unrecorded"}) {
    EXPECT_FALSE(fs::exists(fs::path(folder) / "results.csv")) << folder;
  }
}

// The per-year table of a sweep: each done scenario's own per-year CSV, as a batch with its
// seed and options writes it, under one header with the scenario in front; a failed row has no
// years, rows of other horizons have their own number of years, and a name that needs quoting
// is quoted. Merge writes the same file; a sweep without --summary takes an earlier one away.
TEST_F(SweepRun, SummaryHoldsEachScenariosOwnYears) {
  WriteFile("horizons.csv",
            "scenario,n-ini,n-sim,rep-prob,map,years\n"
            "short,20,2,0.8,map.txt,7\n"
            "nomap,20,2,0.8,missing.txt,7\n"
            "\"long, quoted\",15,3,0.7,map.txt,12\n");
  struct Study {
    const char* table;
    const char* out;
    const char* quasi;
    std::vector<std::tuple<std::string, std::string, std::vector<std::string>>> rows;
  };
  const Study studies[] = {
      {"horizons.csv",
       "h",
       "10",
       {{"short", "short", {"--n-ini=20", "--n-sim=2", "--rep-prob=0.8", "--years=7"}},
        {"nomap", "", {}},
        {"\"long, quoted\"",
         "long, quoted",
         {"--n-ini=15", "--n-sim=3", "--rep-prob=0.7", "--years=12"}}}},
      {"table.csv",
       "d",
       "0",
       {{"base", "base", {"--n-ini=20", "--n-sim=2", "--rep-prob=0.8", "--sink=0.75"}},
        {"low", "low", {"--n-ini=10", "--n-sim=3", "--rep-prob=0.6", "--sink=0.75"}},
        {"nomap", "", {}},
        {"sinky", "sinky", {"--n-ini=30", "--n-sim=2", "--rep-prob=0.9", "--sink=0.3"}}}},
  };
  for (const Study& study : studies) {
    SCOPED_TRACE(study.table);
    const std::string out = study.out;
    const Outcome sweep = RunCli(
        {"sweep", study.table, "--out", out, "--seed", "7", "--quasi", study.quasi, "--summary"});
    EXPECT_EQ(sweep.status, 1) << sweep.err;
    const std::string rows = std::to_string(study.rows.size());
    EXPECT_EQ(sweep.out, rows + " scenarios: " + std::to_string(study.rows.size() - 1) +
                             " run, 1 failed, 0 finished before; results in " + out +
                             "/results.csv and " + out + "/summary.csv\n");
    std::string expected;
    for (size_t i = 0; i < study.rows.size(); ++i) {
      const auto& [cell, name, options] = study.rows[i];
      if (name.empty()) continue;
      std::vector<std::string> args = {"--seed",    std::to_string(DeriveSeed(7, i + 1)),
                                       "--quasi",   study.quasi,
                                       "--map",     "map.txt",
                                       "--summary", "own.csv"};
      args.insert(args.end(), options.begin(), options.end());
      const Outcome batch = RunCli(args);
      ASSERT_EQ(batch.status, 0) << batch.err;
      const std::string own = ReadFile("own.csv");
      const size_t body = own.find('\n') + 1;
      if (expected.empty()) expected = "scenario," + own.substr(0, body);
      for (size_t at = body; at < own.size(); at = own.find('\n', at) + 1) {
        expected += cell + ',' + own.substr(at, own.find('\n', at) + 1 - at);
      }
    }
    const std::string summary = ReadFile(out + "/summary.csv");
    EXPECT_EQ(summary, expected);

    fs::remove(out + "/summary.csv");
    const Outcome merge = RunCli({"merge", out, "--summary"});
    EXPECT_EQ(merge.status, 1) << merge.err;
    EXPECT_EQ(merge.out.substr(0, merge.out.find('\n') + 1),
              rows + " scenarios in " + out + "/results.csv and " + out + "/summary.csv\n");
    EXPECT_EQ(ReadFile(out + "/summary.csv"), summary);

    // The folder's own summary.csv is no scenario: the sweep runs on into the folder.
    const Outcome again = RunCli({"sweep", study.table, "--out", out, "--quasi", study.quasi});
    EXPECT_EQ(again.status, 1) << again.err;
    EXPECT_FALSE(fs::exists(out + "/summary.csv"));
    EXPECT_EQ(RunCli({"status", out}).status, 1);
  }
  // Only the study with a quasi-extinction threshold has its columns.
  ASSERT_EQ(RunCli({"merge", "h", "--summary"}).status, 1);
  EXPECT_NE(ReadFile("h/summary.csv").find(",quasi_runs,"), std::string::npos);
  ASSERT_EQ(RunCli({"merge", "d", "--summary"}).status, 1);
  EXPECT_EQ(ReadFile("d/summary.csv").find(",quasi_runs,"), std::string::npos);
}

// Merge --summary writes nothing while rows lack their results, writes the table of several
// folders beside the results file, and names the report whose per-year figures do not read.
TEST_F(SweepRun, SummaryIsRefusedWithoutEveryRowOrReadableReports) {
  const auto sweep = [](const std::string& out, const char* rows, bool summary) {
    std::vector<std::string> args = {"sweep", "table.csv", "--out", out, "--seed", "7"};
    if (rows) args.insert(args.end(), {"--rows", rows});
    if (summary) args.push_back("--summary");
    return RunCli(args);
  };
  sweep("whole", nullptr, true);
  const Outcome part = sweep("a", "1:2", true);
  EXPECT_EQ(part.out,
            "2 scenarios: 2 run, 0 failed, 0 finished before; 2 of 4 scenarios of the table are "
            "unfinished, so results.csv and summary.csv are not written (marlune-cli status a "
            "lists them)\n");
  EXPECT_FALSE(fs::exists("a/summary.csv"));
  const Outcome refused = RunCli({"merge", "a", "--summary"});
  EXPECT_EQ(refused.status, 1);
  EXPECT_EQ(refused.err,
            "error: 2 of 4 scenarios are unfinished, so a/results.csv and a/summary.csv are not "
            "written\n");
  EXPECT_FALSE(fs::exists("a/summary.csv"));

  sweep("b", "3:4", false);
  fs::create_directory("joined");
  const Outcome joined = RunCli({"merge", "a", "b", "--out", "joined/ab.csv", "--summary"});
  EXPECT_EQ(joined.status, 1) << joined.err;
  EXPECT_EQ(joined.out.substr(0, joined.out.find('\n') + 1),
            "4 scenarios in joined/ab.csv and joined/summary.csv\n");
  EXPECT_EQ(ReadFile("joined/summary.csv"), ReadFile("whole/summary.csv"));

  const std::string report = ReadFile("whole/low/report.json");
  const struct {
    std::string text;
    std::string error;
  } damaged[] = {
      {"{\"per_year\": 3}", "whole/low/report.json: the report has no per_year list"},
      {"{\"per_year\": [{\"year\": 1, \"mean\": \"many\"}]}",
       "whole/low/report.json: per_year entry 1: \"mean\" is missing or not a number of its "
       "kind"},
      {report.substr(0, report.rfind("\"extant_runs\"")) + "\"extant_runs\": 2.5}]}",
       "whole/low/report.json: per_year entry 100: \"extant_runs\" is missing or not a number "
       "of its kind"},
  };
  const std::string before = ReadFile("whole/summary.csv");
  for (const auto& d : damaged) {
    SCOPED_TRACE(d.error);
    WriteFile("whole/low/report.json", d.text);
    const Outcome o = RunCli({"merge", "whole", "--summary"});
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(o.err, "error: " + d.error + "\n");
    EXPECT_EQ(ReadFile("whole/summary.csv"), before);
  }
}

// The lines of results.csv are made on several threads: the same bytes as on one, and of two
// reports that do not read, the error names the first row's, as one thread would.
TEST_F(SweepRun, ResultsMadeOnThreadsAreThoseOfOneThread) {
  std::string table = "scenario,n-ini,n-sim,map\n";
  for (int i = 1; i <= 7; ++i)
    table += "r" + std::to_string(i) + "," + std::to_string(5 * i) + ",1,map.txt\n";
  WriteFile("seven.csv", table);
  ASSERT_EQ(RunCli({"sweep", "seven.csv", "--out", "s", "--threads", "2"}).status, 0);
  const std::string one = ReadFile("s/results.csv");
  const StudyStatus study = SurveySweep({"s"});
  for (const int threads : {2, 3, 16}) {
    WriteResults(study, "threads.csv", threads);
    EXPECT_EQ(ReadFile("threads.csv"), one) << threads;
  }
  WriteFile("s/r6/report.json", "{");
  WriteFile("s/r3/report.json", "[1, 2");
  for (const int threads : {1, 3}) {
    EXPECT_RUN_ERROR(WriteResults(study, "threads.csv", threads),
                     "s/r3/report.json: [json.exception.parse_error.101] parse error at line 1, "
                     "column 6: syntax error while parsing array - unexpected end of input; "
                     "expected ']'");
  }
}

// A table that gained a row no longer has all its results in the folder: the results.csv of
// the smaller table goes, and comes back once the new row has run.
TEST_F(SweepRun, ResultsOfAnEarlierSmallerTableAreRemoved) {
  ASSERT_EQ(RunCli({"sweep", "seeded.csv", "--out", "grown"}).status, 0);
  ASSERT_TRUE(fs::exists("grown/results.csv"));
  WriteFile("seeded.csv", ReadFile("seeded.csv") + "third,20,2,0.8,0.75,map.txt,5\n");
  const Outcome part = RunCli({"sweep", "seeded.csv", "--out", "grown", "--rows", "1:2"});
  EXPECT_EQ(part.status, 0) << part.err;
  EXPECT_EQ(part.out,
            "2 scenarios: 0 run, 0 failed, 2 finished before; 1 of 3 scenarios of the table are "
            "unfinished, so results.csv is not written (marlune-cli status grown lists them)\n");
  EXPECT_FALSE(fs::exists("grown/results.csv"));
  const Outcome rest = RunCli({"sweep", "seeded.csv", "--out", "grown"});
  EXPECT_EQ(rest.out,
            "3 scenarios: 1 run, 0 failed, 2 finished before; results in grown/results.csv\n");
  EXPECT_EQ(RunCli({"status", "grown"}).out,
            "3 scenarios in grown: 3 done, 0 failed, 0 partial, 0 missing\n");
}

// A sweep stopped before any scenario ended has only the record of its table, and that
// keeps its seed for the next run.
TEST_F(SweepRun, TheRecordOfTheTableKeepsTheSweepSeed) {
  ASSERT_EQ(RunCli({"sweep", "table.csv", "--out", "early", "--seed", "7", "--rows", "1:1"}).status,
            0);
  fs::remove_all("early/base");
  const Outcome again = RunCli({"sweep", "table.csv", "--out", "early", "--rows", "1:1"});
  EXPECT_EQ(again.status, 0) << again.err;
  EXPECT_EQ(again.err.rfind("seed: 7\n", 0), 0u) << again.err;
  EXPECT_EQ(json::parse(ReadFile("early/base/scenario.json"))["seed"], DeriveSeed(7, 1));
  // Written row by row, the record is still the JSON text it always was.
  const std::string record = ReadFile("early/.sweep.json");
  EXPECT_EQ(nlohmann::ordered_json::parse(record).dump(2) + '\n', record);
  EXPECT_EQ(nlohmann::ordered_json::parse(record)["scenarios"].size(), 4u);
}

// A report that is a pipe is refused by merge and analyze at once, never waited on; status
// counts the row as done, as its record says.
TEST_F(SweepRun, MergeNeverWaitsOnAReportThatIsAPipe) {
  ASSERT_EQ(RunCli({"sweep", "table.csv", "--out", "out", "--seed", "7"}).status, 1);
  fs::remove("out/base/report.json");
  ASSERT_EQ(mkfifo("out/base/report.json", 0600), 0);
  const Outcome merge = RunCli({"merge", "out"});
  EXPECT_EQ(merge.status, 1);
  EXPECT_EQ(merge.err, "error: out/base/report.json: Access denied\n");
}

// A batch system stops a job with SIGTERM and will not wait for scenarios to end; a map that
// is a device or a pipe, which once held a sweep for good, fails its scenario at once.
TEST_F(SweepRun, StopsAtSigtermAndNeverWaitsOnAMap) {
  ASSERT_EQ(mkfifo("pipe.txt", 0600), 0);
  WriteFile("devices.csv", "scenario,n-sim,map\nzero,1,/dev/zero\npipe,1,pipe.txt\n");
  const Outcome devices = RunCli({"sweep", "devices.csv", "--out", "devices", "--seed", "1"});
  EXPECT_EQ(devices.status, 1);
  EXPECT_NE(devices.err.find("zero failed: /dev/zero: Access denied"), std::string::npos)
      << devices.err;
  EXPECT_NE(devices.err.find("pipe failed: pipe.txt: Access denied"), std::string::npos)
      << devices.err;

  // Scenarios of many runs each: a sweep that waited for them would take minutes.
  std::string table = "scenario,n-ini,n-sim\n";
  for (int i = 0; i < 4; ++i) table += "s" + std::to_string(i) + ",200,100000\n";
  WriteFile("slow.csv", table);
  const pid_t pid = Spawn({"sweep", "slow.csv", "--out", "slow", "--threads", "2"});
  ASSERT_GT(pid, 0);
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!ScenarioInProgress("slow") && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ASSERT_TRUE(ScenarioInProgress("slow"));
  kill(pid, SIGTERM);
  int status = 0;
  pid_t ended = 0;
  deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while ((ended = waitpid(pid, &status, WNOHANG)) == 0 &&
         std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  if (ended == 0) {
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
    FAIL() << "the sweep went on after SIGTERM";
  }
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 128 + SIGTERM);
  EXPECT_EQ(FinishedScenarios("slow"), 0u);
}

TEST_F(SweepRun, RefusesFoldersAndOptionsWithTheirMessage) {
  WriteFile("other.csv", "scenario,n-ini,map\nbase,21,map.txt\n");
  WriteFile("renamed.csv", "scenario,map\nfirst,map.txt\n");
  unsetenv("SLURM_ARRAY_TASK_ID");
  const std::vector<std::string> started = {"sweep",  "table.csv", "--out",  "out",
                                            "--seed", "7",         "--rows", "1:1"};
  const std::string elsewhere = "; give the sweep another --out folder\n";
  const std::string differs =
      "error: out/base holds the results of another table or other options (its scenario.json "
      "differs)" +
      elsewhere;
  struct Refusal {
    std::string what;
    bool started;         // the first row of table.csv was run into out before
    std::string foreign;  // a file put into out before, if any
    std::vector<std::string> args;
    int status;
    std::string err;
  };
  const Refusal refusals[] = {
      {"same scenario, other parameters",
       true,
       "",
       {"sweep", "other.csv", "--out", "out"},
       1,
       differs},
      {"same table, other seed",
       true,
       "",
       {"sweep", "table.csv", "--out", "out", "--seed", "8"},
       1,
       differs},
      {"same table, other quasi",
       true,
       "",
       {"sweep", "table.csv", "--out", "out", "--quasi", "5"},
       1,
       differs},
      {"scenario of another table",
       true,
       "",
       {"sweep", "renamed.csv", "--out", "out"},
       1,
       "error: out holds \"base\", which is not a scenario of this table" + elsewhere},
      {"foreign file",
       true,
       "notes.txt",
       {"sweep", "table.csv", "--out", "out"},
       1,
       "error: out holds \"notes.txt\", which is not a scenario of this table" + elsewhere},
      {"merge with a foreign file",
       true,
       "notes.txt",
       {"merge", "out"},
       1,
       "error: out/notes.txt is not a scenario folder of a sweep\n"},
      {"merge of no folder", false, "", {"merge", "none"}, 1, "error: none: not a folder\n"},
      {"array task outside an array",
       false,
       "",
       {"sweep", "table.csv", "--out", "out", "--array-task"},
       1,
       "error: --array-task needs SLURM_ARRAY_TASK_ID, SLURM_ARRAY_TASK_MIN and "
       "SLURM_ARRAY_TASK_MAX or SLURM_ARRAY_TASK_COUNT (run it inside an sbatch --array job)\n"},
  };
  for (const Refusal& r : refusals) {
    SCOPED_TRACE(r.what);
    fs::remove_all("out");
    if (r.started) {
      ASSERT_EQ(RunCli(started).status, 0);
    }
    if (!r.foreign.empty()) WriteFile("out/" + r.foreign, "mine\n");
    const Tree before = fs::exists("out") ? TreeOf("out") : Tree{};
    const Outcome o = RunCli(r.args);
    EXPECT_EQ(o.status, r.status);
    EXPECT_EQ(o.err, r.err);
    EXPECT_EQ(o.out, "");
    EXPECT_TRUE((fs::exists("out") ? TreeOf("out") : Tree{}) == before) << "the folder changed";
  }

  for (const char* rows : {"2", "0:1", "3:2", "1:x", ":2", "1:2:3", "-1:2"}) {
    const Outcome o = RunCli({"sweep", "table.csv", "--out", "rows", "--rows", rows});
    EXPECT_EQ(o.status, 2) << rows;
    EXPECT_EQ(o.err, "marlune-cli: --rows: \"" + std::string(rows) +
                         "\" is not a range A:B with 1 <= A <= B\n");
    EXPECT_FALSE(fs::exists("rows")) << rows;
  }
}

// The environment of an array task as the scheduler would set it; nullptr for a variable that
// is not set.
struct ArrayEnv {
  const char* id;
  const char* min;
  const char* max;
  const char* count;
  const char* step;
  int index;  // the task's share when accepted
  int tasks;
  const char* error;  // nullptr when accepted
};

constexpr const char* kNeeds =
    "--array-task needs SLURM_ARRAY_TASK_ID, SLURM_ARRAY_TASK_MIN and SLURM_ARRAY_TASK_MAX or "
    "SLURM_ARRAY_TASK_COUNT (run it inside an sbatch --array job)";

constexpr ArrayEnv kArrayEnvs[] = {
    {"3", "1", "4", nullptr, nullptr, 2, 4, nullptr},
    {"0", "0", "0", nullptr, nullptr, 0, 1, nullptr},
    {"5", "1", "9", nullptr, "2", 2, 5, nullptr},
    {"7", "5", nullptr, "3", nullptr, 2, 3, nullptr},
    {"8", "0", "12", "4", "4", 2, 4, nullptr},  // --array=0-12:4
    {"12", "0", "12", "4", "4", 3, 4, nullptr},
    {nullptr, "1", "4", nullptr, nullptr, 0, 0, kNeeds},
    {"1", nullptr, "4", nullptr, nullptr, 0, 0, kNeeds},
    {"1", "1", nullptr, nullptr, "1", 0, 0, kNeeds},
    {"x", "1", "4", nullptr, nullptr, 0, 0, kNeeds},
    {"1", "1", "4", nullptr, "0", 0, 0, kNeeds},
    {"5", "1", "4", nullptr, nullptr, 0, 0, "SLURM_ARRAY_TASK_ID 5 is outside the array"},
    {"0", "1", "4", nullptr, nullptr, 0, 0, "SLURM_ARRAY_TASK_ID 0 is outside the array"},
    {"4", "1", "9", "3", nullptr, 0, 0, "SLURM_ARRAY_TASK_ID 4 is outside the array"},
    {"0", "1", "5", nullptr, "2", 0, 0, "SLURM_ARRAY_TASK_ID 0 is outside the array"},
    {"2", "1", "5", nullptr, "2", 0, 0, "SLURM_ARRAY_TASK_ID 2 is outside the array"},
};

// getenv for the case at index I.
template <size_t I>
const char* ArrayEnvOf(const char* name) {
  const ArrayEnv& e = kArrayEnvs[I];
  const std::string_view n = name;
  if (n == "SLURM_ARRAY_TASK_ID") return e.id;
  if (n == "SLURM_ARRAY_TASK_MIN") return e.min;
  if (n == "SLURM_ARRAY_TASK_MAX") return e.max;
  if (n == "SLURM_ARRAY_TASK_COUNT") return e.count;
  if (n == "SLURM_ARRAY_TASK_STEP") return e.step;
  return nullptr;
}

template <size_t... I>
constexpr auto ArrayEnvGetters(std::index_sequence<I...>) {
  return std::array<const char* (*)(const char*), sizeof...(I)>{&ArrayEnvOf<I>...};
}

TEST(ArrayTaskShare, ReadsTheShareOfTheTaskFromTheEnvironment) {
  constexpr auto getters = ArrayEnvGetters(std::make_index_sequence<std::size(kArrayEnvs)>());
  for (size_t i = 0; i < getters.size(); ++i) {
    const ArrayEnv& e = kArrayEnvs[i];
    SCOPED_TRACE("case " + std::to_string(i));
    if (e.error) {
      EXPECT_RUN_ERROR(ArrayTaskShare(getters[i]), e.error);
    } else {
      EXPECT_EQ(ArrayTaskShare(getters[i]), std::make_pair(e.index, e.tasks));
    }
  }
}

}  // namespace
}  // namespace marlune
