#pragma once

#include <cstdint>
#include <iosfwd>
#include <optional>
#include <string>

#include "gis/ascii_grid.hpp"
#include "gis/georeference.hpp"
#include "model/display.hpp"

namespace marlune {

// Snapshots of the landscape during a batch, as ESRI ASCII grids in one folder: habitat.asc
// with the habitat codes, once, when the first year of the batch ends; and run<r>_year<y>.asc
// with the number of animals per cell after dispersal, for every year y that is a multiple of
// `every` and for the last year, of every run r. Each file appears whole. The grids carry the
// placement of the map's georeference when it has one an ASCII grid can state (with a .prj
// file beside each when the projection is known), and otherwise the grid's own frame.
//
// It wraps the front end's display and passes every call on, so the front end sees the batch
// as before; the model is only read, so the batch's draws and its output file are the same
// with or without snapshots.
class SnapshotDisplay : public Display {
 public:
  // `georeference` is read when the first year ends, after the map was read; it holds the map's
  // georeference when the map came from a raster. A georeference that cannot be stated is
  // reported once on `warnings`.
  SnapshotDisplay(Display& inner, std::string folder, int32_t every,
                  const std::optional<Georeference>& georeference, std::ostream& warnings);

  void ClearSeries(Series series) override { inner_.ClearSeries(series); }
  void AppendPoint(Series series, double x, double y) override { inner_.AppendPoint(series, x, y); }
  double UpperBound() const override { return inner_.UpperBound(); }
  void SetUpperBound(double value) override { inner_.SetUpperBound(value); }
  void SetMemoText(const std::string& text) override { inner_.SetMemoText(text); }
  void ProcessMessages() override { inner_.ProcessMessages(); }
  void YearEnded(const Model& model, int32_t year) override;

 private:
  void Write(const std::string& name, const std::string& grid) const;

  Display& inner_;
  std::string folder_;
  int32_t every_;
  const std::optional<Georeference>& georeference_;
  std::ostream& warnings_;
  bool started_ = false;
  GridPlacement placement_;
  std::string projection_;  // written beside each grid when not empty
};

}  // namespace marlune
