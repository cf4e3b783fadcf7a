/*
 * Writes the state of a running batch to disk as ASCII grids: habitat codes and animals per cell.
 * The batch reports its start, which tells whether maps are scheduled, and then each year's end.
 * The first year's end fixes the placement and projection that later grids share. Grids are built
 * row by row in memory and handed over as complete text.
 */
#include "gis/snapshots.hpp"

#include <algorithm>
#include <filesystem>
#include <ostream>
#include <vector>

#include "analysis/atomic_file.hpp"
#include "model/batch.hpp"
#include "model/error.hpp"

namespace marlune {

// An interval below 1 becomes 1, so the remainder taken in YearEnded never divides by zero.
SnapshotWriter::SnapshotWriter(std::string folder, int32_t every,
                               const std::optional<Georeference>& georeference,
                               std::ostream& warnings)
    : folder_(std::move(folder)),
      every_(std::max(every, 1)),
      georeference_(georeference),
      warnings_(warnings) {}

void SnapshotWriter::YearEnded(const YearView& view) {
  const int32_t year = view.year;
  // A negative size would wrap to a huge value when cast to size_t.
  const int32_t columns = std::max(view.landscape.MAPDIMX(), 0);
  const int32_t rows = std::max(view.landscape.MAPDIMY(), 0);
  if (!started_) {
    started_ = true;
    // The map was read once, before the batch: its placement holds for every snapshot.
    if (georeference_) {
      if (const auto placement = PlacementOf(*georeference_, rows)) {
        placement_ = *placement;
        projection_ = georeference_->projection;
      } else if (georeference_->transform) {
        warnings_ << "warning: the map's cells are not square and aligned north-up, so the "
                     "snapshots are in the grid's own frame (xllcorner 0, yllcorner 0, "
                     "cellsize 1)\n";
      }
    }
    // Must follow the placement above, which this grid already carries.
    WriteHabitat("habitat", view.landscape);
  }
  // With every_ 5 and 12 years, years 5, 10 and 12 pass.
  if (year % every_ != 0 && year != view.years) return;
  // Run 1 suffices: each run restarts from the first map and follows the same schedule.
  if (scheduled_ && view.run == 1) {
    WriteHabitat("habitat_year" + std::to_string(year), view.landscape);
  }

  // Counted from the population itself: ABUNDANCEMAP holds the settlers only.
  std::vector<int32_t> counts(static_cast<size_t>(columns) * static_cast<size_t>(rows), 0);
  for (const AGENT& animal : view.population.POPULATION) {
    // Coordinates count from 1; checked first because the index below is unchecked.
    if (animal.COOR_X < 1 || animal.COOR_X > columns || animal.COOR_Y < 1 || animal.COOR_Y > rows) {
      throw RunError(msg::kRangeCheck);
    }
    // With 4 columns, column 3 of row 2 is index 1 * 4 + 2 = 6.
    ++counts[static_cast<size_t>(animal.COOR_Y - 1) * static_cast<size_t>(columns) +
             static_cast<size_t>(animal.COOR_X - 1)];
  }
  Write("run" + std::to_string(view.run) + "_year" + std::to_string(year),
        AsciiGridText(placement_, columns, rows, counts));
}

void SnapshotWriter::BatchStarted(const Batch& batch) {
  scheduled_ = !batch.parameters().LANDSCAPE.empty();
}

void SnapshotWriter::WriteHabitat(const std::string& name, const Landscape& landscape) const {
  // The codes as they stand: a year's view holds the map in force in that year.
  const int32_t columns = std::max(landscape.MAPDIMX(), 0);
  const int32_t rows = std::max(landscape.MAPDIMY(), 0);
  std::vector<int32_t> codes;
  codes.reserve(static_cast<size_t>(columns) * static_cast<size_t>(rows));
  // Rows form the outer loop to match the layout of the animal counts.
  for (int32_t y = 1; y <= rows; ++y) {
    for (int32_t x = 1; x <= columns; ++x) codes.push_back(landscape.HABITATMAP().at(x, y));
  }
  Write(name, AsciiGridText(placement_, columns, rows, codes));
}

void SnapshotWriter::Write(const std::string& name, const std::string& grid) const {
  const std::filesystem::path base = std::filesystem::path(folder_) / name;
  WriteFileAtomically(base.string() + ".asc", grid);
  // Without a usable placement the projection stays empty, so no .prj is written.
  if (!projection_.empty()) WriteFileAtomically(base.string() + ".prj", projection_ + '\n');
}

}  // namespace marlune
