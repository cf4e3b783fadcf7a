#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "display.hpp"
#include "grid.hpp"
#include "random.hpp"
#include "rates.hpp"

namespace marlune {

inline constexpr int32_t MAX_YEARS = 100;
inline constexpr int32_t MIN_REP_AGE = 3;
inline constexpr int32_t START_X = 11;
inline constexpr int32_t START_Y = 14;

// One individual: a plain record kept by value in the population's contiguous storage.
struct AGENT {
  char SEX = 'f';  // 'f' or 'm'
  int32_t AGE = 0;
  int8_t STATUS = 0;  // 0 disperser, 1 settled
  uint16_t COOR_X = 0;
  uint16_t COOR_Y = 0;
  int32_t N_STEPS = 0;
};

// The fifteen texts of a run's parameters, as typed; the defaults are the window's.
struct ParameterTexts {
  std::string N_INI = "100";
  std::string REP_PROB = "0.8";
  std::string SURV_PROB = "0.95";
  std::string MAX_AGE = "10";
  std::string N_SIM = "1";
  std::string ALPHAS = "0.001";
  std::string BETAS = "1.5";
  std::string ALPHAR = "0.0001";
  std::string BETAR = "3";
  std::string SETT_PROB = "1";
  std::string ALPHAD = "0.01";
  std::string BETAD = "2";
  std::string AVG_STEPS = "10";
  std::string SINK = "0.75";
  std::string MAPNAME = "map.txt";
};

// A habitat map read from a file in a format other than the map text: its size and codes,
// row 1 (the top, northern row) first, and within a row column 1 (the western) first.
struct HabitatCodes {
  int32_t columns = 0;
  int32_t rows = 0;
  std::vector<uint8_t> codes;
};

// Reads map files that the text reader does not accept, such as GIS rasters. The model knows
// nothing of such formats; a front end that does hands one in.
class MapFormat {
 public:
  virtual ~MapFormat() = default;
  // False when the file is not in this format; RunError when it is but cannot be used.
  virtual bool Read(const std::string& path, HabitatCodes& map) const = 0;
};

// Rates of one triple as a function of the cell count, evaluated lazily, each count at most
// once while the triple and the sink factor stay the same. A failing evaluation is not stored,
// so the error surfaces again wherever that count is met.
class RateTable {
 public:
  // Forgets every value unless the triple and sink factor are those of the table.
  void Use(const RateTriple& triple, double SINK);
  double Get(int32_t n, bool sink) {
    const std::vector<double>& values = sink ? sink_ : plain_;
    if (n >= 0 && static_cast<size_t>(n) < values.size() && values[n] == values[n]) {
      return values[n];
    }
    return Evaluate(n, sink);
  }

 private:
  double Evaluate(int32_t n, bool sink);
  RateTriple triple_;
  double SINK_ = 0;
  bool valid_ = false;
  std::vector<double> plain_, sink_;  // NaN marks a count not yet evaluated
};

// The whole state of the population model: parameters, generator, habitat map and grids,
// population, yearly cycle and the batch of replicate runs with its statistics and output file.
// The generator is part of that state; the model owns one and draws through it.
class Model : public Random {
 public:
  // Parameters.
  int32_t N_INI = 0, MAX_AGE = 0, N_SIM = 0, AVG_STEPS = 0;
  double REP_PROB = 0, ALPHAR = 0, BETAR = 0;
  double SURV_PROB = 0, ALPHAS = 0, BETAS = 0;
  double SETT_PROB = 0, ALPHAD = 0, BETAD = 0;
  double SINK = 0;
  std::string MAPNAME;

  // Habitat map and derived grids, indexed [column][row], map cells 1..MAPDIMX by 1..MAPDIMY.
  int32_t MAPDIMX = 0, MAPDIMY = 0;
  Grid<uint8_t> HABITATMAP;
  Grid<uint8_t> MALESMAP;
  Grid<int32_t> ABUNDANCEMAP;

  // Population, in list order; the order fixes the order of every draw.
  std::vector<AGENT> POPULATION;
  int32_t POPULATIONSIZE = 0;

  // Statistics of the batch, indexed by year 1..MAX_YEARS.
  std::array<int32_t, MAX_YEARS + 1> POP_SIZE{};
  std::array<int32_t, MAX_YEARS + 1> SUM_POP_SIZE{};
  std::array<int32_t, MAX_YEARS + 1> N_SIM_NO_EXT{};
  int32_t MAX_POP_SIZE = 0;
  int32_t N_EXTINT = 0;
  int32_t CURRENT_SIM = 0;

  // The output file of a batch, relative to the working directory.
  std::string FILE_NAME = "output.txt";

  // Stores a given seed in RANDSEED, or seeds from the clock; returns the seed in force.
  uint32_t SEED(std::optional<uint32_t> seed);

  // Converts the texts in the window's order, storing each value before the next is read.
  void READ_PARAMETERS(const ParameterTexts& texts);
  // Reads the map text, or through other_map_format a file the text reader does not accept.
  void READMAP(const std::string& name);
  // Takes a map read elsewhere, as READMAP takes one: the grids get its size plus the border.
  void SetMap(const HabitatCodes& map);
  const MapFormat* other_map_format = nullptr;
  int32_t RANGEX(int32_t X) const { return X > MAPDIMX ? MAPDIMX : (X < 1 ? 1 : X); }
  int32_t RANGEY(int32_t Y) const { return Y > MAPDIMY ? MAPDIMY : (Y < 1 ? 1 : Y); }

  // Clears the six rate series and fills each with densities 1..100.
  void RATE_CURVES(Display& display) const;

  void STARTPOPULATION();
  void REPRODUCTION();
  void SURVIVAL();
  void DISPERSAL();

  // One run of MAX_YEARS years on the population just created.
  void POP_DYNAMICS(Display& display);
  // N_SIM replicate runs with their statistics and the output file.
  void BATCH(Display& display);

  // Everything a press of "Run" does after seeding: parameters, map, rate curves, batch.
  void RUN(const ParameterTexts& texts, Display& display);

 private:
  RateTriple Reproduction() const { return {REP_PROB, ALPHAR, BETAR}; }
  RateTriple Survival() const { return {SURV_PROB, ALPHAS, BETAS}; }
  RateTriple Settlement() const { return {SETT_PROB, ALPHAD, BETAD}; }
  void WriteRunRows() const;
  void ReadTextMap(std::string data);
  void ResizeGrids(int32_t columns, int32_t rows);
  // The three grids share one shape, so one checked position serves a cell of each. A pass
  // starts by making sure the shapes still agree (a failed map read can leave them apart).
  void CheckGridShapes() const;
  size_t CELL(int32_t x, int32_t y) const { return HABITATMAP.Index(x, y); }

  RateTable rep_rates_, surv_rates_, sett_rates_;
};

// The mean as written to the output file: sign position, 17 significant digits rounded half up
// on the exact value, "E", sign and four exponent digits; always 25 characters. The value is
// finite.
std::string FormatMean(Extended value);

// The extinction probability extinct / runs with two decimals, rounded half up ("0.33").
std::string FormatProbability(int32_t extinct, int32_t runs);

}  // namespace marlune
