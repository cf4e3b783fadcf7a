#pragma once

#include <cstdint>
#include <iosfwd>
#include <optional>
#include <string>

#include "gis/ascii_grid.hpp"
#include "gis/georeference.hpp"
#include "model/observer.hpp"

namespace marlune {

// Snapshots of the landscape during a batch, as ESRI ASCII grids in one folder: habitat.asc
// with the habitat codes in force in year 1, once, when the first year of the batch ends; and
// run<r>_year<y>.asc with the number of animals per cell after dispersal, for every year y that
// is a multiple of `every` and for the last year, of every run r. When the batch's landscape
// changes over the years, habitat_year<y>.asc beside them holds the codes in force in year y,
// taken from the landscape as year y of the first run leaves it (every run changes its map in
// the same years). Each file appears whole. The grids carry the placement of the map's
// georeference when it has one an ASCII grid can state (with a .prj file beside each when the
// projection is known), and otherwise the grid's own frame.
//
// It only reads what the batch hands it, so the batch's draws and its output file are the same
// with or without snapshots.
class SnapshotWriter : public BatchObserver {
 public:
  // `georeference` is read when the first year ends, after the map was read; it holds the map's
  // georeference when the map came from a raster. A georeference that cannot be stated is
  // reported once on `warnings`.
  SnapshotWriter(std::string folder, int32_t every, const std::optional<Georeference>& georeference,
                 std::ostream& warnings);

  void BatchStarted(const Batch& batch) override;
  void YearEnded(const YearView& view) override;

 private:
  void Write(const std::string& name, const std::string& grid) const;
  void WriteHabitat(const std::string& name, const Landscape& landscape) const;

  std::string folder_;
  int32_t every_;
  const std::optional<Georeference>& georeference_;
  std::ostream& warnings_;
  bool started_ = false;
  bool scheduled_ = false;  // the batch's landscape changes in some years
  GridPlacement placement_;
  std::string projection_;  // written beside each grid when not empty
};

}  // namespace marlune
