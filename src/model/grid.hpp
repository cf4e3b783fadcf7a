#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

#include "error.hpp"

namespace marlune {

// A grid of cells indexed [column][row], stored column after column in one block. Every access
// through at() or Index() is checked against both bounds ("Range check error").
template <typename T>
class Grid {
 public:
  int32_t columns() const { return columns_; }
  int32_t rows() const { return rows_; }

  // The position of cell (x, y) in the storage, checked against both bounds.
  size_t Index(int32_t x, int32_t y) const {
    if (static_cast<uint32_t>(x) >= static_cast<uint32_t>(columns_) ||
        static_cast<uint32_t>(y) >= static_cast<uint32_t>(rows_)) {
      throw RunError(msg::kRangeCheck);
    }
    return static_cast<size_t>(x) * static_cast<size_t>(rows_) + static_cast<size_t>(y);
  }
  T& at(int32_t x, int32_t y) { return cells_[Index(x, y)]; }
  const T& at(int32_t x, int32_t y) const { return cells_[Index(x, y)]; }

  // A cell by a position that Index() gave for a grid of the same shape.
  T& operator[](size_t index) { return cells_[index]; }

  template <typename U>
  bool SameShape(const Grid<U>& other) const {
    return columns_ == other.columns() && rows_ == other.rows();
  }

  // Gives the grid a new shape: cells inside both the old and the new shape keep their values,
  // every other cell is 0. A negative column count, or a negative row count with at least one
  // column, is a "Range check error".
  void Resize(int32_t columns, int32_t rows) {
    if (columns < 0 || (columns > 0 && rows < 0)) throw RunError(msg::kRangeCheck);
    if (columns == 0) rows = rows < 0 ? 0 : rows;
    if (columns == columns_ && rows == rows_) return;
    std::vector<T> cells(static_cast<size_t>(columns) * static_cast<size_t>(rows), T{});
    const int32_t keep_x = columns < columns_ ? columns : columns_;
    const int32_t keep_y = rows < rows_ ? rows : rows_;
    for (int32_t x = 0; x < keep_x; ++x) {
      for (int32_t y = 0; y < keep_y; ++y) {
        cells[static_cast<size_t>(x) * rows + y] = cells_[static_cast<size_t>(x) * rows_ + y];
      }
    }
    cells_.swap(cells);
    columns_ = columns;
    rows_ = rows;
  }

  // Sets every cell to 0.
  void Clear() { std::fill(cells_.begin(), cells_.end(), T{}); }

 private:
  int32_t columns_ = 0;
  int32_t rows_ = 0;
  std::vector<T> cells_;
};

}  // namespace marlune
