#pragma once

#include <optional>
#include <string>
#include <vector>

#include "gis/georeference.hpp"
#include "gis/raster_reader.hpp"
#include "model/landscape.hpp"

namespace marlune {

// Habitat maps from GIS rasters, read through GDAL: a GeoTIFF, an ESRI ASCII grid or any other
// single-band raster GDAL reads from a local file. Raster row 1 is the northern row, column 1
// the western column. A cell holding the band's NODATA value is code 0; every other cell must
// hold a whole number from 0 to 255. Formats that describe data elsewhere (VRT, web services)
// are left out, so a map is always the file itself. A grid of counts (a start grid) is read
// from the same rasters by the same rules, its cells whole numbers from 0 to 2147483647.
//
// The model calls Read only for files its text reader refused. The georeference of the raster
// last read is kept for the snapshots, which place their grids where the map lies; Read is
// const to the model, so that record is the one thing it changes. One object serves one model
// at a time. The programs reach it through the raster module (raster_module.cpp), which
// holds it with GDAL; only that module and the tests link GDAL.
class RasterMapFormat : public RasterReader {
 public:
  RasterMapFormat();

  // False when GDAL cannot open the file as a raster; RunError naming the file when it can but
  // the raster is no habitat map (several bands, a cell that is no code) or cannot be read.
  bool Read(const std::string& path, HabitatCodes& map, const BatchLimits& limits) const override;
  // The same for a grid of counts. A grid is not the map, so the georeference record stays as
  // it was.
  bool ReadCounts(const std::string& path, CountGrid& grid,
                  const BatchLimits& limits) const override;

  // The georeference of the raster the last successful Read took; empty before one and after a
  // Read that failed. A map the text reader takes never comes here and leaves it as it was, so
  // a front end that wants the georeference of the map of a batch gives each batch its reader.
  const std::optional<Georeference>& georeference() const override { return georeference_; }

 private:
  std::vector<std::string> drivers_;       // the drivers a map may come from
  std::vector<const char*> driver_names_;  // the same, as GDAL takes them: ends in nullptr
  mutable std::optional<Georeference> georeference_;
};

}  // namespace marlune
