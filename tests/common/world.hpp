#pragma once

#include <string>

#include "model/batch.hpp"
#include "model/cycle.hpp"
#include "model/grid.hpp"
#include "model/landscape.hpp"
#include "model/parameters.hpp"
#include "model/population.hpp"
#include "model/random.hpp"

namespace marlune {

// Write access to a landscape's grids and size, for tests that build states no map read gives:
// counts set by hand, stale counts, grids out of shape with each other or with the map.
class LandscapeEditor {
 public:
  static int32_t& MAPDIMX(Landscape& l) { return l.MAPDIMX_; }
  static int32_t& MAPDIMY(Landscape& l) { return l.MAPDIMY_; }
  static Grid<uint8_t>& HABITATMAP(Landscape& l) { return l.HABITATMAP_; }
  static Grid<uint8_t>& MALESMAP(Landscape& l) { return l.MALESMAP_; }
  static Grid<int32_t>& ABUNDANCEMAP(Landscape& l) { return l.ABUNDANCEMAP_; }
};

// Write access to a batch's statistics, for tests of sums beyond the integer range.
class BatchEditor {
 public:
  static YearTable& SUM_POP_SIZE(Batch& b) { return b.SUM_POP_SIZE_; }
};

// The pieces the yearly cycle works on, held together and copyable, with the cycle's passes
// and the landscape's grids under the names of the cycle's definition, so that a test can set
// up a state, run a pass, and compare two states.
struct World : Random, Parameters, Population {
  Landscape landscape;
  Cycle cycle;

  void STARTPOPULATION() { cycle.STARTPOPULATION(*this, *this, *this); }
  void REPRODUCTION() { cycle.REPRODUCTION(*this, landscape, *this, *this); }
  void SURVIVAL() { cycle.SURVIVAL(*this, landscape, *this, *this); }
  void DISPERSAL() { cycle.DISPERSAL(*this, landscape, *this, *this); }

  void READ_PARAMETERS(const ParameterTexts& texts) { ReadParameters(texts, *this); }
  void READMAP(const std::string& name) { landscape.READMAP(name, LIMITS); }
  void SetMap(const HabitatCodes& map) { landscape.SetMap(map); }
  int32_t RANGEX(int32_t x) const { return landscape.RANGEX(x); }
  int32_t RANGEY(int32_t y) const { return landscape.RANGEY(y); }

  int32_t& MAPDIMX() { return LandscapeEditor::MAPDIMX(landscape); }
  int32_t& MAPDIMY() { return LandscapeEditor::MAPDIMY(landscape); }
  Grid<uint8_t>& HABITATMAP() { return LandscapeEditor::HABITATMAP(landscape); }
  Grid<uint8_t>& MALESMAP() { return LandscapeEditor::MALESMAP(landscape); }
  Grid<int32_t>& ABUNDANCEMAP() { return LandscapeEditor::ABUNDANCEMAP(landscape); }
  int32_t MAPDIMX() const { return landscape.MAPDIMX(); }
  int32_t MAPDIMY() const { return landscape.MAPDIMY(); }
  const Grid<uint8_t>& HABITATMAP() const { return landscape.HABITATMAP(); }
  const Grid<uint8_t>& MALESMAP() const { return landscape.MALESMAP(); }
  const Grid<int32_t>& ABUNDANCEMAP() const { return landscape.ABUNDANCEMAP(); }
};

}  // namespace marlune
