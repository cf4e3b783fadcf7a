#include "analysis/habitat_use.hpp"

#include <limits>

namespace marlune {

namespace {

constexpr uint8_t kSinkCode = 1;

}  // namespace

double HabitatUse::SinkShare() const {
  if (animal_years == 0) return std::numeric_limits<double>::quiet_NaN();
  return static_cast<double>(sink_animal_years) / static_cast<double>(animal_years);
}

void HabitatUseRecorder::Reset() {
  use_ = HabitatUse{};
  occupied_.clear();
  map_counted_ = false;
}

void HabitatUseRecorder::YearEnded(const YearView& view) {
  const Grid<uint8_t>& habitat = view.landscape.HABITATMAP();
  if (!map_counted_) {
    // Column 0 and row 0 hold code 0, so the whole grid counts as the map.
    for (int32_t x = 0; x < habitat.columns(); ++x) {
      for (int32_t y = 0; y < habitat.rows(); ++y) {
        const uint8_t code = habitat.at(x, y);
        if (code > 0) ++use_.habitat_cells;
        if (code == kSinkCode) ++use_.sink_cells;
      }
    }
    occupied_.assign(static_cast<size_t>(habitat.columns()) * static_cast<size_t>(habitat.rows()),
                     false);
    map_counted_ = true;
  }
  // Every individual on the list is one animal-year; only where it stands needs the loop.
  use_.animal_years += view.population.POPULATION.size();
  for (const AGENT& individual : view.population.POPULATION) {
    const size_t cell = habitat.Index(individual.COOR_X, individual.COOR_Y);
    const uint8_t code = habitat[cell];
    if (code == kSinkCode) ++use_.sink_animal_years;
    if (occupied_[cell]) continue;
    occupied_[cell] = true;
    if (code > 0) ++use_.habitat_cells_occupied;
    if (code == kSinkCode) ++use_.sink_cells_occupied;
  }
}

}  // namespace marlune
