// A batch on a raster takes the length of its walks from the map's cells: a mean walk in the
// map's units is whole steps of the cells, and cells that make steps no one distance on the
// ground are warned about on every batch.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <sstream>
#include <string>

#include "common/temp_dir.hpp"
#include "raster_files.hpp"
#include "request/batch_request.hpp"

namespace marlune {
namespace {

RasterContent Habitat(std::array<double, 6> transform, std::string projection) {
  RasterContent raster;
  raster.columns = 20;
  raster.rows = 20;
  raster.values.assign(400, 2);
  raster.transform = transform;
  raster.projection = std::move(projection);
  return raster;
}

BatchRequest Request(std::vector<std::pair<std::string, std::string>> options) {
  BatchRequest request;
  request.texts.MAPNAME = "map.tif";
  request.texts.N_INI = "20";
  request.texts.N_SIM = "2";
  request.seed = 4;
  request.options = std::move(options);
  request.options.emplace_back("start", "5,5");
  return request;
}

TEST(DispersalScale, DistanceInDegreesIsStepsOfTheCellsAndWarned) {
  const TempDir dir;
  WriteRaster("map.tif", "GTiff", Habitat({8, 0.01, 0, 47.2, 0, -0.01}, EpsgWkt(4326)));
  std::ostringstream warnings;
  BatchHooks hooks;
  hooks.warnings = &warnings;
  BatchRequest five = Request({});
  five.texts.AVG_STEPS = "5";
  RunBatch(five, hooks);
  const std::string expected = ReadFile("output.txt");
  const std::string warning =
      "warning: map.tif: the map's unit is degree, an angle: a cell's size on the ground "
      "changes with latitude, so distances in cells are not distances on the ground\n";
  EXPECT_EQ(warnings.str(), warning) << "warned without any option too";

  warnings.str("");
  const BatchResult result = RunBatch(Request({{"avg-distance", "0.047"}}), hooks);
  EXPECT_EQ(ReadFile("output.txt"), expected);
  EXPECT_EQ(warnings.str(), warning);
  const nlohmann::json report = nlohmann::json::parse(result.ReportText());
  const nlohmann::json& dispersal = report["dispersal"];
  EXPECT_EQ(dispersal["cell_size"], nlohmann::json::parse(R"({"x": 0.01, "y": 0.01})"));
  EXPECT_EQ(dispersal["unit"], "degree");
  EXPECT_EQ(dispersal["avg_distance"]["steps"], 5);
}

TEST(DispersalScale, OblongCellsAreWarned) {
  const TempDir dir;
  WriteRaster("map.tif", "GTiff", Habitat({500000, 30, 0, 6e6, 0, -10}, EpsgWkt(32632)));
  std::ostringstream warnings;
  BatchHooks hooks;
  hooks.warnings = &warnings;
  const BatchResult result = RunBatch(Request({{"avg-distance", "100"}}), hooks);
  EXPECT_EQ(warnings.str(),
            "warning: map.tif: the cells are not square (30 by 10 metre); a step of a walk is "
            "not one distance on the ground\n");
  const nlohmann::json report = nlohmann::json::parse(result.ReportText());
  // A step stands for the side of a square of the cell's area, sqrt(300) = 17.32 m.
  EXPECT_EQ(report["dispersal"]["avg_distance"]["steps"], 6);
  EXPECT_EQ(report["parameters"]["avg-steps"]["value"], 6);
}

}  // namespace
}  // namespace marlune
