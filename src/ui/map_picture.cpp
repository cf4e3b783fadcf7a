#include "ui/map_picture.hpp"

#include <algorithm>

#include "model/landscape.hpp"
#include "model/population.hpp"
#include "ui/map_colours.hpp"

namespace marlune {

namespace {

// The map cells a grid holds besides its border column and row 0: a failed map read can leave
// MAPDIMX and MAPDIMY apart from the grid, and only cells inside both are taken.
int32_t CellsWithin(int32_t dimension, int32_t grid_size) {
  return std::max(0, std::min(dimension, grid_size - 1));
}

// Columns of the habitat copied together (see CopyHabitat).
constexpr int32_t kColumnBlock = 64;

}  // namespace

MapPicture::MapPicture() {
  for (int code = 0; code < 256; ++code) {
    habitat_colours_[static_cast<size_t>(code)] = HabitatColour(static_cast<uint8_t>(code));
  }
}

void MapPicture::Build(const Landscape& landscape, const Population& population) {
  const Grid<uint8_t>& grid = landscape.HABITATMAP();
  const int32_t columns = CellsWithin(landscape.MAPDIMX(), grid.columns());
  const int32_t rows = CellsWithin(landscape.MAPDIMY(), grid.rows());
  const size_t cells = static_cast<size_t>(columns) * static_cast<size_t>(rows);
  taken_from_ = &landscape;
  taken_changes_ = landscape.codes_changes();
  // Each batch reads its map anew, most often the map of the batch before. The same habitat
  // keeps its picture and everything drawn from it; only the animals are taken anew.
  const bool same_size = cells > 0 && columns == columns_ && rows == rows_;
  if (same_size) {
    previous_habitat_.swap(habitat_);
    habitat_.resize(cells);
    CopyHabitat(landscape);
    if (habitat_ == previous_habitat_) {
      TakeAnimals(population);
      return;
    }
  }
  columns_ = columns;
  rows_ = rows;
  habitat_.resize(cells);
  counts_.assign(cells, 0);
  occupied_.clear();
  if (cells > 0) {
    if (!same_size) CopyHabitat(landscape);
    if (image_.width() != columns_ || image_.height() != rows_) {
      image_ = QImage(columns_, rows_, QImage::Format_RGB32);
    }
    PaintHabitat();
  } else {
    image_ = QImage();
  }
  ++map_generation_;
  TakeAnimals(population);
}

void MapPicture::UpdateAnimals(const Landscape& landscape, const Population& population) {
  if (&landscape != taken_from_ || landscape.codes_changes() != taken_changes_ ||
      columns_ != CellsWithin(landscape.MAPDIMX(), landscape.HABITATMAP().columns()) ||
      rows_ != CellsWithin(landscape.MAPDIMY(), landscape.HABITATMAP().rows())) {
    Build(landscape, population);
    return;
  }
  TakeAnimals(population);
}

void MapPicture::CopyHabitat(const Landscape& landscape) {
  // The grid keeps a column's rows together, one column after the other; the copy keeps a
  // row's columns together. Taken in blocks of columns, both sides stay in the cache.
  const Grid<uint8_t>& grid = landscape.HABITATMAP();
  const uint8_t* cells = &grid.at(0, 0);
  const auto stride = static_cast<size_t>(grid.rows());
  for (int32_t first = 1; first <= columns_; first += kColumnBlock) {
    const int32_t last = std::min(columns_, first + kColumnBlock - 1);
    for (int32_t row = 1; row <= rows_; ++row) {
      uint8_t* out = &habitat_[Offset(first, row)];
      const uint8_t* in = cells + static_cast<size_t>(first) * stride + static_cast<size_t>(row);
      for (int32_t column = first; column <= last; ++column, in += stride) *out++ = *in;
    }
  }
}

void MapPicture::PaintHabitat() {
  for (int32_t row = 1; row <= rows_; ++row) {
    auto* line = reinterpret_cast<QRgb*>(image_.scanLine(row - 1));
    const uint8_t* habitat = &habitat_[Offset(1, row)];
    for (int32_t x = 0; x < columns_; ++x) line[x] = habitat_colours_[habitat[x]];
  }
}

void MapPicture::TakeAnimals(const Population& population) {
  // The cells of the animals taken before show their habitat again.
  for (const size_t cell : occupied_) {
    counts_[cell] = 0;
    Pixel(cell) = habitat_colours_[habitat_[cell]];
  }
  occupied_.clear();
  int64_t animals = 0;
  for (const AGENT& animal : population.POPULATION) {
    const int32_t column = animal.COOR_X;
    const int32_t row = animal.COOR_Y;
    if (column < 1 || column > columns_ || row < 1 || row > rows_) continue;
    const size_t cell = Offset(column, row);
    if (counts_[cell]++ == 0) occupied_.push_back(cell);
    ++animals;
  }
  animals_ = animals;
  int32_t largest = 0;
  for (const size_t cell : occupied_) largest = std::max(largest, counts_[cell]);
  largest_count_ = largest;
  for (const size_t cell : occupied_) {
    Pixel(cell) = CountScaleColour(CountScaleIndex(counts_[cell], largest));
  }
  ++generation_;
}

}  // namespace marlune
