// The raster module as the programs open it: a raster map read through the module gives the
// codes and the georeference the reader gives, grids of counts come through it too, and without
// a usable module a raster map is told with the text reader's message and what is missing.

#include "gis/raster_plugin.hpp"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

#include "common/expect_error.hpp"
#include "common/temp_dir.hpp"
#include "gis/raster_map.hpp"
#include "raster_files.hpp"

namespace marlune {
namespace {

// Points the module's search at one folder while the object lives.
class ModuleFolder {
 public:
  explicit ModuleFolder(const std::string& folder) {
    setenv(kRasterModuleVariable, folder.c_str(), 1);
  }
  ~ModuleFolder() { unsetenv(kRasterModuleVariable); }
  ModuleFolder(const ModuleFolder&) = delete;
  ModuleFolder& operator=(const ModuleFolder&) = delete;
};

RasterContent Placed() {
  RasterContent raster;
  raster.columns = 12;
  raster.rows = 15;
  for (int i = 0; i < raster.columns * raster.rows; ++i) raster.values.push_back(i % 3);
  raster.transform = std::array<double, 6>{500000, 25, 0, 4200000, 0, -25};
  raster.nodata = 2;
  return raster;
}

TEST(RasterPlugin, ReadsMapsAndGridsThroughTheModuleFromTheBuildFolder) {
  const TempDir dir;
  WriteRaster("map.tif", "GTiff", Placed());
  const RasterPlugin plugin;
  // Taken before the module is opened, as the snapshots take it, and held through the reads.
  const std::optional<Georeference>& georeference = plugin.georeference();
  EXPECT_FALSE(georeference.has_value());
  const RasterMapFormat direct;
  HabitatCodes through_module;
  HabitatCodes read_directly;
  ASSERT_TRUE(plugin.Read("map.tif", through_module, {}));
  ASSERT_TRUE(direct.Read("map.tif", read_directly, {}));
  EXPECT_EQ(through_module.codes, read_directly.codes);
  EXPECT_EQ(through_module.columns, 12);
  ASSERT_TRUE(georeference.has_value());
  EXPECT_EQ(georeference->transform, direct.georeference()->transform);
  EXPECT_EQ(georeference->nodata, 2.0);

  CountGrid grid;
  ASSERT_TRUE(plugin.ReadCounts("map.tif", grid, {}));
  EXPECT_EQ(grid.rows, 15);
  // A file that is no raster is left to the text reader's message, as the reader leaves it.
  WriteFile("words.txt", "no map\n");
  HabitatCodes none;
  EXPECT_FALSE(plugin.Read("words.txt", none, {}));
  // A module error crosses into the program as the model's own error type.
  RasterContent bands = Placed();
  bands.bands = 2;
  bands.values.insert(bands.values.end(), bands.values.begin(), bands.values.end());
  WriteRaster("bands.tif", "GTiff", bands);
  EXPECT_RUN_ERROR_DESCRIBED(plugin.Read("bands.tif", none, {}),
                             "bands.tif has 2 bands; a habitat map has a single band");
}

TEST(RasterPlugin, WithoutTheModuleARasterMapSaysWhatIsMissing) {
  const TempDir dir;
  WriteRaster("map.tif", "GTiff", Placed());
  WriteFile("grid.txt", "3 2\n1 2 x\n");
  const std::string empty = (dir.path() / "empty").string();
  std::filesystem::create_directory(empty);
  const ModuleFolder folder(empty);
  const RasterPlugin plugin;
  EXPECT_RUN_ERROR_DESCRIBED(ReadHabitatCodes("map.tif", &plugin),
                             "map.tif line 1: \"II*\" is not a number (Invalid input); map.tif is "
                             "not read as a GIS raster: the raster reader marlune-gdal.so is not "
                             "in " +
                                 empty);
  EXPECT_RUN_ERROR_DESCRIBED(ReadCountGrid("grid.txt", &plugin),
                             "grid.txt line 2, column 3 of row 1: \"x\" is not a number (Invalid "
                             "input); grid.txt is not read as a GIS raster: the raster reader "
                             "marlune-gdal.so is not in " +
                                 empty);
  EXPECT_FALSE(plugin.georeference().has_value());
  // A map text needs no module.
  std::string text = "11 14\n";
  for (int row = 0; row < 14; ++row) text += "1 1 1 1 1 1 1 1 1 1 1\n";
  WriteFile("text.txt", text);
  EXPECT_EQ(ReadHabitatCodes("text.txt", &plugin).codes.size(), 11u * 14u);
}

TEST(RasterPlugin, AModuleThatCannotBeLoadedIsNamed) {
  const TempDir dir;
  WriteFile("map.bin", std::string("II*\0", 4));
  WriteFile("marlune-gdal.so", "not a module");
  const ModuleFolder folder(dir.path().string());
  const RasterPlugin plugin;
  HabitatCodes codes;
  const std::string module = (dir.path() / "marlune-gdal.so").string();
  EXPECT_RUN_ERROR_DESCRIBED(plugin.Read("map.bin", codes, {}),
                             "map.bin line 1: \"II*\" is not a number (Invalid input); map.bin is "
                             "not read as a GIS raster: the raster reader " +
                                 module + " cannot be loaded (" + module + ": file too short)");
}

}  // namespace
}  // namespace marlune

namespace marlune {

// The build folder's module is taken only where no one else can have put it there.
TEST(RasterPlugin, AModuleOthersMayChangeIsNotTaken) {
  const TempDir dir;  // the working folder, in a folder that is the test's own
  namespace fs = std::filesystem;
  fs::create_directory("own");
  fs::create_directory("shared");
  fs::create_directory("public");
  for (const char* file :
       {"own/marlune-gdal.so", "shared/marlune-gdal.so", "public/marlune-gdal.so", "own/open.so"}) {
    WriteFile(file, "module");
    fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write);
  }
  fs::permissions("shared", fs::perms::all);                          // anyone may write
  fs::permissions("public", fs::perms::all | fs::perms::sticky_bit);  // as /tmp
  fs::permissions("own/open.so", fs::perms::others_write, fs::perm_options::add);
  const struct {
    const char* path;
    bool others;
  } cases[] = {
      {"own/marlune-gdal.so", false},    {"shared/marlune-gdal.so", true},
      {"public/marlune-gdal.so", false}, {"own/open.so", true},
      {"own/missing.so", true},
  };
  for (const auto& c : cases) EXPECT_EQ(OthersMayChange(c.path), c.others) << c.path;
}

}  // namespace marlune
