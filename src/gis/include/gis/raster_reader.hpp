#pragma once

#include <optional>

#include "gis/georeference.hpp"
#include "model/landscape.hpp"

namespace marlune {

// A reader of habitat maps and grids of counts from GIS rasters, as the front ends see it: a
// MapFormat that also tells where the raster it last read as a map lies, for the snapshots.
// The raster reader proper lives in a module the programs open at run time (RasterPlugin), so
// that this interface carries nothing of the GIS library behind it.
class RasterReader : public MapFormat {
 public:
  // The georeference of the raster the last successful Read took; empty before one and after a
  // Read that failed.
  virtual const std::optional<Georeference>& georeference() const = 0;
};

}  // namespace marlune
