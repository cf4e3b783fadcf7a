#pragma once

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <type_traits>
#include <utility>

#include "error.hpp"

namespace marlune {

// A grid of cells indexed [column][row], stored column after column in one block. Every access
// through at() or Index() is checked against both bounds ("Range check error").
//
// The grid knows when all its cells are 0 (when new, after Clear() and after ClearCells()), so
// that clearing a grid that is already clear costs nothing. A new block is taken zeroed from the
// system, which on the usual systems maps its pages only when they are first written: a large
// grid of which little is used costs little memory.
//
// An owner that writes only a few cells may write them through data() and keep a list of them,
// then clear just those with ClearCells(). Writes through at() are not on any such list: after
// one, ClearCells() clears the whole grid.
template <typename T>
class Grid {
  static_assert(std::is_trivially_copyable_v<T>, "cells are copied as bytes");

 public:
  Grid() = default;
  Grid(const Grid& other) { *this = other; }
  Grid& operator=(const Grid& other) {
    if (this == &other) return *this;
    Storage cells = Allocate(other.size());
    if (other.size() > 0) std::memcpy(cells.get(), other.cells_.get(), other.size() * sizeof(T));
    cells_ = std::move(cells);
    columns_ = other.columns_;
    rows_ = other.rows_;
    contents_ = other.contents_;
    return *this;
  }
  // A grid moved from is left empty.
  Grid(Grid&& other) noexcept { *this = std::move(other); }
  Grid& operator=(Grid&& other) noexcept {
    if (this == &other) return *this;
    cells_ = std::move(other.cells_);
    columns_ = std::exchange(other.columns_, 0);
    rows_ = std::exchange(other.rows_, 0);
    contents_ = std::exchange(other.contents_, Contents::kZero);
    return *this;
  }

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
  T& at(int32_t x, int32_t y) {
    const size_t index = Index(x, y);
    contents_ = Contents::kAny;
    return cells_[index];
  }
  const T& at(int32_t x, int32_t y) const { return cells_[Index(x, y)]; }

  // A cell by a position that Index() gave for a grid of the same shape.
  T& operator[](size_t index) { return data()[index]; }
  const T& operator[](size_t index) const { return cells_[index]; }

  // The cells in storage order. Cells written through the mutable block must be cleared by
  // the writer: listed for ClearCells(), or by Clear().
  T* data() {
    if (contents_ == Contents::kZero) contents_ = Contents::kListed;
    return cells_.get();
  }
  const T* data() const { return cells_.get(); }

  template <typename U>
  bool SameShape(const Grid<U>& other) const {
    return columns_ == other.columns() && rows_ == other.rows();
  }

  // Gives the grid a new shape: cells inside both the old and the new shape keep their values,
  // every other cell is 0. A negative column count, or a negative row count with at least one
  // column, is a "Range check error". "Out of memory" when the block cannot be had.
  void Resize(int32_t columns, int32_t rows) {
    if (columns < 0 || (columns > 0 && rows < 0)) throw RunError(msg::kRangeCheck);
    if (columns == 0) rows = rows < 0 ? 0 : rows;
    if (columns == columns_ && rows == rows_) return;
    Storage cells = Allocate(static_cast<size_t>(columns) * static_cast<size_t>(rows));
    const int32_t keep_x = columns < columns_ ? columns : columns_;
    const int32_t keep_y = rows < rows_ ? rows : rows_;
    const bool carry = contents_ != Contents::kZero && keep_x > 0 && keep_y > 0;
    if (carry) {
      for (int32_t x = 0; x < keep_x; ++x) {
        std::memcpy(cells.get() + static_cast<size_t>(x) * static_cast<size_t>(rows),
                    cells_.get() + static_cast<size_t>(x) * static_cast<size_t>(rows_),
                    static_cast<size_t>(keep_y) * sizeof(T));
      }
    }
    cells_ = std::move(cells);
    columns_ = columns;
    rows_ = rows;
    // A list of written cells does not survive the change of shape.
    contents_ = carry ? Contents::kAny : Contents::kZero;
  }

  // Sets every cell to 0.
  void Clear() {
    if (contents_ != Contents::kZero && size() > 0)
      std::memset(cells_.get(), 0, size() * sizeof(T));
    contents_ = Contents::kZero;
  }

  // Sets the listed cells to 0, which clears the grid when they are all the cells written
  // through data() since it was last clear; after a write through at() it clears every cell.
  // Positions beyond the grid (from a list kept across a change of shape) are skipped.
  void ClearCells(const size_t* cells, size_t count) {
    if (contents_ == Contents::kAny) {
      Clear();
      return;
    }
    if (contents_ == Contents::kListed) {
      const size_t end = size();
      for (size_t i = 0; i < count; ++i) {
        if (cells[i] < end) cells_[cells[i]] = T{};
      }
    }
    contents_ = Contents::kZero;
  }

  // True when every cell is known to be 0.
  bool IsClear() const { return contents_ == Contents::kZero; }

 private:
  enum class Contents : uint8_t {
    kZero,    // every cell is 0
    kListed,  // written through data() since the last clear
    kAny,     // written through at(), or carried over by Resize()
  };
  struct Free {
    void operator()(T* cells) const { std::free(cells); }
  };
  using Storage = std::unique_ptr<T[], Free>;

  size_t size() const { return static_cast<size_t>(columns_) * static_cast<size_t>(rows_); }

  static Storage Allocate(size_t count) {
    if (count == 0) return Storage();
    void* cells = std::calloc(count, sizeof(T));
    if (cells == nullptr) throw RunError(msg::kOutOfMemory);
    return Storage(static_cast<T*>(cells));
  }

  int32_t columns_ = 0;
  int32_t rows_ = 0;
  Storage cells_;
  Contents contents_ = Contents::kZero;
};

}  // namespace marlune
