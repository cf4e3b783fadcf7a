#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "gis/georeference.hpp"

namespace marlune {

// Where an ESRI ASCII grid lies: the lower left corner of its south-western cell and the side
// of a cell. The default is the grid's own frame, one unit per cell with the origin at 0, 0.
struct GridPlacement {
  double xllcorner = 0;
  double yllcorner = 0;
  double cellsize = 1;

  bool operator==(const GridPlacement&) const = default;
};

// The placement that a raster's georeference gives a grid of `rows` rows, when an ASCII grid
// can state it: a transform without rotation, with square cells and the first row the northern
// one. Empty when there is no transform or the grid cannot hold it.
std::optional<GridPlacement> PlacementOf(const Georeference& georeference, int32_t rows);

// An ESRI ASCII grid: the lines ncols, nrows, xllcorner, yllcorner and cellsize, then one line
// of values per row, the northern row first, values separated by a blank; every line ends in
// LF. `cells` holds columns × rows values, row after row. Numbers in the header are the
// shortest text in fixed notation that reads back to the same double.
std::string AsciiGridText(const GridPlacement& placement, int32_t columns, int32_t rows,
                          std::span<const int32_t> cells);

// The same with a share of runs in every cell, runs[i] / of as the shortest text that reads back
// to the double in fixed notation (0, 0.5, 0.3333333333333333, 1); every cell is 0 when `of`
// is 0.
std::string AsciiGridShares(const GridPlacement& placement, int32_t columns, int32_t rows,
                            std::span<const int32_t> runs, int32_t of);

}  // namespace marlune
