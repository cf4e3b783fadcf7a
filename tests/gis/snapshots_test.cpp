// Snapshots of a batch whose landscape changes over the years: each snapshot year has the
// habitat in force in that year beside the animals of every run, the animals' grids agree with
// the output file after a change to a map without habitat, and a batch without changes writes
// the files it always wrote.

#include "gis/snapshots.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "analysis/batch_summary.hpp"
#include "common/temp_dir.hpp"
#include "model/batch.hpp"
#include "model/output_file.hpp"

namespace marlune {
namespace {

namespace fs = std::filesystem;

constexpr int kSide = 15;

HabitatCodes Map(const std::function<int(int, int)>& code) {
  HabitatCodes map;
  map.columns = kSide;
  map.rows = kSide;
  for (int y = 1; y <= kSide; ++y) {
    for (int x = 1; x <= kSide; ++x) map.codes.push_back(static_cast<uint8_t>(code(x, y)));
  }
  return map;
}

std::string MapText(const HabitatCodes& map) {
  std::string text;
  for (int y = 0; y < map.rows; ++y) {
    for (int x = 0; x < map.columns; ++x) {
      text += std::to_string(map.codes[static_cast<size_t>(y * map.columns + x)]);
      text += x + 1 < map.columns ? " " : "\n";
    }
  }
  return text;
}

const std::string kHeader = "ncols 15\nnrows 15\nxllcorner 0\nyllcorner 0\ncellsize 1\n";

// The sum of the cells of a snapshot of counts.
long CellSum(const std::string& grid) {
  std::istringstream in(grid.substr(kHeader.size()));
  long sum = 0;
  for (long value = 0; in >> value;) sum += value;
  return sum;
}

std::set<std::string> FilesIn(const std::string& folder) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) {
    names.insert(entry.path().filename().string());
  }
  return names;
}

struct Outcome {
  std::string output;  // the bytes of output.txt
  std::vector<YearCounts> runs;
};

// Two runs of 100 years from seed 11 on `first`, with the landscape changes of `schedule`,
// snapshots every 25 years into `folder` when it is named.
Outcome RunBatch(const HabitatCodes& first, const std::vector<ScheduledMap>& schedule,
                 const std::string& folder) {
  WriteFile("map.txt", "15 15\n" + MapText(first));
  Batch model;
  BatchRecorder recording;
  OutputFileWriter output("output.txt");
  std::ostringstream warnings;
  const std::optional<Georeference> none;  // a map text has no georeference
  SnapshotWriter snapshots(folder, 25, none, warnings);
  model.Attach(recording);
  if (!folder.empty()) {
    fs::create_directory(folder);
    model.Attach(snapshots);
  }
  model.Attach(output);
  model.parameters().LANDSCAPE = schedule;
  ParameterTexts texts;
  texts.N_INI = "60";
  texts.N_SIM = "2";
  model.SEED(11);
  model.RUN(texts);
  EXPECT_EQ(warnings.str(), "");
  return {ReadFile("output.txt"), recording.runs()};
}

TEST(Snapshots, EachSnapshotYearShowsTheHabitatInForce) {
  TempDir dir;
  const HabitatCodes first = Map([](int x, int y) { return (x + y) % 5 == 0 ? 1 : 2; });
  const HabitatCodes second = Map([](int x, int) { return x <= 12 ? 2 : 0; });
  const HabitatCodes bare = Map([](int, int) { return 0; });
  // The second map from year 40, none from year 70: the animals then stay where they stand.
  const std::vector<ScheduledMap> schedule = {{40, "second.txt", second}, {70, "bare.txt", bare}};

  const Outcome plain = RunBatch(first, schedule, "");
  const Outcome shot = RunBatch(first, schedule, "snaps");
  EXPECT_TRUE(shot.output == plain.output) << "the snapshots changed output.txt";

  std::set<std::string> expected = {"habitat.asc"};
  for (const int year : {25, 50, 75, 100}) {
    expected.insert("habitat_year" + std::to_string(year) + ".asc");
    for (const int run : {1, 2}) {
      expected.insert("run" + std::to_string(run) + "_year" + std::to_string(year) + ".asc");
    }
  }
  EXPECT_EQ(FilesIn("snaps"), expected);

  EXPECT_EQ(ReadFile("snaps/habitat.asc"), kHeader + MapText(first));
  EXPECT_EQ(ReadFile("snaps/habitat_year25.asc"), kHeader + MapText(first));
  EXPECT_EQ(ReadFile("snaps/habitat_year50.asc"), kHeader + MapText(second));
  EXPECT_EQ(ReadFile("snaps/habitat_year75.asc"), kHeader + MapText(bare));
  EXPECT_EQ(ReadFile("snaps/habitat_year100.asc"), kHeader + MapText(bare));

  // The animals of every run, the second starting on the first map again, as output.txt counts
  // them; some outlive the change to the bare map, so the grids after it are not all empty.
  ASSERT_EQ(shot.runs.size(), 2u);
  long after_bare = 0;
  for (const int run : {1, 2}) {
    for (const int year : {25, 50, 75, 100}) {
      const std::string name = "run" + std::to_string(run) + "_year" + std::to_string(year);
      const std::string grid = ReadFile("snaps/" + name + ".asc");
      EXPECT_EQ(grid.substr(0, kHeader.size()), kHeader) << name;
      EXPECT_EQ(CellSum(grid),
                shot.runs[static_cast<size_t>(run - 1)][static_cast<size_t>(year - 1)])
          << name;
      if (year == 75) after_bare += CellSum(grid);
    }
  }
  EXPECT_GT(after_bare, 0);
}

TEST(Snapshots, AChangeInTheFirstYearIsTheHabitatOfYearOne) {
  TempDir dir;
  const HabitatCodes first = Map([](int, int) { return 2; });
  const HabitatCodes other = Map([](int x, int) { return x % 2 == 0 ? 1 : 2; });
  RunBatch(first, {{1, "other.txt", other}}, "snaps");
  EXPECT_EQ(ReadFile("snaps/habitat.asc"), kHeader + MapText(other));
  EXPECT_EQ(ReadFile("snaps/habitat_year100.asc"), kHeader + MapText(other));

  // Without changes the folder holds what it always held: one habitat grid.
  RunBatch(first, {}, "fixed");
  EXPECT_EQ(FilesIn("fixed").count("habitat_year25.asc"), 0u);
  EXPECT_EQ(FilesIn("fixed").size(), 1u + 2u * 4u);
  EXPECT_EQ(ReadFile("fixed/habitat.asc"), kHeader + MapText(first));
}

}  // namespace
}  // namespace marlune
