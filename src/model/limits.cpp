/*
 * Checks a grid's size against a run's limit of cells and words the messages for too many cells or
 * animals.
 */
#include "model/limits.hpp"

#include "model/error.hpp"

namespace marlune {

void RequireCells(const BatchLimits& limits, const std::string& file, const char* what,
                  int64_t columns, int64_t rows) {
  // Sizes below 1 pass without an error here; a negative one would turn into a huge count in the
  // unsigned casts.
  if (columns < 1 || rows < 1) return;
  // Both sizes are below 2^31, so their product fits.
  const auto cells = static_cast<uint64_t>(columns) * static_cast<uint64_t>(rows);
  // The limit itself is allowed: with 10000 cells, 100 by 100 passes and 101 by 100 throws.
  if (cells <= limits.cells) return;
  throw RunError(msg::kOutOfMemory, (file.empty() ? std::string() : file + ": ") + "a " + what +
                                        " of " + std::to_string(columns) + " columns and " +
                                        std::to_string(rows) + " rows has more than " +
                                        std::to_string(limits.cells) + " cells" +
                                        limits.RaisedBy("max-cells"));
}

std::string MoreThanARunHolds(const BatchLimits& limits) {
  return "more than the " + std::to_string(limits.animals) + " a run holds" +
         limits.RaisedBy("max-animals");
}

}  // namespace marlune
