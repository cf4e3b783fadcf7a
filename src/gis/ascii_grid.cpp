/*
 * Writes grids as ESRI ASCII text and works out where such a grid lies from a raster's affine
 * transform. PlacementOf gives the placement for the header, or nothing when the format cannot
 * express the transform. AsciiGridText and AsciiGridShares both go through GridText and differ
 * only in the function that turns a cell's index into text.
 */
#include "gis/ascii_grid.hpp"

#include <cmath>

#include "model/doubletext.hpp"
#include "model/error.hpp"

namespace marlune {

namespace {

// Fixed notation, which every reader of the format takes; long only for values no map has.
std::string ShortestText(double value) {
  return FixedDoubleText(value);
}

}  // namespace

std::optional<GridPlacement> PlacementOf(const Georeference& georeference, int32_t rows) {
  if (!georeference.transform) return std::nullopt;
  const std::array<double, 6>& t = *georeference.transform;
  for (const double value : t) {
    if (!std::isfinite(value)) return std::nullopt;
  }
  // The header has a single cell size and no rotation, so the column and row steps must match
  // exactly in size; the row step is negative because the first row is the northern one.
  if (t[2] != 0 || t[4] != 0 || !(t[1] > 0) || t[5] != -t[1]) return std::nullopt;
  // The transform starts at the top left corner and the header wants the lower left. With t[3] =
  // 500, t[5] = -10 and 20 rows, yllcorner is 500 - 200 = 300.
  return GridPlacement{t[0], t[3] + rows * t[5], t[1]};
}

namespace {

// The header and the rows of an ASCII grid, each cell's text from `cell`.
template <typename CellText>
std::string GridText(const GridPlacement& placement, int32_t columns, int32_t rows, size_t cells,
                     const CellText& cell) {
  std::string text = "ncols " + std::to_string(columns) + "\nnrows " + std::to_string(rows) +
                     "\nxllcorner " + ShortestText(placement.xllcorner) + "\nyllcorner " +
                     ShortestText(placement.yllcorner) + "\ncellsize " +
                     ShortestText(placement.cellsize) + '\n';
  // A grid without columns or rows is the header alone, and its cell count is not checked.
  if (columns <= 0 || rows <= 0) return text;
  // Multiplied as size_t, since the product of two int32_t sizes can overflow int32_t.
  if (cells != static_cast<size_t>(columns) * static_cast<size_t>(rows)) {
    throw RunError(msg::kRangeCheck);
  }
  text.reserve(text.size() + cells * 3);
  size_t i = 0;
  for (int32_t y = 0; y < rows; ++y) {
    for (int32_t x = 0; x < columns; ++x) {
      if (x > 0) text += ' ';
      text += cell(i++);
    }
    text += '\n';
  }
  return text;
}

}  // namespace

std::string AsciiGridText(const GridPlacement& placement, int32_t columns, int32_t rows,
                          std::span<const int32_t> cells) {
  return GridText(placement, columns, rows, cells.size(),
                  [&cells](size_t i) { return std::to_string(cells[i]); });
}

std::string AsciiGridShares(const GridPlacement& placement, int32_t columns, int32_t rows,
                            std::span<const int32_t> runs, int32_t of) {
  // The return type is spelled out because the two returns differ, a literal and a string. Testing
  // `of` first also keeps the division from a zero divisor; 2 runs of 8 give 0.25.
  return GridText(placement, columns, rows, runs.size(), [&runs, of](size_t i) -> std::string {
    if (of <= 0 || runs[i] == 0) return "0";
    return FixedDoubleText(static_cast<double>(runs[i]) / static_cast<double>(of));
  });
}

}  // namespace marlune
