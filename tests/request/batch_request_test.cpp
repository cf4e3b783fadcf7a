#include "request/batch_request.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <tuple>
#include <vector>

#include <nlohmann/json.hpp>

#include "common/expect_error.hpp"
#include "common/temp_dir.hpp"
#include "model/batch.hpp"
#include "model/error.hpp"

namespace marlune {
namespace {

class BatchRequestTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string map = "20 20\n";
    for (int y = 0; y < 20; ++y) map += "2 2 2 2 2 1 1 2 2 2 2 2 2 2 2 2 2 2 2 2\n";
    WriteFile("map.txt", map);
  }

  static BatchRequest Request(std::vector<std::pair<std::string, std::string>> options = {}) {
    BatchRequest request;
    request.texts.N_INI = "30";
    request.texts.N_SIM = "3";
    request.seed = 9;
    request.options = std::move(options);
    return request;
  }

  TempDir dir;
};

// Counts what it hears, to show when it is attached.
class Ears : public BatchObserver {
 public:
  void RunEnded(const RunCounts&) override { ++runs; }
  int runs = 0;
};

// A batch kept between requests, as the window keeps its own: each request runs as on a fresh
// batch, whatever options the one before gave, and leaves nothing attached.
TEST_F(BatchRequestTest, AKeptBatchRunsEachRequestAsAFreshOne) {
  BatchHooks none;
  const std::string fresh = [&] {
    RunBatch(Request(), none);
    return ReadFile("output.txt");
  }();
  Batch kept;
  Ears ears;
  BatchHooks hooks;
  hooks.observers = {&ears};
  RunBatch(kept, Request({{"years", "30"}, {"start", "3,4"}, {"harvest", "10%"}}), hooks);
  EXPECT_EQ(ears.runs, 3);
  EXPECT_NE(ReadFile("output.txt"), fresh);
  const BatchResult again = RunBatch(kept, Request(), none);
  EXPECT_EQ(ReadFile("output.txt"), fresh);
  EXPECT_EQ(again.summary.years.size(), 100u);
  EXPECT_FALSE(again.origin.events);
  // Nothing of the requests stays attached to the batch, nor in its landscape.
  kept.SEED(1);
  kept.RUN(Request().texts);
  EXPECT_EQ(ears.runs, 3);
  EXPECT_EQ(kept.landscape().other_map_format, nullptr);
}

// The limits are a request's own: a kept batch runs the next request under the defaults. A
// refusal names the options as the front end spells them, and is the model's error, without a
// place: the options are well formed, the batch cannot hold what they ask.
TEST_F(BatchRequestTest, LimitsHoldForTheirRequestAlone) {
  Batch kept;
  BatchHooks hooks;
  hooks.option_prefix = "--";
  try {
    RunBatch(kept, Request({{"max_animals", "29"}, {"max-cells", "400"}}), hooks);
    ADD_FAILURE() << "30 animals were taken";
  } catch (const RunError& e) {
    EXPECT_EQ(e.Describe(),
              "--n-ini: 30 animals are more than the 29 a run holds (--max-animals raises it) "
              "(Out of memory)");
    EXPECT_EQ(e.place(), nullptr);
  }
  EXPECT_FALSE(std::filesystem::exists("output.txt"));
  BatchHooks none;
  EXPECT_RUN_ERROR_DESCRIBED(RunBatch(kept, Request({{"max-cells", "399"}}), none),
                             "map.txt: a map of 20 columns and 20 rows has more than 399 cells "
                             "(max-cells raises it) (Out of memory)");
  RunBatch(kept, Request(), none);
  EXPECT_EQ(kept.CURRENT_SIM(), 3);
  EXPECT_EQ(kept.parameters().LIMITS.animals, kDefaultMaxAnimals);
}

// Faults of the options are thrown before anything is written, their place naming the option
// as it was given, and the problem without it.
TEST_F(BatchRequestTest, FaultsOfOptionsNameTheOptionAsGiven) {
  struct Case {
    std::vector<std::pair<std::string, std::string>> options;
    const char* option;
    const char* problem;
  };
  for (const Case& c : std::initializer_list<Case>{
           {{{"start_grd", "g.txt"}},
            "start_grd",
            "unknown option \"start_grd\"; did you mean \"start_grid\"?"},
           {{{"harvest", "150%"}}, "harvest", "the percentage is 150; it lies in 0..100"},
           {{{"start", "0,1"}},
            "start",
            "\"0,1\" is not a cell COL,ROW (two whole numbers, 1 or more)"},
           {{{"target_width", "0.1"}}, "target_width", "needs max_sim"},
           {{{"max-sim", "10"}}, "max-sim", "needs target-width"},
           {{{"years", "30"}, {"years", "40"}}, "years", "given twice"},
       }) {
    try {
      CheckRequest(Request(c.options));
      ADD_FAILURE() << c.option << " was taken";
    } catch (const RunError& e) {
      ASSERT_NE(e.place(), nullptr);
      EXPECT_EQ(e.place()->option, c.option);
      EXPECT_EQ(std::string(e.what()), c.problem);
      EXPECT_EQ(e.place()->problem, c.problem);
    }
  }
  BatchHooks hooks;
  EXPECT_RUN_ERROR(RunBatch(Request({{"start", "x"}}), hooks),
                   "\"x\" is not a cell COL,ROW (two whole numbers, 1 or more)");
  EXPECT_FALSE(std::filesystem::exists("output.txt"));
}

// Maps in memory and files together, in any order: the batch has them in the order of their
// years, and the report names the files alone.
TEST_F(BatchRequestTest, ChangesOfLandscapeInMemoryAndInFilesGoInTheOrderOfTheirYears) {
  BatchRequest request = Request({{"landscape", "40:map.txt"}});
  HabitatCodes sink{20, 20, std::vector<uint8_t>(400, 1)};
  request.landscape_cells = {{60, "landscape[60]", sink}, {20, "landscape[20]", sink}};
  BatchHooks hooks;
  const BatchResult result = RunBatch(request, hooks);
  ASSERT_EQ(result.origin.landscape.size(), 3u);
  EXPECT_EQ(result.origin.landscape[0].first, 20);
  EXPECT_EQ(result.origin.landscape[0].second.file, "");
  EXPECT_EQ(result.origin.landscape[1].first, 40);
  EXPECT_EQ(result.origin.landscape[1].second.file, "map.txt");
  EXPECT_EQ(result.origin.landscape[2].second.file, "");
}

// A table of step costs is read from the request's folder before anything is written: a fault of
// it leaves no file. One whose deadly code the map lacks changes no draw of the model, and the
// report has it as typed and as read.
TEST_F(BatchRequestTest, StepCostsAreReadBeforeAnyFile) {
  BatchHooks hooks;
  std::filesystem::create_directory("in");
  std::filesystem::copy_file("map.txt", "in/map.txt");
  WriteFile("in/costs.csv", "code,mortality\n9,0.5\n2,2\n");
  BatchRequest bad = Request({{"step-cost", "costs.csv"}});
  bad.folder = "in";
  bad.report = "report.json";
  EXPECT_RUN_ERROR(RunBatch(bad, hooks),
                   "in/costs.csv line 3, column 2 (mortality): \"2\" is not a probability from 0 "
                   "to 1");
  EXPECT_FALSE(std::filesystem::exists("output.txt"));
  EXPECT_FALSE(std::filesystem::exists("report.json"));

  RunBatch(Request(), hooks);
  const std::string plain = ReadFile("output.txt");
  WriteFile("in/costs.csv", "code,mortality\n9,0.5\n");
  BatchRequest harmless = Request({{"step-cost", "costs.csv"}});
  harmless.folder = "in";
  const BatchResult result = RunBatch(harmless, hooks);
  EXPECT_EQ(ReadFile("output.txt"), plain);
  const nlohmann::json report = nlohmann::json::parse(result.ReportText());
  EXPECT_EQ(
      report["events"]["options"]["step-cost"],
      nlohmann::json::parse(R"({"text": "costs.csv", "value": [{"code": 9, "mortality": 0.5}]})"));
  EXPECT_EQ(report["events"]["died_dispersing"], 0);
  EXPECT_FALSE(report["events"]["options"].contains("harvest-sex")) << "given only when given";
}

// The grid of a translocation's source is read from the request's folder before anything is
// written, and a fault of it is one of the option; one that does not fit the map stops the
// batch before its files. From a grid marking the start cell alone, 40 animals asked for in
// year 1 move the 30 of the start population and 10 are short, in each of the 3 runs: the
// events table and the report say so.
TEST_F(BatchRequestTest, TranslocationsFromAGridCountTheAnimalsMovedAndLacking) {
  BatchHooks hooks;
  std::filesystem::create_directory("in");
  std::filesystem::copy_file("map.txt", "in/map.txt");
  WriteFile("in/patch.txt", "3 2\n0 1 0\n1 2 0\n");
  BatchRequest bad = Request({{"translocate", "40@patch.txt->2,2@1-1"}});
  bad.folder = "in";
  bad.report = "report.json";
  try {
    RunBatch(bad, hooks);
    ADD_FAILURE() << "no error";
  } catch (const RunError& e) {
    EXPECT_EQ(std::string(e.what()),
              "in/patch.txt row 2, column 2: the value is 2; a grid of cells holds 0 or 1");
    ASSERT_NE(e.place(), nullptr);
    EXPECT_EQ(e.place()->option, "translocate");
  }
  WriteFile("in/patch.txt", "3 2\n0 1 0\n1 1 0\n");
  EXPECT_RUN_ERROR(RunBatch(bad, hooks),
                   "translocation 1: in/patch.txt: the grid has 3 columns and 2 rows; the map "
                   "has 20 columns and 20 rows");
  EXPECT_FALSE(std::filesystem::exists("output.txt"));
  EXPECT_FALSE(std::filesystem::exists("report.json"));

  std::string grid = "20 20\n";
  for (int row = 1; row <= 20; ++row) {
    for (int column = 1; column <= 20; ++column) {
      grid += column == START_X && row == START_Y ? "1 " : "0 ";
    }
    grid += "\n";
  }
  WriteFile("in/patch.txt", grid);
  BatchRequest good = bad;
  good.report.clear();
  const BatchResult result = RunBatch(good, hooks);
  const nlohmann::json report = nlohmann::json::parse(result.ReportText());
  EXPECT_EQ(std::tuple(report["events"]["translocated"], report["events"]["translocation_short"]),
            std::tuple(90, 30));
  EXPECT_EQ(report["events"]["per_year_columns"].back(), "short");
  EXPECT_EQ(report["events"]["options"]["translocate"]["value"][0]["source"]["grid"],
            "in/patch.txt");
  EXPECT_EQ(result.events_csv.substr(0, result.events_csv.find('\n', 80) + 1),
            "run,year,surv_max,rep_max,catastrophes,harvested,added,translocated,short\n"
            "1,1,0.95,0.8,0,0,0,30,10\n");
}

// A mean walk in the map's units is the nearest whole number of steps of its cells: a map text
// states no cell size, so a step is one unit, and 7.4 units are the batch of 7 steps, draw for
// draw; the report tells the rounding.
TEST_F(BatchRequestTest, AverageDistanceIsWholeStepsOfTheCells) {
  BatchHooks hooks;
  BatchRequest steps = Request();
  steps.texts.AVG_STEPS = "7";
  RunBatch(steps, hooks);
  const std::string seven = ReadFile("output.txt");
  const BatchResult result = RunBatch(Request({{"avg_distance", "7.4"}}), hooks);
  EXPECT_EQ(ReadFile("output.txt"), seven);
  const nlohmann::json report = nlohmann::json::parse(result.ReportText());
  const nlohmann::json& walk = report["dispersal"]["avg_distance"];
  EXPECT_EQ(std::tuple(walk["distance"], walk["steps"], walk["walk"]), std::tuple(7.4, 7, 7.0));
  EXPECT_NEAR(walk["rounding"].get<double>(), -0.4, 1e-12);
  EXPECT_EQ(report["dispersal"]["cell_size"], nullptr);
  EXPECT_FALSE(report.contains("events"));
  EXPECT_FALSE(
      nlohmann::json::parse(RunBatch(Request(), hooks).ReportText()).contains("dispersal"));
}

// Uncertain parameters of no spread run the batch without them, output and report alike but
// for the record of the values; with a spread each run has values of its own, which the report
// and the uncertainty table list alike.
TEST_F(BatchRequestTest, UncertainValuesAreRecordedPerRun) {
  BatchHooks hooks;
  const BatchResult plain = RunBatch(Request(), hooks);
  const std::string output = ReadFile("output.txt");
  BatchRequest fixed = Request({{"uncertain", "surv-prob=normal(0); n_ini=uniform(0)"}});
  fixed.uncertainty = "values.csv";
  const BatchResult same = RunBatch(fixed, hooks);
  EXPECT_EQ(ReadFile("output.txt"), output);
  EXPECT_EQ(ReadFile("values.csv"), "run,surv-prob,n-ini\n1,0.95,30\n2,0.95,30\n3,0.95,30\n");
  nlohmann::json report = nlohmann::json::parse(same.ReportText());
  EXPECT_EQ(report["uncertain"]["options"]["text"],
            nlohmann::json::parse(R"j(["surv-prob=normal(0)", "n_ini=uniform(0)"])j"));
  report.erase("uncertain");
  EXPECT_EQ(report, nlohmann::json::parse(plain.ReportText()));

  BatchRequest spread = Request({{"uncertain", "surv-prob=normal(0.02)"},
                                 {"uncertain", "n-ini=uniform(10)"},
                                 {"uncertain", "sink=beta(0.1)"}});
  spread.uncertainty = "values.csv";
  const nlohmann::json drawn = nlohmann::json::parse(RunBatch(spread, hooks).ReportText());
  EXPECT_NE(ReadFile("output.txt"), output);
  const nlohmann::json& runs = drawn["uncertain"]["per_run"];
  ASSERT_EQ(runs.size(), 3u);
  EXPECT_NE(runs[0], runs[1]);
  EXPECT_EQ(drawn["uncertain"]["per_run_columns"],
            nlohmann::json::parse(R"(["run", "surv-prob", "n-ini", "sink"])"));
  EXPECT_TRUE(runs[0][2].is_number_integer());
  std::string csv = "run,surv-prob,n-ini,sink\n";
  for (const nlohmann::json& run : runs) {
    csv += run[0].dump() + ',' + run[1].dump() + ',' + run[2].dump() + ',' + run[3].dump() + '\n';
  }
  EXPECT_EQ(ReadFile("values.csv"), csv);
  EXPECT_EQ(drawn["parameters"], report["parameters"]) << "the report gives the centres";
  EXPECT_FALSE(drawn.contains("events")) << "uncertain parameters are no event";

  std::filesystem::remove("output.txt");
  BatchRequest alone = Request();
  alone.uncertainty = "values.csv";
  EXPECT_RUN_ERROR(RunBatch(alone, hooks), "names no parameter; give uncertain as well");
  EXPECT_FALSE(std::filesystem::exists("output.txt"));
}

}  // namespace
}  // namespace marlune
