#pragma once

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

// The folders where the raster module is looked for, in order: the folder MARLUNE_PLUGIN_DIR
// names, alone, when it is set and not empty; otherwise the folder beside the program where it
// is installed (../lib/<multiarch>/marlune from bin/), then the build folder that made it, when
// the module there cannot be changed by others (OthersMayChange).
std::vector<std::string> RasterModuleFolders();

// Whether a user other than the one running the program (or the system's) could have put or
// changed the file at `path`: the file or a folder on its way from the root belongs to another
// user, or may be written by others (a folder with the sticky bit, as /tmp, leaves its entries
// to their owners). True for a path that does not exist.
bool OthersMayChange(const std::string& path);

// The raster reader of the raster module, opened on the first map or grid the text reader
// refuses. Without the module (or with one that cannot be opened) such a file is told with the
// text reader's message and what is missing; the module is never unloaded, since GDAL keeps
// state for the process. One object serves one model at a time, as the reader it holds.
class RasterPlugin : public RasterReader {
 public:
  RasterPlugin();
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

  mutable std::unique_ptr<RasterReader> reader_;
  // The reader's georeference, copied after each map it reads: this record is the object's own,
  // so that a reference to it taken before the module is opened (the snapshots keep one) holds.
  mutable std::optional<Georeference> georeference_;
};

}  // namespace marlune
