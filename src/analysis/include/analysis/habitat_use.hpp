#pragma once

#include <cstdint>
#include <vector>

#include "model/observer.hpp"

namespace marlune {

// Where the animals of a batch lived: every individual counted at the end of a year (the count
// that output.txt holds for that year) is one animal-year, placed in the cell it stands on.
// Tells a user whether the sink cells were ever reached, and so whether the sink factor could
// shape the result at all. The walk within a year is not seen: a disperser that passes a cell
// without ending the year there does not count for it.
struct HabitatUse {
  int64_t animal_years = 0;            // the sum of the yearly counts of every run
  int64_t sink_animal_years = 0;       // of those, in cells of code 1
  int64_t habitat_cells = 0;           // map cells of a code above 0, sink cells included
  int64_t sink_cells = 0;              // map cells of code 1
  int64_t habitat_cells_occupied = 0;  // habitat cells where some year ended with an animal
  int64_t sink_cells_occupied = 0;     // sink cells likewise

  // sink_animal_years / animal_years; NaN when no animal-year was counted.
  double SinkShare() const;
};

// Collects HabitatUse over the years of a batch from the landscape and population as each year
// leaves them. The map is counted at the first year ended after Reset(); a batch keeps one map
// throughout.
class HabitatUseRecorder : public BatchObserver {
 public:
  // Forgets the previous batch.
  void Reset();
  void YearEnded(const YearView& view) override;
  const HabitatUse& use() const { return use_; }

 private:
  HabitatUse use_;
  std::vector<bool> occupied_;  // per grid cell in the grid's storage order
  bool map_counted_ = false;
};

}  // namespace marlune
