#include "model/landscape.hpp"

#include <algorithm>
#include <new>

#include "model/error.hpp"

namespace marlune {

void Landscape::ClearCounts() {
  if (counted_overflow_) {
    ABUNDANCEMAP_.Clear();
    MALESMAP_.Clear();
  } else {
    ABUNDANCEMAP_.ClearCells(counted_cells_.data(), counted_);
    MALESMAP_.ClearCells(counted_cells_.data(), counted_);
  }
  counted_ = 0;
  counted_overflow_ = false;
}

void Landscape::MakeRoomForCounted() {
  const size_t area =
      static_cast<size_t>(ABUNDANCEMAP_.columns()) * static_cast<size_t>(ABUNDANCEMAP_.rows());
  const size_t limit = area / 16;
  if (!counted_overflow_ && counted_cells_.size() < limit) {
    try {
      counted_cells_.resize(std::min(limit, std::max<size_t>(1024, 2 * counted_cells_.size())));
      return;
    } catch (const std::bad_alloc&) {
      // Given up like a list that grew too long.
    }
  }
  // From here on the entries mean nothing; they are written from the start again.
  counted_overflow_ = true;
  counted_ = 0;
  if (counted_cells_.empty()) counted_cells_.resize(1);
}

void Landscape::CheckGridShapes() const {
  if (!HABITATMAP_.SameShape(MALESMAP_) || !HABITATMAP_.SameShape(ABUNDANCEMAP_)) {
    throw RunError(msg::kRangeCheck);
  }
}

}  // namespace marlune
