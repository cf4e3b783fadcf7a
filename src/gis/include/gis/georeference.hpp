#pragma once

#include <array>
#include <optional>
#include <string>

namespace marlune {

// Where a raster lies on the ground, as its file states it. The affine transform maps a cell
// corner (column c, row r, counted from 0 at the north-west corner) to the coordinates
// x = t[0] + c·t[1] + r·t[2], y = t[3] + c·t[4] + r·t[5]. Plain data without GDAL, so that
// writing snapshots needs no GIS library.
struct Georeference {
  std::optional<std::array<double, 6>> transform;  // empty when the file states none
  std::string projection;                          // WKT; empty when unknown
  std::optional<double> nodata;                    // the value that marks a cell without data
};

}  // namespace marlune
