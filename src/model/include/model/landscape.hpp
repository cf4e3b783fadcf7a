#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "grid.hpp"
#include "limits.hpp"

namespace marlune {

class MapText;  // the bytes of a map file as they are read (mapfile.cpp)
class Cycle;

// A habitat map read from a file in a format other than the map text: its size and codes,
// row 1 (the top, northern row) first, and within a row column 1 (the western) first.
struct HabitatCodes {
  int32_t columns = 0;
  int32_t rows = 0;
  std::vector<uint8_t> codes;
};

// The number of animals on every cell of a map, in the order of HabitatCodes: a start grid.
struct CountGrid {
  int32_t columns = 0;
  int32_t rows = 0;
  std::vector<int32_t> counts;
};

// Reads map files that the text reader does not accept, such as GIS rasters. The model knows
// nothing of such formats; a front end that does hands one in.
class MapFormat {
 public:
  virtual ~MapFormat() = default;
  // False when the file is not in this format; RunError when it is but cannot be used. A file
  // of more cells than limits.cells is refused by RequireCells once its size is known, before
  // its cells are read.
  virtual bool Read(const std::string& path, HabitatCodes& map,
                    const BatchLimits& limits) const = 0;
  // The same for a grid of counts: whole numbers from 0 to 2147483647. A format without counts
  // reads none.
  virtual bool ReadCounts(const std::string& /*path*/, CountGrid& /*grid*/,
                          const BatchLimits& /*limits*/) const {
    return false;
  }
};

// A map file's codes, read as READMAP reads them (the map text, or other_format for a file the
// text reader refuses), without a landscape: a map the batch changes to in a later year.
HabitatCodes ReadHabitatCodes(const std::string& path, const MapFormat* other_format,
                              const BatchLimits& limits = {});

// A grid of counts in the map text's layout (columns, rows, then the rows of numbers from 0 to
// 2147483647), or through other_format->ReadCounts for a file the text reader refuses. A grid
// of more cells than limits.cells is refused from its header.
CountGrid ReadCountGrid(const std::string& path, const MapFormat* other_format,
                        const BatchLimits& limits = {});

// The habitat map and the grids derived from it, indexed [column][row], map cells 1..MAPDIMX
// by 1..MAPDIMY: the habitat codes, and per cell the number of individuals and whether a male
// is among them. The codes change only by a read or by a map set whole (a batch's landscape
// changing in a scheduled year); the counts are the yearly cycle's, which keeps them through
// its narrow access (it is a friend).
class Landscape {
 public:
  // Reads the map text, or through other_map_format a file the text reader does not accept. A
  // map of more cells than limits.cells is refused from its header (RequireCells).
  void READMAP(const std::string& name, const BatchLimits& limits = {});
  // Takes a map read elsewhere, as READMAP takes one: the grids get its size plus the border.
  void SetMap(const HabitatCodes& map);
  const MapFormat* other_map_format = nullptr;
  // The codes of the map cells as they stand.
  HabitatCodes Codes() const;
  // Replaces the codes of the map cells by those of a map of the same size (RunError
  // otherwise); the counts stay as they are.
  void SetCodes(const HabitatCodes& map);

  // Counts the changes of the codes: every read (a failed one too, which may have changed
  // some), SetMap and SetCodes. A copy of the codes taken at one count is still theirs while
  // the count stays, so a display need not compare the map cell by cell to know it.
  uint64_t codes_changes() const { return codes_changes_; }

  int32_t MAPDIMX() const { return MAPDIMX_; }
  int32_t MAPDIMY() const { return MAPDIMY_; }
  const Grid<uint8_t>& HABITATMAP() const { return HABITATMAP_; }
  const Grid<uint8_t>& MALESMAP() const { return MALESMAP_; }
  const Grid<int32_t>& ABUNDANCEMAP() const { return ABUNDANCEMAP_; }

  int32_t RANGEX(int32_t X) const { return X > MAPDIMX_ ? MAPDIMX_ : (X < 1 ? 1 : X); }
  int32_t RANGEY(int32_t Y) const { return Y > MAPDIMY_ ? MAPDIMY_ : (Y < 1 ? 1 : Y); }

  // Sets ABUNDANCEMAP and MALESMAP to 0: the cells on the list of counted cells, or all.
  void ClearCounts();
  // The three grids share one shape, so one checked position serves a cell of each. A pass
  // starts by making sure the shapes still agree (a failed map read can leave them apart).
  void CheckGridShapes() const;

 private:
  friend class Cycle;
  // Tests build states no map read gives: counts set by hand, grids out of shape.
  friend class LandscapeEditor;

  void ReadTextMap(MapText& text, const BatchLimits& limits);
  void ResizeGrids(int32_t columns, int32_t rows);
  // Room for one more entry on the list of counted cells; see counted_cells_.
  void MakeRoomForCounted();

  int32_t MAPDIMX_ = 0, MAPDIMY_ = 0;
  uint64_t codes_changes_ = 0;
  Grid<uint8_t> HABITATMAP_;
  Grid<uint8_t> MALESMAP_;
  Grid<int32_t> ABUNDANCEMAP_;

  // The cells of ABUNDANCEMAP the yearly cycle has made nonzero since it was last cleared (the
  // cells of MALESMAP set since then are among them): the first counted_ entries. Clearing them
  // costs what the population touched, not the map's area. A list that would pass a sixteenth of
  // the area is given up (counted_overflow_), and the grids are cleared in full.
  std::vector<size_t> counted_cells_;
  size_t counted_ = 0;
  bool counted_overflow_ = false;
};

}  // namespace marlune
