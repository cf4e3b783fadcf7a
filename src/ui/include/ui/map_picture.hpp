#pragma once

#include <QImage>
#include <array>
#include <cstdint>
#include <vector>

namespace marlune {

class Landscape;
class Population;

// The landscape as the window shows it: a copy of the habitat map and of the number of living
// animals in each cell, taken from the model at one moment, and the picture of both with one
// pixel per cell. Cells without animals show their habitat; the others the colour of their
// count on the count scale, from 1 to the largest count of the moment.
class MapPicture {
 public:
  MapPicture();

  // Takes the map cells 1..MAPDIMX by 1..MAPDIMY and counts the animals of the population in
  // them. An animal outside the map is not counted.
  void Build(const Landscape& landscape, const Population& population);
  // Counts the animals anew on the map taken by the last Build: the work follows the number of
  // animals, not the map's area. When the landscape's codes changed since (a batch whose
  // landscape changes in some years, or another landscape), or its map has another size, the
  // landscape is taken whole, as Build takes it.
  void UpdateAnimals(const Landscape& landscape, const Population& population);

  int32_t columns() const { return columns_; }
  int32_t rows() const { return rows_; }
  bool empty() const { return columns_ == 0 || rows_ == 0; }
  // A cell by its column and row as the map file numbers them, from 1.
  uint8_t Habitat(int32_t column, int32_t row) const { return habitat_[Offset(column, row)]; }
  int32_t Count(int32_t column, int32_t row) const { return counts_[Offset(column, row)]; }
  // The cells with animals, as offsets row after row ((row - 1) * columns + column - 1), and a
  // cell's count by its offset.
  const std::vector<size_t>& occupied() const { return occupied_; }
  int32_t CountAt(size_t offset) const { return counts_[offset]; }
  int32_t largest_count() const { return largest_count_; }
  int64_t animals() const { return animals_; }
  QRgb HabitatColourOf(uint8_t code) const { return habitat_colours_[code]; }

  // Pixel (column - 1, row - 1) is the cell (column, row): row 1, the top row of the map file,
  // at the top. A null image while there is no map.
  const QImage& image() const { return image_; }
  // Change whenever the picture changes, and whenever the map is taken anew.
  uint64_t generation() const { return generation_; }
  uint64_t map_generation() const { return map_generation_; }

 private:
  size_t Offset(int32_t column, int32_t row) const {
    return static_cast<size_t>(row - 1) * static_cast<size_t>(columns_) +
           static_cast<size_t>(column - 1);
  }
  QRgb& Pixel(size_t offset) {
    const auto columns = static_cast<size_t>(columns_);
    return reinterpret_cast<QRgb*>(
        image_.scanLine(static_cast<int>(offset / columns)))[offset % columns];
  }
  void CopyHabitat(const Landscape& landscape);
  void PaintHabitat();
  void TakeAnimals(const Population& population);

  std::array<QRgb, 256> habitat_colours_;
  // The landscape the habitat was taken from, and its count of code changes then.
  const Landscape* taken_from_ = nullptr;
  uint64_t taken_changes_ = 0;
  int32_t columns_ = 0;
  int32_t rows_ = 0;
  std::vector<uint8_t> habitat_;           // row after row, as the image
  std::vector<uint8_t> previous_habitat_;  // the habitat before the last Build, to compare
  std::vector<int32_t> counts_;
  std::vector<size_t> occupied_;
  int32_t largest_count_ = 0;
  int64_t animals_ = 0;
  QImage image_;
  uint64_t generation_ = 0;
  uint64_t map_generation_ = 0;
};

}  // namespace marlune
