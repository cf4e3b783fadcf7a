#pragma once

#include <optional>
#include <string>

#include "gis/georeference.hpp"

namespace marlune {

// The size of a map's cells on the ground, and the unit it is told in, as the map's
// georeference states them. A walk counts its steps in cells, so a distance in the map's units
// is a number of steps only by this size; a map that states no transform has cells of one unit
// each, in no named unit.
struct CellSize {
  double x = 1;          // the width of a column
  double y = 1;          // the height of a row
  std::string unit;      // the linear (or, for a geographic map, angular) unit's name; empty: none
  bool stated = false;   // whether the map states its cells (a raster with a transform)
  bool square = true;    // sides alike and at right angles
  bool degrees = false;  // the unit is an angle: a cell's ground size varies over the map

  // The side of a square cell of the same area: the length one step stands for.
  double Side() const;
};

// The cells of a map with that georeference (none: a map text or a map in memory).
CellSize CellSizeOf(const std::optional<Georeference>& georeference);

// The name of the unit of a projection's WKT (1 or 2): the linear unit of a projected system,
// the angular unit of a geographic one ("degree" when it names none); empty when the text
// names none.
std::string UnitOfProjection(const std::string& wkt);

// What a batch on these cells warns about, without its "warning: " (empty when nothing): cells
// that are not square, and a unit of degrees, under which distances in cells are not distances
// on the ground. `map` names the map.
std::string CellSizeWarning(const CellSize& cells, const std::string& map);

}  // namespace marlune
