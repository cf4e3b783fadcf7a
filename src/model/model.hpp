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

class MapText;  // the bytes of a map file as they are read (mapfile.cpp)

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
// so the error surfaces again wherever that count is met. The table grows with the largest count
// met; when the memory for that cannot be had, counts beyond it are evaluated each time.
//
// The table holds each rate as the draw it is compared with would use it: the number of
// generator outputs u for which the event happens, so that a draw is tested as u < threshold.
// For events that need RANDOM() < rate that is the number of u with u * 2^-32 < rate; for
// events that need RANDOM() <= rate (survival: RANDOM() > rate is death), those with
// u * 2^-32 <= rate. Both are exact, since u * 2^-32 and rate * 2^32 are.
class RateTable {
 public:
  enum class Test { kBelow, kAtMost };

  explicit RateTable(Test test) : test_(test) {}

  // Forgets every value unless the triple and sink factor are those of the table.
  void Use(const RateTriple& triple, double SINK);

  // A pass's copy of where the values are, so that it stays in registers.
  class Reader {
   public:
    explicit Reader(RateTable& table)
        : table_(table), values_(table.values_.data()), size_(table.values_.size()) {}
    // The threshold for count n in plain or sink habitat, when it is known already.
    bool Known(int32_t n, bool sink, uint64_t& threshold) const {
      // The values of count n in plain and in sink habitat sit side by side.
      const size_t slot = 2 * static_cast<size_t>(static_cast<uint32_t>(n)) + (sink ? 1 : 0);
      if (slot >= size_) return false;
      threshold = values_[slot];
      return threshold != kUnknown;
    }
    // The threshold for count n in plain or sink habitat.
    uint64_t Threshold(int32_t n, bool sink) {
      uint64_t threshold;
      if (Known(n, sink, threshold)) [[likely]]
        return threshold;
      threshold = table_.Evaluate(n, sink);
      values_ = table_.values_.data();
      size_ = table_.values_.size();
      return threshold;
    }

   private:
    RateTable& table_;
    const uint64_t* values_;
    size_t size_;
  };

 private:
  static constexpr uint64_t kUnknown = ~uint64_t{0};  // a count not yet evaluated
  uint64_t Evaluate(int32_t n, bool sink);
  Test test_;
  RateTriple triple_;
  double SINK_ = 0;
  bool valid_ = false;
  std::vector<uint64_t> values_;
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
  void RunBatch(Display& display);
  void ReadTextMap(MapText& text);
  void ResizeGrids(int32_t columns, int32_t rows);
  // Makes room in POPULATION for at least one more individual, when the list is known to end
  // up with at most `bound` of them.
  void GrowPopulation(size_t bound);
  // Sets ABUNDANCEMAP and MALESMAP to 0: the cells on the list of counted cells, or all.
  void ClearCounts();
  // Room for one more entry on the list of counted cells; see counted_cells_.
  void MakeRoomForCounted();
  // The walk of one disperser in DISPERSAL, on the grids as the pass found them.
  struct WalkArea;
  void Walk(AGENT& individual, const WalkArea& area, RateTable::Reader& rates, Cursor& draws);
  // The three grids share one shape, so one checked position serves a cell of each. A pass
  // starts by making sure the shapes still agree (a failed map read can leave them apart).
  void CheckGridShapes() const;
  size_t CELL(int32_t x, int32_t y) const { return HABITATMAP.Index(x, y); }

  RateTable rep_rates_{RateTable::Test::kBelow};
  RateTable surv_rates_{RateTable::Test::kAtMost};
  RateTable sett_rates_{RateTable::Test::kBelow};

  // The cells of ABUNDANCEMAP the yearly cycle has made nonzero since it was last cleared (the
  // cells of MALESMAP set since then are among them): the first counted_ entries. Clearing them
  // costs what the population touched, not the map's area. A list that would pass a sixteenth of
  // the area is given up (counted_overflow_), and the grids are cleared in full.
  std::vector<size_t> counted_cells_;
  size_t counted_ = 0;
  bool counted_overflow_ = false;
};

// The mean as written to the output file: sign position, 17 significant digits rounded half up
// on the exact value, "E", sign and four exponent digits; always 25 characters. The value is
// finite.
std::string FormatMean(Extended value);

// The extinction probability extinct / runs with two decimals, rounded half up ("0.33").
std::string FormatProbability(int32_t extinct, int32_t runs);

}  // namespace marlune
