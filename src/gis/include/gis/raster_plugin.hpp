#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "gis/georeference.hpp"
#include "gis/raster_reader.hpp"

namespace marlune {

// The file of the raster module: the raster reader with GDAL, which the programs open only when
// a map is not map text, so that a batch on a map text starts without GDAL and the hundred
// libraries it brings. The messages spell the name out, so that they can be looked up.
inline constexpr const char* kRasterModuleFile = "marlune-gdal.so";
// The environment variable that names the folder of the raster module.
inline constexpr const char* kRasterModuleVariable = "MARLUNE_PLUGIN_DIR";

// A folder where the raster module is looked for.
struct RasterModuleFolder {
  std::string path;
  // Named by MARLUNE_PLUGIN_DIR: the user's choice, searched even where others may change it,
  // with a warning that says why that is a risk.
  bool chosen = false;
  // The folder of the build that made the program: left out of the message that the module is
  // missing while the folder itself is gone, as it is wherever the program was installed.
  bool built = false;
};

// The folders where the program whose file is `program` looks for the raster module, in order:
// the folder MARLUNE_PLUGIN_DIR names, alone, when it is set and not empty; otherwise the folder
// beside the program where it is installed (../lib/<multiarch>/marlune from bin/; none for an
// empty `program`), then the build folder that made it. A folder other than the chosen one is
// used only while no one else can change it (OthersMayChange).
std::vector<RasterModuleFolder> RasterModuleFolders(const std::string& program);
// The folders of this program, whose file /proc/self/exe names.
std::vector<RasterModuleFolder> RasterModuleFolders();

// Whether a user other than the one running the program (or the system's) could have put or
// changed what `path` names. The path is followed from the root (from the working folder for a
// relative one) one entry at a time, without letting the system resolve a symbolic link: every
// entry on the way and the last one belong to root or to the user, and none may be written by
// others, unless it is a folder with the sticky bit (as /tmp), where only an entry's owner may
// rename or remove it. A symbolic link on the way must belong to root or to the user (its
// permissions mean nothing: whoever owns it may point it elsewhere), and what it points to is
// judged by the same rules from the folder the link lies in, so that a link leads only where the
// user or the system sent it. True for a path that does not exist.
bool OthersMayChange(const std::string& path);

// The raster reader of the raster module, opened on the first map or grid the text reader
// refuses. Without the module (or with one that cannot be opened) such a file is told with the
// text reader's message and what is missing; a folder that others may change is passed over,
// and named with the reason. The module is opened as a descriptor, checked (a regular file of
// root or the user that no one else may write) and loaded through that descriptor, so that the
// file loaded is the file checked. It is never unloaded, since GDAL keeps state for the process.
// One object serves one model at a time, as the reader it holds.
class RasterPlugin : public RasterReader {
 public:
  // Told a warning that does not stop the reading: one line, without "warning: " or line end.
  using Warn = std::function<void(const std::string& warning)>;

  // Looks for the module in `folders`, or in this program's (RasterModuleFolders()) when none
  // are given; a risky module folder the user chose is told to `warn`, if any.
  explicit RasterPlugin(Warn warn = {},
                        std::optional<std::vector<RasterModuleFolder>> folders = std::nullopt);
  ~RasterPlugin() override;
  RasterPlugin(const RasterPlugin&) = delete;
  RasterPlugin& operator=(const RasterPlugin&) = delete;

  bool Read(const std::string& path, HabitatCodes& map, const BatchLimits& limits) const override;
  bool ReadCounts(const std::string& path, CountGrid& grid,
                  const BatchLimits& limits) const override;
  const std::optional<Georeference>& georeference() const override;

 private:
  // The module's reader; empty, with the reason in `problem`, when it cannot be had.
  const RasterReader* Reader(std::string& problem) const;

  Warn warn_;
  std::optional<std::vector<RasterModuleFolder>> folders_;
  mutable std::unique_ptr<RasterReader> reader_;
  // The reader's georeference, copied after each map it reads: this record is the object's own,
  // so that a reference to it taken before the module is opened (the snapshots keep one) holds.
  mutable std::optional<Georeference> georeference_;
};

}  // namespace marlune
