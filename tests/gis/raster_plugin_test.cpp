// The raster module as the programs open it: a raster map read through the module gives the
// codes and the georeference the reader gives, grids of counts come through it too, and without
// a usable module a raster map is told with the text reader's message and what is missing.

#include "gis/raster_plugin.hpp"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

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

namespace marlune {
namespace {

namespace fs = std::filesystem;

// The user a test hands fixtures to as "another user": nobody.
constexpr uid_t kOtherUser = 65534;

// What the text reader says of map.bin, before what kept the raster reader from it.
const std::string kNotText =
    "map.bin line 1: \"II*\" is not a number (Invalid input); map.bin is not read as a GIS "
    "raster: ";

// A file in the module's place that is no module: taken, it fails to load with its name.
void PlantModule(const fs::path& folder) {
  fs::create_directories(folder);
  WriteFile((folder / kRasterModuleFile).string(), "planted");
}

std::string TooShort(const fs::path& folder) {
  const std::string module = (folder / kRasterModuleFile).string();
  return "the raster reader " + module + " cannot be loaded (" + module + ": file too short)";
}

// The folder an installed program looks in first is passed over while others may write on its
// way, and the build folder after it serves the map; alone, it is named with the reason.
TEST(RasterPlugin, AnInstalledFolderOthersMayWriteIsPassedOver) {
  const TempDir dir;
  fs::create_directory("shared");
  fs::permissions("shared", fs::perms::all);  // anyone may write, and no sticky bit
  const std::vector<RasterModuleFolder> folders =
      RasterModuleFolders((dir.path() / "shared/bin/marlune-cli").string());
  ASSERT_EQ(folders.size(), 2u);
  const std::string installed = folders[0].path;
  ASSERT_EQ(installed.rfind((dir.path() / "shared/lib/").string(), 0), 0u) << installed;
  EXPECT_EQ(installed.substr(installed.size() - 8), "/marlune");
  PlantModule(installed);
  WriteRaster("map.tif", "GTiff", Placed());
  WriteFile("map.bin", std::string("II*\0", 4));
  HabitatCodes codes;
  EXPECT_TRUE(RasterPlugin({}, folders).Read("map.tif", codes, {}));
  EXPECT_EQ(codes.columns, 12);
  EXPECT_RUN_ERROR_DESCRIBED(
      RasterPlugin({}, std::vector<RasterModuleFolder>{folders[0]}).Read("map.bin", codes, {}),
      kNotText + "the raster reader marlune-gdal.so is not loaded, as " + installed +
          " is not used: " + (dir.path() / "shared").string() + " may be written by other users");
}

// Each folder is followed from the root without resolving its links: a link leads only where
// its owner, who must be the user or root, sent it, and what it leads to is judged as any other
// path; the module itself is a regular file of the user or root that no one else may write.
TEST(RasterPlugin, AFolderOrModuleOthersMayChangeIsNamedWithWhy) {
  const TempDir dir;
  const fs::path d = dir.path();
  const std::string at = d.string() + "/";
  PlantModule("real");
  fs::create_directory("open");
  WriteFile("open/marlune-gdal.so", "planted");
  fs::permissions("open/marlune-gdal.so", fs::perms::others_write, fs::perm_options::add);
  fs::create_directory("linked");
  fs::create_symlink("../real/marlune-gdal.so", "linked/marlune-gdal.so");
  fs::create_directories("folder/marlune-gdal.so");
  fs::create_symlink("loop", "loop");
  fs::create_symlink("real", "via");
  // ".." after a link is the folder above where the link leads, not above the link.
  fs::create_directories("elsewhere/inner");
  fs::create_symlink("elsewhere/inner", "hop");
  PlantModule("shared/inner");
  fs::permissions("shared", fs::perms::all);
  fs::create_symlink("shared/inner", "sneaky");
  PlantModule("public/mine");
  fs::permissions("public", fs::perms::all | fs::perms::sticky_bit);  // as /tmp
  // Handed to another user where the test may.
  const bool root = geteuid() == 0;
  if (root) {
    fs::create_symlink("real", "their_link");
    ASSERT_EQ(lchown("their_link", kOtherUser, kOtherUser), 0);
    PlantModule("their_module");
    ASSERT_EQ(chown("their_module/marlune-gdal.so", kOtherUser, kOtherUser), 0);
    PlantModule("their_folder");
    ASSERT_EQ(chown("their_folder", kOtherUser, kOtherUser), 0);
    fs::create_symlink("their_folder", "mine_to_theirs");
    PlantModule("public/theirs");
    ASSERT_EQ(chown("public/theirs", kOtherUser, kOtherUser), 0);
  }
  const struct {
    const char* folder;
    bool needs_root;
    std::string problem;
  } cases[] = {
      {"real", false, TooShort(d / "real")},
      {"via", false, TooShort(d / "via")},
      {"hop/../../real", false, TooShort(d / "hop/../../real")},
      {"public/mine", false, TooShort(d / "public/mine")},
      {"open", false,
       "open is not used: " + at + "open/marlune-gdal.so may be written by other users"},
      {"linked", false, "linked is not used: " + at + "linked/marlune-gdal.so is a symbolic link"},
      {"folder", false,
       "folder is not used: " + at + "folder/marlune-gdal.so is not a regular file"},
      {"loop", false, "loop is not used: " + at + "loop leads through more than 40 symbolic links"},
      {"sneaky", false, "sneaky is not used: " + at + "shared may be written by other users"},
      {"their_link", true,
       "their_link is not used: the link " + at + "their_link belongs to another user"},
      {"their_module", true,
       "their_module is not used: " + at + "their_module/marlune-gdal.so belongs to another user"},
      {"their_folder", true,
       "their_folder is not used: " + at + "their_folder belongs to another user"},
      {"mine_to_theirs", true,
       "mine_to_theirs is not used: " + at + "their_folder belongs to another user"},
      {"public/theirs", true,
       "public/theirs is not used: " + at + "public/theirs belongs to another user"},
  };
  WriteFile("map.bin", std::string("II*\0", 4));
  for (const auto& c : cases) {
    if (c.needs_root && !root) continue;
    const std::string folder = at + c.folder;
    const RasterPlugin plugin({}, std::vector<RasterModuleFolder>{{folder, false, false}});
    HabitatCodes codes;
    const std::string problem =
        c.problem.rfind("the raster reader", 0) == 0
            ? c.problem
            : "the raster reader marlune-gdal.so is not loaded, as " + at + c.problem;
    EXPECT_RUN_ERROR_DESCRIBED(plugin.Read("map.bin", codes, {}), kNotText + problem);
  }
  if (!root) GTEST_SKIP() << "not root: no fixture can be handed to another user";
}

// The folder MARLUNE_PLUGIN_DIR names is the user's choice and is used even where it is risky,
// with a warning that says why; the module in it is held to the same rules as anywhere.
TEST(RasterPlugin, AChosenFolderThatIsRiskyIsUsedWithAWarning) {
  const TempDir dir;
  const std::string at = dir.path().string() + "/";
  // The build's module first, which the loader then holds under the name of its descriptor:
  // a planted module opened after it is loaded as itself all the same.
  WriteRaster("map.tif", "GTiff", Placed());
  HabitatCodes codes;
  ASSERT_TRUE(RasterPlugin().Read("map.tif", codes, {}));
  PlantModule("mods");
  PlantModule("own");
  PlantModule("shared");
  fs::permissions("shared", fs::perms::all);
  const bool root = geteuid() == 0;
  if (root) {
    PlantModule("theirs");
    ASSERT_EQ(chown("theirs/marlune-gdal.so", kOtherUser, kOtherUser), 0);
  }
  const struct {
    std::string folder;
    bool needs_root;
    std::string problem;
    std::vector<std::string> warnings;
  } cases[] = {
      {"mods",
       false,
       TooShort("mods"),
       {"MARLUNE_PLUGIN_DIR is a relative folder, so the raster reader mods/marlune-gdal.so is the "
        "one found from the working folder: a program run elsewhere opens whatever module lies "
        "there"}},
      {at + "shared",
       false,
       TooShort(at + "shared"),
       {"the raster reader " + at +
        "shared/marlune-gdal.so from MARLUNE_PLUGIN_DIR is opened "
        "though others may have changed it: " +
        at + "shared may be written by other users"}},
      {at + "own", false, TooShort(at + "own"), {}},
      {at + "theirs",
       true,
       "the raster reader marlune-gdal.so is not loaded, as " + at + "theirs is not used: " + at +
           "theirs/marlune-gdal.so belongs to another user",
       {}},
  };
  WriteFile("map.bin", std::string("II*\0", 4));
  for (const auto& c : cases) {
    if (c.needs_root && !root) continue;
    const ModuleFolder folder(c.folder);
    std::vector<std::string> warnings;
    const RasterPlugin plugin([&](const std::string& warning) { warnings.push_back(warning); });
    EXPECT_RUN_ERROR_DESCRIBED(plugin.Read("map.bin", codes, {}), kNotText + c.problem);
    EXPECT_EQ(warnings, c.warnings) << c.folder;
  }
  if (!root) GTEST_SKIP() << "not root: no module can be handed to another user";
}

}  // namespace
}  // namespace marlune
