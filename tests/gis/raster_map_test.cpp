// Habitat maps from GIS rasters: the same codes give the same batch whatever the file format,
// rasters that are no habitat map are refused with a message naming the file and the cell,
// damaged files fail cleanly, and sweeps read rasters as well. Start grids come from rasters by
// the same rules. Start grids and scheduled maps
// come from rasters by the same rules.

#include "gis/raster_map.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "analysis/batch_summary.hpp"
#include "common/expect_error.hpp"
#include "common/temp_dir.hpp"
#include "gis/snapshots.hpp"
#include "model/batch.hpp"
#include "model/output_file.hpp"
#include "raster_files.hpp"
#include "sweep/sweep.hpp"

namespace marlune {
namespace {

namespace fs = std::filesystem;

// A landscape of 20 columns and 16 rows with all three kinds of habitat, laid out so that a
// raster read upside down or transposed gives other codes.
constexpr int kColumns = 20;
constexpr int kRows = 16;
int CodeAt(int x, int y) {  // 1-based column and row, row 1 the northern one
  if ((x + 2 * y) % 7 == 0) return 0;
  return (x * y) % 5 == 0 ? 1 : 2;
}

std::vector<double> LandscapeValues() {
  std::vector<double> values;
  for (int y = 1; y <= kRows; ++y) {
    for (int x = 1; x <= kColumns; ++x) values.push_back(CodeAt(x, y));
  }
  return values;
}

std::string LandscapeText() {
  std::string text = std::to_string(kColumns) + " " + std::to_string(kRows) + "\n";
  for (int y = 1; y <= kRows; ++y) {
    for (int x = 1; x <= kColumns; ++x) text += std::to_string(CodeAt(x, y)) + " ";
    text += "\n";
  }
  return text;
}

RasterContent Landscape() {
  RasterContent raster;
  raster.columns = kColumns;
  raster.rows = kRows;
  raster.values = LandscapeValues();
  return raster;
}

// A batch of three runs from seed 7 on the map, reading rasters through `format`; the bytes of
// its output file.
std::string RunBatch(const std::string& map, const MapFormat* format,
                     BatchObserver* shown = nullptr) {
  Batch model;
  model.landscape().other_map_format = format;
  BatchRecorder recording;
  OutputFileWriter output("output.txt");
  model.Attach(recording);
  if (shown != nullptr) model.Attach(*shown);
  model.Attach(output);
  ParameterTexts texts;
  texts.N_INI = "40";
  texts.N_SIM = "3";
  texts.MAPNAME = map;
  model.SEED(7);
  model.RUN(texts);
  return ReadFile("output.txt");
}

TEST(RasterMap, SameCodesGiveTheSameBatchAsTextAsciiGridAndGeoTiff) {
  TempDir dir;
  WriteFile("map.txt", LandscapeText());
  WriteRaster("map.asc", "AAIGrid", Landscape());
  RasterContent tiled = Landscape();
  tiled.options = {"COMPRESS=DEFLATE", "TILED=YES", "BLOCKXSIZE=16", "BLOCKYSIZE=16"};
  WriteRaster("map.tif", "GTiff", tiled);
  RasterContent wide = Landscape();
  wide.type = GDT_Float64;  // whole numbers in a floating-point band are codes as well
  WriteRaster("float.tif", "GTiff", wide);

  const RasterMapFormat rasters;
  const std::string expected = RunBatch("map.txt", &rasters);
  ASSERT_EQ(expected.size() > 0, true);
  for (const char* map : {"map.asc", "map.tif", "float.tif"}) {
    EXPECT_TRUE(RunBatch(map, &rasters) == expected) << map << " gives another output file";
    ASSERT_TRUE(rasters.georeference().has_value()) << map;
  }
  // A text map never reaches the raster reader, so it gives no georeference.
  const RasterMapFormat fresh;
  RunBatch("map.txt", &fresh);
  EXPECT_FALSE(fresh.georeference().has_value());
}

TEST(RasterMap, ReadsRowsNorthFirstNodataAsZeroAndKeepsTheGeoreference) {
  TempDir dir;
  RasterContent raster;
  raster.columns = 3;
  raster.rows = 2;
  raster.type = GDT_Int16;
  raster.values = {1, 2, 3, -9999, 255, 0};
  raster.nodata = -9999;
  raster.transform = std::array<double, 6>{500000, 30, 0, 4650000, 0, -30};
  raster.projection = EpsgWkt(32633);
  WriteRaster("small.tif", "GTiff", raster);

  const RasterMapFormat rasters;
  HabitatCodes map;
  ASSERT_TRUE(rasters.Read("small.tif", map, {}));
  EXPECT_EQ(map.columns, 3);
  EXPECT_EQ(map.rows, 2);
  EXPECT_EQ(map.codes, (std::vector<uint8_t>{1, 2, 3, 0, 255, 0}));
  ASSERT_TRUE(rasters.georeference().has_value());
  const Georeference& georeference = *rasters.georeference();
  EXPECT_EQ(georeference.transform, raster.transform);
  EXPECT_NE(georeference.projection.find("UTM zone 33N"), std::string::npos)
      << georeference.projection;
  EXPECT_EQ(georeference.nodata, -9999.0);

  // A file GDAL does not read as a raster is left to the text reader's message.
  WriteFile("notes.txt", "not a map\n");
  EXPECT_FALSE(rasters.Read("notes.txt", map, {}));
  EXPECT_FALSE(rasters.georeference().has_value());
}

TEST(RasterMap, RastersThatAreNoHabitatMaps) {
  struct Case {
    const char* file;
    GDALDataType type;
    int bands;
    int columns, rows;
    int bad_x, bad_y;  // 1-based; 0 when every cell is a code
    double bad_value;
    std::string message;
  };
  const Case cases[] = {
      {"fraction.tif", GDT_Float32, 1, 15, 15, 3, 2, 2.5,
       "fraction.tif row 2, column 3: 2.5 is not a habitat code (a whole number from 0 to 255)"},
      {"large.tif", GDT_UInt16, 1, 15, 15, 7, 3, 300,
       "large.tif row 3, column 7: 300 is not a habitat code (a whole number from 0 to 255)"},
      {"negative.tif", GDT_Int16, 1, 15, 15, 1, 1, -1,
       "negative.tif row 1, column 1: -1 is not a habitat code (a whole number from 0 to 255)"},
      {"negative.asc", GDT_Int16, 1, 15, 15, 15, 15, -1,
       "negative.asc row 15, column 15: -1 is not a habitat code (a whole number from 0 to "
       "255)"},
      {"nan.tif", GDT_Float32, 1, 15, 15, 4, 5, std::nan(""),
       "nan.tif row 5, column 4: nan is not a habitat code (a whole number from 0 to 255)"},
      {"rgb.tif", GDT_Byte, 3, 15, 15, 0, 0, 0,
       "rgb.tif has 3 bands; a habitat map has a single band"},
      // The start cell (column 11, row 14) lies outside: the run fails there, as with a text map.
      {"short.tif", GDT_Byte, 1, 15, 13, 0, 0, 0, "Range check error"},
      {"narrow.tif", GDT_Byte, 1, 10, 20, 0, 0, 0, "Range check error"},
  };
  TempDir dir;
  const RasterMapFormat rasters;
  for (const Case& c : cases) {
    RasterContent raster;
    raster.columns = c.columns;
    raster.rows = c.rows;
    raster.bands = c.bands;
    raster.type = c.type;
    raster.values.assign(static_cast<size_t>(c.columns * c.rows * c.bands), 2);
    if (c.bad_x > 0)
      raster.values[static_cast<size_t>((c.bad_y - 1) * c.columns + c.bad_x - 1)] = c.bad_value;
    const std::string file = c.file;
    WriteRaster(file, file.ends_with(".asc") ? "AAIGrid" : "GTiff", raster);
    EXPECT_RUN_ERROR(RunBatch(file, &rasters), c.message);
  }
  WriteFile("garbage.tif", std::string("II*\0garbage", 11));
  EXPECT_RUN_ERROR(RunBatch("garbage.tif", &rasters), "Invalid input");
  EXPECT_RUN_ERROR(RunBatch("absent.tif", &rasters), "File not found");
}

// The start grid as a raster: the counts cell by cell, NODATA as 0, whatever the cell type.
// The model's readers take a raster through the format, and a start grid read that way starts
// the same batch as the same counts in the map text's layout.
TEST(RasterMap, StartGridsFromRasters) {
  TempDir dir;
  RasterContent counts;
  counts.columns = 3;
  counts.rows = 2;
  counts.type = GDT_Int32;
  counts.values = {0, 5, -1, 2147483647, 1, 0};
  counts.nodata = -1;
  counts.transform = std::array<double, 6>{100, 10, 0, 200, 0, -10};
  WriteRaster("counts.tif", "GTiff", counts);
  RasterContent map = Landscape();
  map.transform = std::array<double, 6>{500000, 30, 0, 4650000, 0, -30};
  WriteRaster("map.tif", "GTiff", map);

  const RasterMapFormat rasters;
  HabitatCodes codes;
  ASSERT_TRUE(rasters.Read("map.tif", codes, {}));
  CountGrid grid;
  ASSERT_TRUE(rasters.ReadCounts("counts.tif", grid, {}));
  EXPECT_EQ(grid.columns, 3);
  EXPECT_EQ(grid.rows, 2);
  EXPECT_EQ(grid.counts, (std::vector<int32_t>{0, 5, 0, 2147483647, 1, 0}));
  // A start grid is not the map: the snapshots keep the map's placement.
  ASSERT_TRUE(rasters.georeference().has_value());
  EXPECT_EQ(rasters.georeference()->transform, map.transform);
  WriteFile("notes.txt", "not a grid\n");
  EXPECT_FALSE(rasters.ReadCounts("notes.txt", grid, {}));

  // Through the model's readers, as a front end reads a start grid and a scheduled map.
  for (const GDALDataType type : {GDT_Byte, GDT_UInt32, GDT_Float32, GDT_Float64}) {
    RasterContent same = counts;
    same.type = type;
    same.values = {0, 5, 3, 200, 1, 0};
    same.nodata = 3;
    WriteRaster("typed.tif", "GTiff", same);
    const CountGrid typed = ReadCountGrid("typed.tif", &rasters);
    EXPECT_EQ(typed.counts, (std::vector<int32_t>{0, 5, 0, 200, 1, 0}))
        << GDALGetDataTypeName(type);
  }
  WriteFile("map.txt", LandscapeText());
  EXPECT_EQ(ReadHabitatCodes("map.tif", &rasters).codes,
            ReadHabitatCodes("map.txt", nullptr).codes);
  // A grid in the map text's layout never reaches the raster reader.
  WriteFile("counts.txt", "3 2\n0 5 0\n2147483647 1 0\n");
  EXPECT_EQ(ReadCountGrid("counts.txt", &rasters).counts, grid.counts);

  // The same start grid as a GeoTIFF and as text starts the same batch.
  RasterContent start;
  start.columns = kColumns;
  start.rows = kRows;
  start.type = GDT_UInt16;
  start.values.assign(static_cast<size_t>(kColumns * kRows), 0);
  std::string text = std::to_string(kColumns) + " " + std::to_string(kRows) + "\n";
  for (int y = 1; y <= kRows; ++y) {
    for (int x = 1; x <= kColumns; ++x) {
      const int animals = CodeAt(x, y) == 2 && (x + y) % 4 == 0 ? x % 3 + 1 : 0;
      start.values[static_cast<size_t>((y - 1) * kColumns + x - 1)] = animals;
      text += std::to_string(animals) + (x < kColumns ? " " : "\n");
    }
  }
  WriteRaster("start.tif", "GTiff", start);
  WriteFile("start.txt", text);
  const auto run_from = [&](const std::string& name) {
    Batch model;
    model.landscape().other_map_format = &rasters;
    model.parameters().START_GRID =
        std::make_shared<const StartGrid>(StartGrid{name, ReadCountGrid(name, &rasters)});
    OutputFileWriter output("output.txt");
    model.Attach(output);
    ParameterTexts texts;
    texts.N_SIM = "3";
    texts.MAPNAME = "map.txt";
    model.SEED(7);
    model.RUN(texts);
    return ReadFile("output.txt");
  };
  const std::string expected = run_from("start.txt");
  EXPECT_GT(expected.size(), 0u);
  EXPECT_TRUE(run_from("start.tif") == expected) << "the raster start grid gives another batch";
}

// A raster's size is known before its band is read: one of more cells than the limit is
// refused at once, however little its file holds (a sparse GeoTIFF of 2.5 billion cells here).
TEST(RasterMap, RastersOfMoreCellsThanTheLimitAreRefusedBeforeTheirBandIsRead) {
  TempDir dir;
  GDALAllRegister();
  const char* options[] = {"TILED=YES", "SPARSE_OK=TRUE", "COMPRESS=DEFLATE", nullptr};
  GDALDatasetH big = GDALCreate(GDALGetDriverByName("GTiff"), "big.tif", 50000, 50000, 1, GDT_Byte,
                                const_cast<char**>(options));
  ASSERT_NE(big, nullptr);
  GDALClose(big);

  const RasterMapFormat rasters;
  HabitatCodes map;
  EXPECT_RUN_ERROR_DESCRIBED(rasters.Read("big.tif", map, {}),
                             "big.tif: a map of 50000 columns and 50000 rows has more than "
                             "400000000 cells (max-cells raises it) (Out of memory)");
  BatchLimits limits;
  limits.cells = 2499999999;
  limits.option_prefix = "--";
  CountGrid grid;
  EXPECT_RUN_ERROR_DESCRIBED(rasters.ReadCounts("big.tif", grid, limits),
                             "big.tif: a grid of 50000 columns and 50000 rows has more than "
                             "2499999999 cells (--max-cells raises it) (Out of memory)");

  // The batch's map: the text reader refuses the file, the raster reader its size.
  Batch model;
  model.landscape().other_map_format = &rasters;
  model.parameters().LIMITS.option_prefix = "--";
  ParameterTexts texts;
  texts.MAPNAME = "big.tif";
  EXPECT_RUN_ERROR_DESCRIBED(model.RUN(texts),
                             "big.tif: a map of 50000 columns and 50000 rows has more than "
                             "400000000 cells (--max-cells raises it) (Out of memory)");
}

TEST(RasterMap, RastersThatAreNoGridsOfCounts) {
  struct Case {
    const char* file;
    GDALDataType type;
    int bands;
    double bad_value;  // in column 3 of row 2
    std::string message;
  };
  const std::string range = " (a whole number from 0 to 2147483647)";
  const Case cases[] = {
      {"fraction.tif", GDT_Float32, 1, 2.5,
       "fraction.tif row 2, column 3: 2.5 is not a count" + range},
      {"negative.tif", GDT_Int32, 1, -1, "negative.tif row 2, column 3: -1 is not a count" + range},
      {"large.tif", GDT_Float64, 1, 2147483648.0,
       "large.tif row 2, column 3: 2147483648 is not a count" + range},
      {"large.asc", GDT_Float64, 1, 3e9, "large.asc row 2, column 3: 3e+09 is not a count" + range},
      {"nan.tif", GDT_Float32, 1, std::nan(""),
       "nan.tif row 2, column 3: nan is not a count" + range},
      {"rgb.tif", GDT_Byte, 3, 1, "rgb.tif has 3 bands; a grid of counts has a single band"},
  };
  TempDir dir;
  const RasterMapFormat rasters;
  for (const Case& c : cases) {
    RasterContent raster;
    raster.columns = 4;
    raster.rows = 3;
    raster.bands = c.bands;
    raster.type = c.type;
    raster.values.assign(static_cast<size_t>(4 * 3 * c.bands), 1);
    raster.values[4 + 2] = c.bad_value;
    const std::string file = c.file;
    WriteRaster(file, file.ends_with(".asc") ? "AAIGrid" : "GTiff", raster);
    EXPECT_RUN_ERROR(ReadCountGrid(file, &rasters), c.message);
  }
  // A file that is neither keeps the text reader's message.
  WriteFile("garbage.tif", std::string("II*\0garbage", 11));
  EXPECT_RUN_ERROR_DESCRIBED(ReadCountGrid("garbage.tif", &rasters),
                             "garbage.tif line 1: \"II*\" is not a number (Invalid input)");
}

// Text maps the text reader refuses keep its message when the raster reader is there too.
TEST(RasterMap, TextMapErrorsKeepTheirMessages) {
  const std::pair<std::string, const char*> cases[] = {
      {"2 1\n1 256\n", "Range check error"},
      {"1 1\n-1\n", "Invalid input"},
      {"1 1\n1.0\n", "Invalid input"},
      {"1 1\n1,2\n", "Invalid input"},
      {"five 3\n", "Invalid input"},
      {"-2 3\n", "Range check error"},
      {"2147483647 1\n", "Arithmetic overflow"},
      {"2000000000 2000000000\n", "Out of memory"},
      {"3 3\n1 2 3\n4 5 6\n7 8 x\n", "Invalid input"},
      {"\xEF\xBB\xBF"
       "1 1\n1\n",
       "Invalid input"},
  };
  TempDir dir;
  const RasterMapFormat rasters;
  for (const auto& [bytes, message] : cases) {
    WriteFile("map.txt", bytes);
    class Landscape model;  // the class, not the test raster of that name
    model.other_map_format = &rasters;
    EXPECT_RUN_ERROR(model.READMAP("map.txt"), message);
  }
}

// Cut or damaged GeoTIFFs: each is refused with a message or read, never a crash or a hang,
// and GDAL prints nothing of its own.
TEST(RasterMap, CorruptAndTruncatedGeoTiffsFailCleanly) {
  TempDir dir;
  RasterContent raster = Landscape();
  raster.options = {"COMPRESS=DEFLATE", "TILED=YES", "BLOCKXSIZE=16", "BLOCKYSIZE=16"};
  raster.transform = std::array<double, 6>{0, 10, 0, 160, 0, -10};
  WriteRaster("whole.tif", "GTiff", raster);
  const std::string whole = ReadFile("whole.tif");
  ASSERT_GT(whole.size(), 200u);

  std::vector<std::pair<std::string, std::string>> damaged;
  for (const size_t length : {size_t{4}, size_t{8}, size_t{16}, size_t{100}, whole.size() / 2,
                              whole.size() - 100, whole.size() - 1}) {
    damaged.emplace_back("cut" + std::to_string(length) + ".tif", whole.substr(0, length));
  }
  for (const size_t at :
       {size_t{4}, size_t{10}, whole.size() / 3, whole.size() / 2, whole.size() - 40}) {
    std::string bytes = whole;
    for (size_t i = at; i < at + 16 && i < bytes.size(); ++i) bytes[i] = static_cast<char>(0xFF);
    damaged.emplace_back("flipped" + std::to_string(at) + ".tif", bytes);
  }

  const RasterMapFormat rasters;
  for (const auto& [name, bytes] : damaged) {
    WriteFile(name, bytes);
    std::string message = "read";
    testing::internal::CaptureStderr();
    try {
      class Landscape model;  // the class, not the test raster of that name
      model.other_map_format = &rasters;
      model.READMAP(name);
    } catch (const RunError& e) {
      message = e.what();
    }
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << name;
    const bool named = message.rfind(name + " ", 0) == 0;
    EXPECT_TRUE(message == "read" || message == "Invalid input" || named)
        << name << ": " << message;
  }
}

TEST(RasterMap, SweepsReadRasterMaps) {
  TempDir dir;
  WriteFile("map.txt", LandscapeText());
  WriteRaster("map.tif", "GTiff", Landscape());
  WriteFile("table.csv",
            "scenario,seed,n-ini,n-sim,map\n"
            "text,11,40,2,map.txt\n"
            "raster,11,40,2,map.tif\n");
  Sweep sweep("table.csv", "out", std::nullopt, 0);
  const ScenarioOutcome text = sweep.RunScenario(sweep.scenarios()[0]);
  const ScenarioOutcome raster = sweep.RunScenario(sweep.scenarios()[1]);
  ASSERT_EQ(text.state, ScenarioOutcome::State::kDone) << text.error;
  ASSERT_EQ(raster.state, ScenarioOutcome::State::kDone) << raster.error;
  EXPECT_TRUE(ReadFile("out/text/output.txt") == ReadFile("out/raster/output.txt"));
}

// Snapshots of a batch on a georeferenced GeoTIFF lie where the map lies.
TEST(RasterMap, SnapshotsCarryTheGeoTiffsPlacementAndProjection) {
  TempDir dir;
  RasterContent raster = Landscape();
  raster.transform = std::array<double, 6>{512000.5, 25, 0, 4650400, 0, -25};
  raster.projection = EpsgWkt(32633);
  WriteRaster("map.tif", "GTiff", raster);
  fs::create_directory("snaps");
  const RasterMapFormat rasters;
  std::ostringstream warnings;
  SnapshotWriter snapshots("snaps", 50, rasters.georeference(), warnings);
  RunBatch("map.tif", &rasters, &snapshots);
  EXPECT_EQ(warnings.str(), "");
  for (const char* name : {"habitat", "run1_year50", "run3_year100"}) {
    const std::string grid = ReadFile(std::string("snaps/") + name + ".asc");
    EXPECT_EQ(grid.substr(0, grid.find("cellsize 25\n") + 12),
              "ncols 20\nnrows 16\nxllcorner 512000.5\nyllcorner 4650000\ncellsize 25\n")
        << name;
    EXPECT_EQ(ReadFile(std::string("snaps/") + name + ".prj"), raster.projection + "\n") << name;
  }

  // A rotated raster cannot be placed by an ASCII grid: its snapshots keep the grid's frame.
  raster.transform = std::array<double, 6>{0, 25, 5, 0, 5, -25};
  WriteRaster("rotated.tif", "GTiff", raster);
  fs::create_directory("rotated");
  SnapshotWriter rotated("rotated", 50, rasters.georeference(), warnings);
  RunBatch("rotated.tif", &rasters, &rotated);
  EXPECT_EQ(warnings.str(),
            "warning: the map's cells are not square and aligned north-up, so the snapshots are "
            "in the grid's own frame (xllcorner 0, yllcorner 0, cellsize 1)\n");
  EXPECT_EQ(ReadFile("rotated/habitat.asc").substr(0, 53),
            "ncols 20\nnrows 16\nxllcorner 0\nyllcorner 0\ncellsize 1\n");
  EXPECT_FALSE(fs::exists("rotated/habitat.prj"));
}

}  // namespace
}  // namespace marlune
