#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "common/expect_error.hpp"
#include "common/temp_dir.hpp"
#include "common/world.hpp"
#include "model/batch.hpp"
#include "model/output_file.hpp"
#include "ui/display_adapter.hpp"

namespace marlune {
namespace {

// Records every display operation as a line of text, and lets a test act at a chosen
// message-processing point.
class RecordingDisplay : public Display {
 public:
  void ClearSeries(Series s) override {
    Log("clear " + Name(s));
    points[static_cast<int>(s)].clear();
  }
  void AppendPoint(Series s, double x, double y) override {
    std::ostringstream line;
    line << "point " << Name(s) << ' ' << x << ' ' << y;
    Log(line.str());
    points[static_cast<int>(s)].push_back({x, y});
  }
  double UpperBound() const override { return upper_bound; }
  void SetUpperBound(double value) override {
    upper_bound = value;
    Log("bound " + std::to_string(static_cast<long long>(value)));
  }
  void SetMemoText(const std::string& text) override {
    memo.push_back(text);
    Log("memo " + text);
  }
  void ProcessMessages() override {
    Log("process");
    ++processed;
    if (on_process) on_process(processed);
  }

  static std::string Name(Series s) { return "S" + std::to_string(static_cast<int>(s)); }
  void Log(const std::string& line) { log.push_back(line); }

  std::vector<std::string> log;
  std::vector<std::pair<double, double>> points[8];  // what each series holds now
  std::vector<std::string> memo;
  double upper_bound = 0;
  int processed = 0;
  std::function<void(int)> on_process;
};

class BatchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string map = "20 20\n";
    for (int y = 0; y < 20; ++y) map += "2 2 2 2 2 2 2 2 2 2 2 2 2 2 2 2 2 2 2 2\n";
    WriteFile("map.txt", map);
    texts.N_INI = "30";
    model.Attach(adapter);
    model.random().RANDSEED = 77;
  }
  std::vector<std::string> Lines() {
    std::vector<std::string> lines;
    std::string text = ReadFile("output.txt");
    size_t start = 0;
    for (size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2) {
      lines.push_back(text.substr(start, end - start));
    }
    EXPECT_EQ(start, text.size()) << "every line ends with CR LF";
    return lines;
  }
  // Lines of the log from `from` on that begin with prefix.
  int Count(const std::string& prefix, size_t from = 0) {
    int n = 0;
    for (size_t i = from; i < recorder.log.size(); ++i) n += recorder.log[i].rfind(prefix, 0) == 0;
    return n;
  }

  TempDir dir;
  Batch model;
  ParameterTexts texts;
  RecordingDisplay recorder;
  OutputFileWriter output{"output.txt"};
  DisplayAdapter adapter{recorder, &output};
};

TEST_F(BatchTest, DisplaySequenceOfTwoRuns) {
  texts.N_SIM = "2";
  model.RUN(texts);
  const auto& log = recorder.log;

  // The rate curves: six clears, then 100 points per series in order.
  for (int s = 2; s < 8; ++s) EXPECT_EQ(log[s - 2], "clear S" + std::to_string(s));
  EXPECT_EQ(recorder.points[2][0],
            std::make_pair(1.0, DENSITY_RATE({0.8, 0.0001, 3}, 1, false, 0.75)));
  EXPECT_EQ(recorder.points[7][99],
            std::make_pair(100.0, DENSITY_RATE({1, 0.01, 2}, 100, true, 0.75)));
  for (int s = 2; s < 8; ++s) EXPECT_EQ(recorder.points[s].size(), 100u);
  size_t i = 6 + 600;

  for (int run = 1; run <= 2; ++run) {
    EXPECT_EQ(log[i++], "clear S0") << "run " << run << " starts on an empty series";
    std::vector<std::string> year_points;
    while (year_points.size() < 100) {
      const std::string& line = log[i++];
      if (line.rfind("bound ", 0) == 0) {
        EXPECT_EQ(log[i++], "process");  // a new record is shown at once
        continue;
      }
      const std::string year = std::to_string(year_points.size() + 1);
      ASSERT_EQ(line.rfind("point S0 " + year + " ", 0), 0u) << line;
      year_points.push_back(line);
    }
    EXPECT_EQ(log[i++], "clear S0");
    EXPECT_EQ(log[i++], "clear S1");
    for (const std::string& point : year_points) EXPECT_EQ(log[i++], point) << "run " << run;
    EXPECT_EQ(log[i++], "process");
    if (run == 2) {
      for (int y = 1; y <= 100; ++y)
        ASSERT_EQ(log[i++].rfind("point S1 " + std::to_string(y), 0), 0u);
    }
    EXPECT_EQ(log[i++], "memo 0.00");
    EXPECT_EQ(log[i++], "process");
  }
  EXPECT_EQ(i, log.size());
}

TEST_F(BatchTest, UpperBoundRecordsTheLargestCountSinceTheDisplayWasMade) {
  texts.N_SIM = "2";
  model.RUN(texts);
  // Every bound set is a new record, and the last one is the largest count of the batch.
  double previous = 0;
  for (const std::string& line : recorder.log) {
    if (line.rfind("bound ", 0) != 0) continue;
    const double value = std::stod(line.substr(6));
    EXPECT_GT(value, previous);
    previous = value;
  }
  EXPECT_EQ(recorder.upper_bound, previous);
  EXPECT_GE(previous, model.MAX_POP_SIZE());

  // A second batch that never beats the record processes messages only between runs.
  const size_t start = recorder.log.size();
  recorder.upper_bound = 1e9;
  model.random().RANDSEED = 78;
  model.RUN(texts);
  EXPECT_EQ(Count("bound", start), 0);
  EXPECT_EQ(Count("process", start), 4);
}

TEST_F(BatchTest, OutputFileRowsAndMeans) {
  texts.N_SIM = "3";
  model.RUN(texts);
  const std::vector<std::string> lines = Lines();
  ASSERT_EQ(lines.size(), 400u);
  for (int run = 1; run <= 3; ++run) {
    for (int y = 1; y <= 100; ++y) {
      const std::string& line = lines[(run - 1) * 100 + y - 1];
      EXPECT_EQ(line.rfind(std::to_string(run) + " " + std::to_string(y) + " ", 0), 0u) << line;
    }
  }
  for (int y = 1; y <= 100; ++y) {
    long sum = 0;
    for (int run = 0; run < 3; ++run) {
      sum += std::stol(lines[run * 100 + y - 1].substr(lines[run * 100 + y - 1].rfind(' ') + 1));
    }
    EXPECT_EQ(sum, model.SUM_POP_SIZE()[y]);
    EXPECT_EQ(lines[300 + y - 1], "avg " + std::to_string(y) + " " + FormatMean(Extended(sum) / 3));
  }
  EXPECT_EQ(model.CURRENT_SIM(), 3);
}

TEST_F(BatchTest, OneRunMeansEqualTheCountsAndTheAverageStaysEmpty) {
  model.RUN(texts);
  const std::vector<std::string> lines = Lines();
  ASSERT_EQ(lines.size(), 200u);
  for (int y = 1; y <= 100; ++y) {
    EXPECT_EQ(lines[100 + y - 1],
              "avg " + std::to_string(y) + " " + FormatMean(model.POP_SIZE()[y]));
  }
  EXPECT_TRUE(recorder.points[1].empty());
  EXPECT_EQ(recorder.memo, std::vector<std::string>{"0.00"});
}

TEST_F(BatchTest, NoRunsLeaveAnEmptyFile) {
  for (const char* runs : {"0", "-3", "abc"}) {
    WriteFile("output.txt", "old contents");
    recorder.log.clear();
    model.RUN((texts.N_SIM = runs, texts));
    EXPECT_EQ(ReadFile("output.txt"), "") << runs;
    EXPECT_EQ(Count("process"), 0) << runs;
    EXPECT_EQ(Count("memo"), 0) << runs;
    EXPECT_EQ(Count("clear S0"), 0) << runs;
  }
}

TEST_F(BatchTest, ExtinctRunsAndTheGuardOfTheAverage) {
  // Nobody survives the first year: every run dies out in year 1.
  texts.SURV_PROB = "0";
  texts.N_SIM = "3";
  model.RUN(texts);
  EXPECT_EQ(recorder.memo, (std::vector<std::string>{"1.00", "1.00", "1.00"}));
  EXPECT_EQ(model.N_EXTINT(), 3);
  // After run 2 the test still holds (2 extinct of 3 planned), but no year has a run alive:
  // no average point is drawn. After run 3 every run is extinct: the series stays empty.
  EXPECT_EQ(Count("point S1"), 0);
  const std::vector<std::string> lines = Lines();
  ASSERT_EQ(lines.size(), 400u);
  EXPECT_EQ(lines[399], "avg 100  0.0000000000000000E+0000");
}

TEST_F(BatchTest, AverageDividesByTheRunsStillAlive) {
  texts.N_SIM = "2";
  // The first run survives; the display makes the second die out in its first year.
  recorder.on_process = [&](int) {
    if (model.CURRENT_SIM() == 1 && !recorder.memo.empty()) model.parameters().SURV_PROB = 0;
  };
  model.RUN(texts);
  EXPECT_EQ(recorder.memo, (std::vector<std::string>{"0.00", "0.50"}));
  ASSERT_EQ(recorder.points[1].size(), 100u);
  const std::vector<std::string> lines = Lines();
  for (int y = 1; y <= 100; ++y) {
    const int first = std::stoi(lines[y - 1].substr(lines[y - 1].rfind(' ') + 1));
    EXPECT_EQ(recorder.points[1][y - 1].second, first);  // divided by the one run alive
    EXPECT_EQ(lines[200 + y - 1],
              "avg " + std::to_string(y) + " " + FormatMean(Extended(first) / 2));  // by both runs
  }
}

TEST_F(BatchTest, AverageIsTheExtendedQuotientOfTheSums) {
  texts.N_SIM = "3";
  model.RUN(texts);
  ASSERT_EQ(recorder.points[1].size(), 100u);
  for (int y = 1; y <= 100; ++y) {
    EXPECT_EQ(recorder.points[1][y - 1].second,
              static_cast<double>(Extended(model.SUM_POP_SIZE()[y]) / model.N_SIM_NO_EXT()[y]));
  }
}

// A fresh model repeats a batch; the same model would not, as the grids carry over.
TEST_F(BatchTest, SameSeedSameFile) {
  texts.N_SIM = "2";
  model.random().RANDSEED = 5;
  model.RUN(texts);
  const std::string first = ReadFile("output.txt");
  Batch other;
  RecordingDisplay other_display;
  OutputFileWriter other_output("output.txt");
  DisplayAdapter other_adapter(other_display, &other_output);
  other.Attach(other_adapter);
  other.random().RANDSEED = 5;
  other.RUN(texts);
  EXPECT_EQ(ReadFile("output.txt"), first);
}

// A map handed over as codes runs the batch the map file of the same codes runs.
TEST_F(BatchTest, MapHandedOverEqualsItsFile) {
  texts.N_SIM = "2";
  model.random().RANDSEED = 5;
  model.RUN(texts);
  const std::string from_file = ReadFile("output.txt");
  Batch other;
  OutputFileWriter other_output("output.txt");
  other.Attach(other_output);
  other.random().RANDSEED = 5;
  texts.MAPNAME.clear();
  other.RUN(texts, HabitatCodes{20, 20, std::vector<uint8_t>(400, 2)});
  EXPECT_EQ(ReadFile("output.txt"), from_file);
}

TEST_F(BatchTest, ErrorsKeepTheRowsOfFinishedRuns) {
  texts.N_SIM = "3";
  // After run 1 the file is closed; an impossible step mean makes run 2 fail at its start.
  recorder.on_process = [&](int) {
    if (model.CURRENT_SIM() == 1 && !recorder.memo.empty()) model.parameters().AVG_STEPS = -710;
  };
  EXPECT_RUN_ERROR(model.RUN(texts), "Floating point overflow");
  EXPECT_EQ(Lines().size(), 100u);
  EXPECT_EQ(recorder.memo.size(), 1u);
}

TEST_F(BatchTest, DeletedOutputFileFailsTheNextRunAfterItsDisplays) {
  texts.N_SIM = "2";
  recorder.on_process = [&](int) {
    if (model.CURRENT_SIM() == 1 && !recorder.memo.empty()) std::filesystem::remove("output.txt");
  };
  EXPECT_RUN_ERROR(model.RUN(texts), "File not found");
  EXPECT_EQ(recorder.memo.size(), 2u);  // run 2's memo was shown before the rows failed
}

TEST_F(BatchTest, OutputFileThatCannotBeCreated) {
  Batch elsewhere;
  OutputFileWriter nowhere("nofolder/output.txt");
  DisplayAdapter shown(recorder, &nowhere);
  elsewhere.Attach(shown);
  EXPECT_RUN_ERROR(elsewhere.RUN(texts), "Invalid filename");
  EXPECT_EQ(Count("clear S0"), 0);             // no run was made
  EXPECT_EQ(recorder.points[2].size(), 100u);  // the rate curves were drawn
}

TEST_F(BatchTest, SumOverRunsBeyondTheIntegerRange) {
  ReadParameters(texts, model.parameters());
  model.landscape().READMAP("map.txt");
  BatchEditor::SUM_POP_SIZE(model)[1] = INT_MAX - 10;
  model.cycle().STARTPOPULATION(model.parameters(), model.population(), model.random());
  EXPECT_RUN_ERROR(model.POP_DYNAMICS(), "Arithmetic overflow");
}

// Another start cell moves the animals and nothing else: the same draws in the same order.
TEST_F(BatchTest, StartCellPlacesTheAnimalsWithTheSameDraws) {
  ReadParameters(texts, model.parameters());
  Batch moved;
  ReadParameters(texts, moved.parameters());
  moved.parameters().START_COLUMN = 5;
  moved.parameters().START_ROW = 7;
  moved.random().RANDSEED = model.random().RANDSEED;
  model.cycle().STARTPOPULATION(model.parameters(), model.population(), model.random());
  moved.cycle().STARTPOPULATION(moved.parameters(), moved.population(), moved.random());
  EXPECT_EQ(moved.random().RANDSEED, model.random().RANDSEED);
  const std::vector<AGENT>& at_default = model.population().POPULATION;
  const std::vector<AGENT>& at_start = moved.population().POPULATION;
  ASSERT_EQ(at_start.size(), 30u);
  ASSERT_EQ(at_default.size(), 30u);
  for (size_t i = 0; i < at_start.size(); ++i) {
    EXPECT_EQ(std::tuple(at_default[i].COOR_X, at_default[i].COOR_Y), std::tuple(11, 14));
    EXPECT_EQ(std::tuple(at_start[i].COOR_X, at_start[i].COOR_Y), std::tuple(5, 7));
    EXPECT_EQ(std::tuple(at_start[i].AGE, at_start[i].SEX, at_start[i].N_STEPS),
              std::tuple(at_default[i].AGE, at_default[i].SEX, at_default[i].N_STEPS));
  }
}

// A run lasts the horizon: its rows, its mean rows and the years the observers hear.
TEST_F(BatchTest, HorizonSetsTheYearsOfEveryRun) {
  texts.N_SIM = "2";
  model.parameters().YEARS = 7;
  model.RUN(texts);
  const std::vector<std::string> lines = Lines();
  ASSERT_EQ(lines.size(), 2u * 7 + 7);
  EXPECT_EQ(lines[6].rfind("1 7 ", 0), 0u);
  EXPECT_EQ(lines[7].rfind("2 1 ", 0), 0u);
  EXPECT_EQ(lines[20].rfind("avg 7 ", 0), 0u);
  EXPECT_EQ(model.SUM_POP_SIZE().size(), 8u);
  EXPECT_EQ(recorder.points[0].size(), 7u);  // the chart of the last run
}

TEST_F(BatchTest, HorizonOutsideItsRangeStopsBeforeAnythingIsWritten) {
  for (const auto& [years, message] :
       {std::pair{0, "the number of years is 0; a run lasts 1 to 10000 years"},
        std::pair{10001, "the number of years is 10001; a run lasts 1 to 10000 years"},
        std::pair{-5, "the number of years is -5; a run lasts 1 to 10000 years"}}) {
    model.parameters().YEARS = years;
    EXPECT_RUN_ERROR(model.RUN(texts), message);
    EXPECT_FALSE(std::filesystem::exists("output.txt"));
  }
}

// A start cell off the map fails at the first animal's cell; the description names the cell.
TEST_F(BatchTest, StartCellOffTheMapIsDescribedWithTheCell) {
  const std::string small_map = "map.txt: the map has 20 columns and 20 rows; ";
  const struct {
    int32_t column, row;
    std::string description;
  } cases[] = {
      {21, 5,
       small_map + "the start cell (column 21, row 5) needs at least 21 columns and 5 rows "
                   "(Range check error)"},
      {3, 40,
       small_map + "the start cell (column 3, row 40) needs at least 3 columns and 40 rows "
                   "(Range check error)"},
      {70000, 1,
       small_map + "the start cell (column 70000, row 1) needs at least 70000 columns and 1 "
                   "rows (Range check error)"},
      {0, 5,
       "map.txt: the start cell (column 0, row 5) is not on the map of 20 columns and 20 rows; "
       "both count from 1 (Range check error)"},
  };
  for (const auto& c : cases) {
    model.parameters().START_COLUMN = c.column;
    model.parameters().START_ROW = c.row;
    EXPECT_RUN_ERROR_DESCRIBED(model.RUN(texts), c.description);
  }
}

// A map of the fixture's size with every cell holding one code.
HabitatCodes Uniform(uint8_t code, int32_t columns = 20, int32_t rows = 20) {
  return {columns, rows,
          std::vector<uint8_t>(static_cast<size_t>(columns) * static_cast<size_t>(rows), code)};
}

// Each animal of a start grid is made by the start population's draws, cell by cell in the
// file's order; N_INI animals on the start cell are the default start, draw for draw.
TEST_F(BatchTest, StartGridMakesTheAnimalsCellByCell) {
  texts.N_SIM = "2";
  model.RUN(texts);
  const std::string by_start_cell = ReadFile("output.txt");

  CountGrid grid{20, 20, std::vector<int32_t>(400, 0)};
  grid.counts[13 * 20 + 10] = 30;  // row 14, column 11
  Batch gridded;
  OutputFileWriter other("other.txt");
  gridded.Attach(other);
  gridded.random().RANDSEED = 77;
  gridded.parameters().START_GRID = std::make_shared<const StartGrid>(StartGrid{"g", grid});
  texts.N_INI = "5";  // replaced by the grid
  gridded.RUN(texts);
  EXPECT_EQ(ReadFile("other.txt"), by_start_cell);

  // Row 1 before row 2, column 2 before column 5; the draws follow the order of the animals.
  World world;
  world.READ_PARAMETERS(texts);
  world.SetMap(Uniform(2));
  world.RANDSEED = 3;
  CountGrid scattered{20, 20, std::vector<int32_t>(400, 0)};
  scattered.counts[1 * 20 + 4] = 1;  // row 2, column 5
  scattered.counts[0 * 20 + 1] = 2;  // row 1, column 2
  scattered.counts[1 * 20 + 0] = 1;  // row 2, column 1
  world.START_GRID = std::make_shared<const StartGrid>(StartGrid{"g", scattered});
  world.STARTPOPULATION();
  std::vector<std::pair<int, int>> cells;
  for (const AGENT& a : world.POPULATION) cells.emplace_back(a.COOR_X, a.COOR_Y);
  EXPECT_EQ(cells, (std::vector<std::pair<int, int>>{{2, 1}, {2, 1}, {1, 2}, {5, 2}}));
  World alone = world;
  alone.RANDSEED = 3;
  alone.START_GRID.reset();
  alone.N_INI = 4;
  alone.STARTPOPULATION();
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(
        std::tuple(world.POPULATION[i].AGE, world.POPULATION[i].SEX, world.POPULATION[i].N_STEPS),
        std::tuple(alone.POPULATION[i].AGE, alone.POPULATION[i].SEX, alone.POPULATION[i].N_STEPS));
  }
}

// Records the code of one cell and the animals at the end of every year.
class HabitatLog : public BatchObserver {
 public:
  void RunStarted(int32_t) override {
    codes.emplace_back();
    settled.emplace_back();
  }
  void YearEnded(const YearView& view) override {
    codes.back().push_back(view.landscape.HABITATMAP().at(11, 14));
    int32_t n = 0;
    for (const AGENT& a : view.population.POPULATION) n += a.STATUS == 1;
    settled.back().push_back(n);
    sizes.push_back(view.count);
  }
  std::vector<std::vector<int>> codes;
  std::vector<std::vector<int32_t>> settled;
  std::vector<int32_t> sizes;
};

// The codes change at the start of a scheduled year, every run starts on the map read for the
// batch, and a schedule of year 1 alone is that map given in its place.
TEST_F(BatchTest, LandscapeFollowsItsScheduleInEveryRun) {
  HabitatLog habitat;
  model.Attach(habitat);
  model.parameters().YEARS = 8;
  model.parameters().LANDSCAPE = {{3, "sink", Uniform(1)}, {6, "none", Uniform(0)}};
  texts.N_SIM = "2";
  model.RUN(texts);
  const std::vector<int> expected = {2, 2, 1, 1, 1, 0, 0, 0};
  ASSERT_EQ(habitat.codes.size(), 2u);
  EXPECT_EQ(habitat.codes[0], expected);
  EXPECT_EQ(habitat.codes[1], expected);

  std::string sink_map = "20 20\n";
  for (int y = 0; y < 20; ++y) sink_map += "1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1\n";
  WriteFile("sink.txt", sink_map);
  texts.MAPNAME = "sink.txt";
  model.parameters().LANDSCAPE.clear();
  model.random().RANDSEED = 77;
  model.RUN(texts);
  const std::string on_sink = ReadFile("output.txt");
  texts.MAPNAME = "map.txt";
  model.parameters().LANDSCAPE = {{1, "sink.txt", ReadHabitatCodes("sink.txt", nullptr)}};
  model.random().RANDSEED = 77;
  model.RUN(texts);
  EXPECT_EQ(ReadFile("output.txt"), on_sink);
}

// Habitat lost to code 0: settled animals stay where they are and live on by the rates of any
// cell that is not sink; nobody settles again, so the run dies out within two lifetimes.
TEST_F(BatchTest, LostHabitatLetsNoAnimalSettle) {
  HabitatLog habitat;
  model.Attach(habitat);
  texts.N_INI = "200";
  model.parameters().YEARS = 60;
  model.parameters().LANDSCAPE = {{20, "none", Uniform(0)}};
  model.RUN(texts);
  const std::vector<int32_t>& settled = habitat.settled[0];
  ASSERT_GT(settled[18], 0) << "settled animals before the loss";
  for (size_t year = 19; year < settled.size(); ++year) {
    EXPECT_LE(settled[year], settled[year - 1]) << "year " << year + 1;
  }
  const int32_t max_age = model.parameters().MAX_AGE;
  EXPECT_EQ(habitat.sizes[static_cast<size_t>(19 + 2 * (max_age + 1))], 0);
}

// A schedule or a start grid that does not fit the map or the horizon stops the batch before
// its output file is begun.
TEST_F(BatchTest, ScheduleAndStartGridThatDoNotFitAreRefused) {
  const struct {
    std::vector<ScheduledMap> schedule;
    std::optional<CountGrid> grid;
    std::string message;
  } cases[] = {
      {{{0, "a.txt", Uniform(0)}}, {}, "landscape: year 0 (a.txt) is before year 1"},
      {{{101, "a.txt", Uniform(0)}}, {}, "landscape: year 101 (a.txt) is past the last year, 100"},
      {{{40, "a.txt", Uniform(0)}, {30, "b.txt", Uniform(1)}},
       {},
       "landscape: year 30 (b.txt) comes after year 40; the years must rise"},
      {{{5, "a.txt", Uniform(0)}, {5, "b.txt", Uniform(1)}},
       {},
       "landscape: year 5 (b.txt) comes after year 5; the years must rise"},
      {{{5, "a.txt", Uniform(0, 20, 21)}},
       {},
       "a.txt: the map has 20 columns and 21 rows; map.txt has 20 columns and 20 rows"},
      {{},
       CountGrid{3, 2, std::vector<int32_t>(6, 1)},
       "g.txt: the grid has 3 columns and 2 rows; map.txt has 20 columns and 20 rows"},
  };
  for (const auto& c : cases) {
    model.parameters().LANDSCAPE = c.schedule;
    model.parameters().START_GRID.reset();
    if (c.grid) {
      model.parameters().START_GRID =
          std::make_shared<const StartGrid>(StartGrid{"g.txt", *c.grid});
    }
    EXPECT_RUN_ERROR(model.RUN(texts), c.message);
    EXPECT_FALSE(std::filesystem::exists("output.txt")) << c.message;
  }
}

TEST_F(BatchTest, RateCurveErrorStopsBeforeTheBatch) {
  texts.BETAD = "5000";  // settlement overflows at N = 100 only... and earlier
  texts.ALPHAD = "1";
  EXPECT_RUN_ERROR(model.RUN(texts), "Floating point overflow");
  EXPECT_EQ(recorder.points[2].size(), 100u);
  EXPECT_EQ(recorder.points[3].size(), 100u);
  EXPECT_FALSE(recorder.points[4].empty());
  EXPECT_LT(recorder.points[4].size(), 100u);
  EXPECT_TRUE(recorder.points[5].empty());
  EXPECT_FALSE(std::filesystem::exists("output.txt"));
}

TEST_F(BatchTest, NegativeExponentFailsAtAnEmptyStartCell) {
  // The curves start at N = 1; the empty start cell of the first year has N = 0.
  for (const auto& [beta, message] :
       {std::pair{"-0.5", "Invalid argument"}, std::pair{"-1", "Division by zero"}}) {
    Batch fresh;
    OutputFileWriter fresh_output("output.txt");
    DisplayAdapter fresh_adapter(recorder, &fresh_output);
    fresh.Attach(fresh_adapter);
    texts.BETAS = beta;
    EXPECT_RUN_ERROR(fresh.RUN(texts), message);
    EXPECT_EQ(ReadFile("output.txt"), "");
  }
}

// Logs the events a batch tells it, under its name, into a log shared with other observers; a
// year's view is checked against the population it shows and the run's counts at its end.
class EventLog : public BatchObserver {
 public:
  EventLog(std::string name, std::vector<std::string>& log) : name_(std::move(name)), log_(log) {}
  void RateCurvesEvaluated(const RateCurveSet& curves) override {
    Log("curves " + std::to_string(curves[0].size()) + " " + std::to_string(curves[5].size()));
  }
  void BatchStarted(const Batch&) override { Log("batch"); }
  void RunStarted(int32_t run) override {
    Log("run " + std::to_string(run));
    counts_.clear();
  }
  void YearEnded(const YearView& view) override {
    EXPECT_EQ(view.year, static_cast<int32_t>(counts_.size()) + 1);
    EXPECT_EQ(view.count, static_cast<int32_t>(view.population.POPULATION.size()));
    EXPECT_GE(view.MAX_POP_SIZE, view.count);
    EXPECT_EQ(view.landscape.MAPDIMX(), 20);
    counts_.push_back(view.count);
  }
  void RunEnded(const RunCounts& counts) override {
    for (size_t year = 1; year <= counts_.size(); ++year) {
      EXPECT_EQ(counts.POP_SIZE[year], counts_[year - 1]) << year;
    }
    Log("end " + std::to_string(counts.run) + " of " + std::to_string(counts.runs) + " after " +
        std::to_string(counts_.size()) + " years" + (counts.last() ? ", the last" : ""));
  }
  void BatchEnded(const Batch&) override { Log("done"); }

 private:
  void Log(const std::string& line) { log_.push_back(name_ + ": " + line); }
  std::string name_;
  std::vector<std::string>& log_;
  std::vector<int32_t> counts_;
};

TEST_F(BatchTest, ObserversHearEveryEventInTheOrderAttached) {
  std::vector<std::string> log;
  EventLog first("first", log);
  EventLog second("second", log);
  Batch batch;
  batch.Attach(first);
  batch.Attach(second);
  batch.random().RANDSEED = 77;
  texts.N_SIM = "2";
  batch.RUN(texts);
  std::vector<std::string> expected;
  for (const char* line : {"curves 100 100", "batch", "run 1", "end 1 of 2 after 100 years",
                           "run 2", "end 2 of 2 after 100 years, the last", "done"}) {
    expected.push_back(std::string("first: ") + line);
    expected.push_back(std::string("second: ") + line);
  }
  EXPECT_EQ(log, expected);
  // Nothing is written unless a front end attaches its file.
  EXPECT_FALSE(std::filesystem::exists("output.txt"));

  // Observers only look: the same seed gives the same file with or without them.
  model.RUN(texts);
  Batch watched;
  OutputFileWriter other("other.txt");
  watched.Attach(first);
  watched.Attach(other);
  watched.random().RANDSEED = 77;
  watched.RUN(texts);
  EXPECT_EQ(ReadFile("other.txt"), ReadFile("output.txt"));
}

// What a batch with a target width tells its observers at the end of each run.
struct RunEnd {
  int32_t run, runs, extinct;
  bool last;
};
class RunEnds : public BatchObserver {
 public:
  void RunEnded(const RunCounts& counts) override {
    ends.push_back({counts.run, counts.runs, counts.N_EXTINT, counts.last()});
  }
  std::vector<RunEnd> ends;
};

// The Wilson score interval's width, worked out here on its own from k of n.
double WilsonWidth(int32_t k, int32_t n) {
  const double z = 1.959963984540054, p = static_cast<double>(k) / n;
  const double lower =
      k == 0 ? 0.0
             : ((p + z * z / (2 * n)) - z * std::sqrt(p * (1 - p) / n + z * z / (4.0 * n * n))) /
                   (1 + z * z / n);
  const double upper =
      k == n ? 1.0
             : ((p + z * z / (2 * n)) + z * std::sqrt(p * (1 - p) / n + z * z / (4.0 * n * n))) /
                   (1 + z * z / n);
  return upper - lower;
}

// Parameters under which some runs of the fixture's map die out and others do not.
class TargetTest : public BatchTest {
 protected:
  void SetUp() override {
    BatchTest::SetUp();
    texts.N_INI = "10";
    texts.SURV_PROB = "0.85";
    texts.N_SIM = "4";
    model.parameters().START_COLUMN = 5;
    model.parameters().START_ROW = 5;
    model.parameters().YEARS = 20;
  }
};

// The runs go on from the stream of the first n-sim: the file of a batch that made R runs is
// the file of a batch of R runs without a target, its mean rows over those R runs.
TEST_F(TargetTest, RunsContinueTheStreamAndTheMeansAreOverTheRunsMade) {
  model.parameters().TARGET_WIDTH = 0.3;
  model.parameters().MAX_SIM = 60;
  model.RUN(texts);
  const std::string target_file = ReadFile("output.txt");
  const int32_t made = model.CURRENT_SIM();
  ASSERT_GT(made, 4);
  ASSERT_LT(made, 60);

  Batch plain;
  OutputFileWriter plain_output("plain.txt");
  plain.Attach(plain_output);
  plain.parameters() = model.parameters();
  plain.parameters().TARGET_WIDTH = 0;
  plain.parameters().MAX_SIM = 0;
  plain.random().RANDSEED = 77;
  ParameterTexts made_texts = texts;
  made_texts.N_SIM = std::to_string(made);
  plain.RUN(made_texts);
  EXPECT_EQ(ReadFile("plain.txt"), target_file);

  // The first n-sim runs are those of the batch of n-sim runs.
  plain.random().RANDSEED = 77;
  plain.RUN(texts);
  const std::string first_runs = ReadFile("plain.txt");
  EXPECT_EQ(target_file.substr(0, first_runs.find("avg ")),
            first_runs.substr(0, first_runs.find("avg ")));
}

// The batch stops after the first run from n-sim on whose interval is at most the target wide,
// and tells its observers so with that run; `runs` is max-sim, the most it could make.
TEST_F(TargetTest, StopsAtTheFirstRunFromNSimWhoseIntervalIsNarrowEnough) {
  RunEnds runs;
  model.Attach(runs);
  model.parameters().TARGET_WIDTH = 0.3;
  model.parameters().MAX_SIM = 60;
  model.RUN(texts);
  ASSERT_FALSE(runs.ends.empty());
  for (const RunEnd& end : runs.ends) {
    EXPECT_EQ(end.runs, 60);
    const bool narrow = end.run >= 4 && WilsonWidth(end.extinct, end.run) <= 0.3;
    EXPECT_EQ(end.last, narrow) << "run " << end.run;
    if (narrow) {
      EXPECT_EQ(end.run, runs.ends.back().run);
    }
  }
  const RunEnd& last = runs.ends.back();
  EXPECT_TRUE(last.extinct > 0 && last.extinct < last.run) << "an interval inside 0..1";
  EXPECT_TRUE(TargetReached(model.parameters(), model.N_EXTINT(), model.CURRENT_SIM()));

  // The first n-sim runs are made whatever their interval: one run of a certain extinction is
  // already within a width of 1.
  runs.ends.clear();
  model.parameters().TARGET_WIDTH = 1;
  model.RUN(texts);
  ASSERT_EQ(runs.ends.size(), 4u);
  EXPECT_TRUE(runs.ends.back().last);
}

TEST_F(TargetTest, StopsAtMaxSimWhenTheWidthIsNotReached) {
  RunEnds runs;
  model.Attach(runs);
  model.parameters().TARGET_WIDTH = 0.01;
  model.parameters().MAX_SIM = 7;
  model.RUN(texts);
  ASSERT_EQ(runs.ends.size(), 7u);
  for (const RunEnd& end : runs.ends) EXPECT_EQ(end.last, end.run == 7) << end.run;
  EXPECT_EQ(model.CURRENT_SIM(), 7);
  EXPECT_FALSE(TargetReached(model.parameters(), model.N_EXTINT(), 7));
  EXPECT_EQ(Lines().size(), 7u * 20 + 20);
}

TEST_F(TargetTest, TargetsThatCannotBeMetAreRefusedBeforeAnythingIsWritten) {
  const double nan = std::nan("");
  const struct {
    double width;
    int32_t max_sim;
    const char* message;
  } cases[] = {
      {0, 10, "max-sim is 10 without a target width; it caps the runs of a batch that has one"},
      {1.5, 10, "the target width is 1.5; it is above 0 and at most 1"},
      {-0.1, 10, "the target width is -0.1; it is above 0 and at most 1"},
      {nan, 10, "the target width is nan; it is above 0 and at most 1"},
      {0.1, 0, "a target width needs max-sim, the most runs the batch makes"},
      {0.1, -3, "max-sim is -3; it is 1 or more"},
      {0.1, 3,
       "max-sim is 3, below n-sim, 4; a batch with a target width makes n-sim runs at "
       "least"},
  };
  for (const auto& c : cases) {
    model.parameters().TARGET_WIDTH = c.width;
    model.parameters().MAX_SIM = c.max_sim;
    EXPECT_RUN_ERROR(model.RUN(texts), c.message);
    EXPECT_FALSE(std::filesystem::exists("output.txt"));
  }
  // Max-sim equal to n-sim is a batch of n-sim runs.
  model.parameters().TARGET_WIDTH = 0.01;
  model.parameters().MAX_SIM = 4;
  model.RUN(texts);
  EXPECT_EQ(model.CURRENT_SIM(), 4);
}

TEST(FormatMean, SeventeenDigitsRoundedHalfUpOnTheExactValue) {
  const std::pair<Extended, const char*> cases[] = {
      {0, " 0.0000000000000000E+0000"},
      {0.5, " 5.0000000000000000E-0001"},
      {12.5, " 1.2500000000000000E+0001"},
      {100, " 1.0000000000000000E+0002"},
      {Extended(2) / 3, " 6.6666666666666667E-0001"},
      {Extended(127) / 3, " 4.2333333333333333E+0001"},
      {Extended(85) / 2, " 4.2500000000000000E+0001"},
      {2147483647, " 2.1474836470000000E+0009"},
      // A tie: the exact value is 62019.0870361328125.
      {Extended(508060361) / 8192, " 6.2019087036132813E+0004"},
      {Extended(-508060361) / 8192, "-6.2019087036132813E+0004"},
      // Just below 1 the rounding carries into a new leading digit.
      {Extended(1) - 0x1p-64, " 1.0000000000000000E+0000"},
      {Extended(1) / 2147483647, " 4.6566128752457969E-0010"},
      // The smallest denormal, 2^-16445, written out in full before rounding.
      {Extended::FromBits(0, 1), " 3.6451995318824746E-4951"},
  };
  for (const auto& [value, text] : cases) {
    EXPECT_EQ(FormatMean(value), text);
    EXPECT_EQ(FormatMean(value).size(), 25u);
  }
  // Either side of the tie by one unit in the last place.
  const Extended tie = Extended(508060361) / 8192;
  EXPECT_EQ(FormatMean(Extended::FromBits(tie.sign_exponent(), tie.significand() - 1)),
            " 6.2019087036132812E+0004");
  EXPECT_EQ(FormatMean(Extended::FromBits(tie.sign_exponent(), tie.significand() + 1)),
            " 6.2019087036132813E+0004");
  // A 53-bit quotient would end in 36.
  EXPECT_NE(FormatMean(static_cast<double>(127.0 / 3)), " 4.2333333333333333E+0001");
}

TEST(FormatProbability, TwoDecimalsRoundedHalfUp) {
  const std::tuple<int, int, const char*> cases[] = {
      {0, 1, "0.00"},     {1, 3, "0.33"}, {2, 3, "0.67"}, {1, 8, "0.13"},  {1, 200, "0.01"},
      {199, 200, "1.00"}, {1, 1, "1.00"}, {1, 2, "0.50"}, {7, 12, "0.58"}, {1, 2147483647, "0.00"},
  };
  for (const auto& [extinct, runs, text] : cases) {
    EXPECT_EQ(FormatProbability(extinct, runs), text) << extinct << "/" << runs;
  }
}

}  // namespace
}  // namespace marlune
