// Where the animals persisted: the patch table, the report's patches and the occupancy maps of a
// batch agree with counts made from its snapshots, by hand on a small map and by the program on
// a larger one; a faulty patch grid or occupancy option is refused before any file is begun.

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "analysis/patches.hpp"
#include "common/expect_error.hpp"
#include "common/temp_dir.hpp"
#include "model/error.hpp"
#include "request/batch_request.hpp"

namespace marlune {
namespace {

namespace fs = std::filesystem;

// The rows of an ASCII grid's cells, without its header of five lines.
std::vector<std::vector<std::string>> Cells(const std::string& grid) {
  std::istringstream in(grid);
  std::string line;
  for (int i = 0; i < 5; ++i) std::getline(in, line);
  std::vector<std::vector<std::string>> rows;
  while (std::getline(in, line)) {
    std::istringstream words(line);
    rows.emplace_back();
    for (std::string word; words >> word;) rows.back().push_back(word);
  }
  return rows;
}

// Two patches on a map of 5 × 5: an L of four cells in the north-west with a bar of two joined
// to it by a corner alone (one patch, of six cells, as the 8 neighbours join them), and a bar of
// two in the south-east. Animals start on both: 3 on column 1, row 1 and 2 on column 5, row 5.
class HandCounted : public ::testing::Test {
 protected:
  void SetUp() override {
    WriteFile("map.txt", "5 5\n2 2 0 0 0\n2 0 0 0 0\n2 0 0 0 0\n0 2 2 0 2\n0 0 0 0 2\n");
    WriteFile("start.txt", "5 5\n3 0 0 0 0\n0 0 0 0 0\n0 0 0 0 0\n0 0 0 0 0\n0 0 0 0 2\n");
  }

  static BatchRequest Request() {
    BatchRequest request;
    request.texts.N_SIM = "3";
    request.texts.AVG_STEPS = "1";
    request.texts.SURV_PROB = "0.7";
    request.seed = 3;
    request.options = {{"years", "3"}, {"start-grid", "start.txt"}};
    request.snapshots = "snaps";
    request.every = 1;
    request.patches = "patches.csv";
    request.occupancy = "occ.asc";
    request.occupancy_years = {2};
    request.report = "report.json";
    return request;
  }

  TempDir dir;
};

// The snapshots of this batch (seed 3), cell counts per run and year, rows north first:
//   run 1, year 1: (1,1)=2 (1,2)=1 (4,5)=1 (5,5)=1   year 2: (1,1)=1 (5,4)=1 (5,5)=1
//          year 3: (1,1)=1 (5,4)=1 (5,5)=1
//   run 2, year 1: (5,5)=2   year 2: (5,4)=1 (5,5)=2   year 3: (4,4)=1 (5,4)=1 (5,5)=1
//   run 3, year 1: (1,1)=2 (5,5)=1   year 2: (1,1)=2 (5,5)=1   year 3: (1,1)=2
// (4,5) and (4,4) are of code 0, in no patch. So patch 1 holds 3, 0, 2 animals in year 1 and
// 1, 0, 2 in years 2 and 3; patch 2 holds 1, 2, 1 in year 1, 2, 3, 1 in year 2 and 2, 2, 0 in
// year 3.
TEST_F(HandCounted, PatchesAndOccupancyAreTheSnapshotsCounted) {
  BatchHooks hooks;
  const BatchResult result = RunBatch(Request(), hooks);

  // The snapshots are the counts above.
  EXPECT_EQ(Cells(ReadFile("snaps/run1_year1.asc")),
            Cells("\n\n\n\n\n2 0 0 0 0\n1 0 0 0 0\n0 0 0 0 0\n0 0 0 0 0\n0 0 0 1 1\n"));
  EXPECT_EQ(Cells(ReadFile("snaps/run2_year3.asc")),
            Cells("\n\n\n\n\n0 0 0 0 0\n0 0 0 0 0\n0 0 0 0 0\n0 0 0 1 1\n0 0 0 0 1\n"));
  EXPECT_EQ(Cells(ReadFile("snaps/run3_year3.asc")),
            Cells("\n\n\n\n\n2 0 0 0 0\n0 0 0 0 0\n0 0 0 0 0\n0 0 0 0 0\n0 0 0 0 0\n"));

  const std::string third = "0.3333333333333333", two_thirds = "0.6666666666666666";
  const std::string all = "1,0.4385029682449546,1,0,0,0,0.5614970317550454";
  const std::string two =
      "0.6666666666666666,0.2076596008020477,0.9385080552796037,1,"
      "0.3333333333333333,0.06149194472039621,0.7923403991979522";
  EXPECT_EQ(ReadFile("patches.csv"),
            std::string(kPatchesCsvHeader) +
                // mean 5/3, sd of 3, 0, 2; two runs occupied
                "1,1,6,1.6666666666666667,1.5275252316519465,2," + two + "\n" + "1,2,6,1,1,2," +
                two + "\n" + "1,3,6,1,1,2," + two + "\n" +
                // mean 4/3, sd of 1, 2, 1; every run occupied
                "2,1,2,1.3333333333333333,0.5773502691896258,3," + all + "\n" + "2,2,2,2,1,3," +
                all + "\n" +
                // mean 4/3, sd of 2, 2, 0; run 3 empty
                "2,3,2,1.3333333333333333,1.1547005383792517,2," + two + "\n");
  EXPECT_EQ(result.patches_csv, ReadFile("patches.csv"));

  // The cells that held animals in the last year: (1,1) in runs 1 and 3, (4,4) in run 2, (5,4)
  // and (5,5) in runs 1 and 2; in year 2, (1,1) in runs 1 and 3, (5,4) in runs 1 and 2, (5,5)
  // in all three.
  const std::string header = "ncols 5\nnrows 5\nxllcorner 0\nyllcorner 0\ncellsize 1\n";
  EXPECT_EQ(ReadFile("occ.asc"), header + two_thirds + " 0 0 0 0\n0 0 0 0 0\n0 0 0 0 0\n0 0 0 " +
                                     third + " " + two_thirds + "\n0 0 0 0 " + two_thirds + "\n");
  EXPECT_EQ(ReadFile("occ_year2.asc"), header + two_thirds +
                                           " 0 0 0 0\n0 0 0 0 0\n0 0 0 0 0\n0 0 0 0 " + two_thirds +
                                           "\n0 0 0 0 1\n");

  const nlohmann::json report = nlohmann::json::parse(ReadFile("report.json"));
  const nlohmann::json& patches = report["patches"];
  EXPECT_EQ(patches["source"], "map");
  EXPECT_EQ(patches["year"], 3);
  EXPECT_EQ(patches["runs"], 3);
  ASSERT_EQ(patches["patches"].size(), 2u);
  EXPECT_EQ(patches["patches"][0]["cells"], 6);
  EXPECT_EQ(patches["patches"][0]["occupancy"]["runs_occupied"], 2);
  EXPECT_EQ(patches["patches"][1]["patch"], 2);
  EXPECT_EQ(patches["patches"][1]["cells"], 2);
  EXPECT_EQ(patches["patches"][1]["extinction"]["runs_empty"], 1);
  EXPECT_EQ(patches["patches"][1]["extinction"]["ci95_lower"], 0.06149194472039621);
  EXPECT_EQ(patches["patches"][1]["extinction"]["ci95_upper"], 0.7923403991979522);

  // Watching changes nothing of the batch, and without the options the report has no patches.
  const std::string output = ReadFile("output.txt");
  BatchRequest plain = Request();
  plain.patches.clear();
  plain.occupancy.clear();
  plain.occupancy_years.clear();
  plain.snapshots.clear();
  RunBatch(plain, hooks);
  EXPECT_EQ(ReadFile("output.txt"), output);
  EXPECT_FALSE(nlohmann::json::parse(ReadFile("report.json")).contains("patches"));
}

// A patch grid replaces the map's patches, with its own numbers: here the south-east bar is
// patch 7 and the cell (4,4), of code 0, patch 3 with it a patch of its own.
TEST_F(HandCounted, APatchGridNamesThePatches) {
  WriteFile("patches.txt", "5 5\n0 0 0 0 0\n0 0 0 0 0\n0 0 0 0 0\n0 0 0 3 7\n0 0 0 0 7\n");
  BatchRequest request = Request();
  request.patch_grid = "patches.txt";
  BatchHooks hooks;
  const BatchResult result = RunBatch(request, hooks);
  EXPECT_EQ(result.patches_csv,
            std::string(kPatchesCsvHeader) +
                "3,1,1,0,0,0,0,0,0.5614970317550454,3,1,0.4385029682449546,1\n"
                "3,2,1,0,0,0,0,0,0.5614970317550454,3,1,0.4385029682449546,1\n"
                "3,3,1,0.3333333333333333,0.5773502691896258,1,0.3333333333333333,"
                "0.06149194472039621,0.7923403991979522,2,0.6666666666666666,0.2076596008020477,"
                "0.9385080552796037\n"
                "7,1,2,1.3333333333333333,0.5773502691896258,3,1,0.4385029682449546,1,0,0,0,"
                "0.5614970317550454\n"
                "7,2,2,2,1,3,1,0.4385029682449546,1,0,0,0,0.5614970317550454\n"
                "7,3,2,1.3333333333333333,1.1547005383792517,2,0.6666666666666666,"
                "0.2076596008020477,0.9385080552796037,1,0.3333333333333333,0.06149194472039621,"
                "0.7923403991979522\n");
  const nlohmann::json report = nlohmann::json::parse(ReadFile("report.json"));
  EXPECT_EQ(report["patches"]["source"], "grid");
}

// Each fault is the option's, and stops the batch before any file is begun.
TEST_F(HandCounted, FaultsAreRefusedBeforeAnyFile) {
  WriteFile("small.txt", "4 5\n0 0 0 0\n0 0 0 0\n0 0 0 0\n0 0 0 0\n1 1 1 1\n");
  WriteFile("zero.txt", "5 5\n0 0 0 0 0\n0 0 0 0 0\n0 0 0 0 0\n0 0 0 0 0\n0 0 0 0 0\n");
  WriteFile("bad.txt", "5 5\n0 0 0 0 0\n0 0 x 0 0\n0 0 0 0 0\n0 0 0 0 0\n0 0 0 0 0\n");
  struct Case {
    std::function<void(BatchRequest&)> change;
    const char* option;
    const char* problem;
  };
  for (const Case& c : std::initializer_list<Case>{
           {[](BatchRequest& r) { r.patch_grid = "small.txt"; }, "patch-grid",
            "small.txt: the grid has 4 columns and 5 rows; the map has 5 columns and 5 rows"},
           {[](BatchRequest& r) { r.patch_grid = "zero.txt"; }, "patch-grid",
            "zero.txt: every cell is 0; the grid has no patch"},
           {[](BatchRequest& r) { r.patch_grid = "bad.txt"; }, "patch-grid",
            "bad.txt line 3, column 3 of row 2: \"x\" is not a number (Invalid input)"},
           {[](BatchRequest& r) { r.patch_grid = "none.txt"; }, "patch-grid",
            "none.txt: File not found"},
           {[](BatchRequest& r) {
              r.patch_grid = "zero.txt";
              r.patches.clear();
            },
            "patch-grid", "needs patches"},
           {[](BatchRequest& r) {
              r.occupancy_years = {2, 4};
            },
            "occupancy-years", "the year 4 is not one of the years 1..3 of the batch"},
           {[](BatchRequest& r) {
              r.occupancy.clear();
              r.occupancy_years = {2};
            },
            "occupancy-years", "needs occupancy"},
           {[](BatchRequest& r) { r.occupancy = "occ.tif"; }, "occupancy",
            "\"occ.tif\" does not end in .asc; the occupancy map is an ESRI ASCII grid"},
           {[](BatchRequest& r) { r.patches = "map.txt"; }, "patches",
            "\"map.txt\" is the map \"map.txt\", which the batch reads; write to another file"},
       }) {
    BatchRequest request = Request();
    c.change(request);
    BatchHooks hooks;
    try {
      RunBatch(request, hooks);
      ADD_FAILURE() << c.problem << ": taken";
    } catch (const RunError& e) {
      ASSERT_NE(e.place(), nullptr) << e.what();
      EXPECT_EQ(e.place()->option, c.option);
      EXPECT_EQ(std::string(e.what()), c.problem);
    }
    for (const char* file : {"output.txt", "patches.csv", "occ.asc", "report.json", "snaps"}) {
      EXPECT_FALSE(fs::exists(file)) << file << " after " << c.option;
    }
  }
}

// On a larger map and batch, every figure of the patch table and of the occupancy maps is the
// count of the snapshots of the same batch.
TEST(Patches, AgreeWithTheSnapshotsOfTheBatch) {
  TempDir dir;
  // Bands of habitat broken by gaps, with sink cells: several patches of several shapes.
  std::string map = "24 18\n";
  HabitatCodes codes{24, 18, {}};
  for (int y = 1; y <= 18; ++y) {
    for (int x = 1; x <= 24; ++x) {
      const int code = (x % 7 == 0 || (y % 6 == 0 && x % 3 != 0)) ? 0 : (x + y) % 5 == 0 ? 1 : 2;
      codes.codes.push_back(static_cast<uint8_t>(code));
      map += std::to_string(code) + (x < 24 ? " " : "\n");
    }
  }
  WriteFile("map.txt", map);
  BatchRequest request;
  request.texts.N_INI = "40";
  request.texts.N_SIM = "5";
  request.seed = 21;
  request.options = {{"years", "30"}, {"start", "10,9"}};
  request.snapshots = "snaps";
  request.every = 10;
  request.patches = "patches.csv";
  request.occupancy = "occ.asc";
  request.occupancy_years = {10, 20};
  BatchHooks hooks;
  const BatchResult result = RunBatch(request, hooks);
  ASSERT_TRUE(result.summary.patches);
  const PatchFigures& figures = *result.summary.patches;
  const PatchLabels labels = LabelPatches(codes);
  ASSERT_GE(labels.numbers.size(), 4u);
  EXPECT_EQ(figures.labels.numbers, labels.numbers);
  EXPECT_EQ(figures.labels.cells, labels.cells);
  EXPECT_EQ(figures.runs, 5);

  int64_t animals = 0;
  for (const int year : {10, 20, 30}) {
    std::vector<std::vector<int64_t>> per_run(labels.numbers.size());  // per patch, per run
    std::vector<int32_t> cell_runs(labels.cells_patch.size(), 0);
    for (int run = 1; run <= 5; ++run) {
      const auto grid = Cells(
          ReadFile("snaps/run" + std::to_string(run) + "_year" + std::to_string(year) + ".asc"));
      std::vector<int64_t> in_patch(labels.numbers.size(), 0);
      for (size_t y = 0; y < grid.size(); ++y) {
        for (size_t x = 0; x < grid[y].size(); ++x) {
          const int count = std::stoi(grid[y][x]);
          const size_t cell = y * 24 + x;
          animals += count;
          if (count > 0) ++cell_runs[cell];
          if (labels.cells_patch[cell] > 0) {
            in_patch[static_cast<size_t>(labels.cells_patch[cell] - 1)] += count;
          }
        }
      }
      for (size_t p = 0; p < in_patch.size(); ++p) per_run[p].push_back(in_patch[p]);
    }
    for (size_t p = 0; p < per_run.size(); ++p) {
      const PatchYear& row = figures.patches[p][static_cast<size_t>(year - 1)];
      int64_t sum = 0;
      int32_t occupied = 0;
      for (const int64_t n : per_run[p]) {
        sum += n;
        if (n > 0) ++occupied;
      }
      const double mean = static_cast<double>(sum) / 5;
      double squares = 0;
      for (const int64_t n : per_run[p]) squares += (n - mean) * (n - mean);
      EXPECT_EQ(row.mean, mean) << "patch " << p + 1 << ", year " << year;
      EXPECT_NEAR(row.sd, std::sqrt(squares / 4), 1e-9) << "patch " << p + 1 << ", year " << year;
      EXPECT_EQ(row.occupied.k, occupied) << "patch " << p + 1 << ", year " << year;
      EXPECT_EQ(row.empty.k, 5 - occupied) << "patch " << p + 1 << ", year " << year;
    }
    const std::string file = year == 30 ? "occ.asc" : "occ_year" + std::to_string(year) + ".asc";
    const auto shares = Cells(ReadFile(file));
    for (size_t cell = 0; cell < cell_runs.size(); ++cell) {
      EXPECT_EQ(std::stod(shares[cell / 24][cell % 24]), cell_runs[cell] / 5.0)
          << file << " cell " << cell;
    }
  }
  EXPECT_GT(animals, 0);
}

}  // namespace
}  // namespace marlune
