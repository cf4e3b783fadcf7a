#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "model/landscape.hpp"
#include "model/observer.hpp"
#include "model/proportion.hpp"

namespace marlune {

// The patches of a map: for every map cell, row after row (row 1, the northern, first; within a
// row column 1 first), the number of the patch it belongs to, 0 for none. `numbers` lists the
// patch numbers in use, ascending, and `cells` the cells of each, in the same order.
struct PatchLabels {
  int32_t columns = 0;
  int32_t rows = 0;
  std::vector<int32_t> cells_patch;
  std::vector<int32_t> numbers;
  std::vector<int64_t> cells;
};

// The patches of a habitat map: the cells of a code of 1 or more that touch, side or corner (the
// 8 neighbours), form one patch. Patches are numbered 1, 2, ... in the order of their first cell
// in the row-major scan above, so that the same map always has the same numbers.
PatchLabels LabelPatches(const HabitatCodes& map);

// The patches of a patch grid a user gave (a grid of counts read as a start grid is): 0 is no
// patch, k is patch k. `name` is the grid's file, for the messages. Throws RunError when the grid
// is not the size of the map ("NAME: the grid has 4 columns and 5 rows; the map has 5 columns and
// 5 rows") or has no patch ("NAME: every cell is 0; the grid has no patch").
PatchLabels PatchesOfGrid(const CountGrid& grid, const std::string& name, int32_t map_columns,
                          int32_t map_rows);

// One patch in one year, over the runs of a batch.
struct PatchYear {
  int32_t year = 0;
  double mean = 0, sd = 0;  // the animals in the patch; sd over runs, NaN for fewer than 2
  Proportion occupied;      // runs with an animal in the patch at the end of the year
  Proportion empty;         // runs with the patch empty at the end of the year
};

// Where the animals of a batch persisted: per patch and year, and per cell the share of runs in
// which the cell held an animal at the end of chosen years.
struct PatchFigures {
  bool from_grid = false;  // the patches of a grid the user gave, not of the map
  int32_t runs = 0;
  int32_t years = 0;
  PatchLabels labels;
  std::vector<std::vector<PatchYear>> patches;  // per patch (in labels.numbers order), per year
  // Per occupancy year (ascending; the last year among them): runs with an animal in each cell,
  // in the order of labels.cells_patch.
  std::vector<std::pair<int32_t, std::vector<int32_t>>> occupied_cells;
};

// Gathers PatchFigures as the years of a batch end. The patches are those of the map the batch
// starts from (a landscape that changes later keeps them), or of a patch grid given, which must
// be the map's size: a grid of another size stops the batch as it starts, before any file is
// begun, with an error placed at `option`. Each year costs one pass over the animals; the cells
// are counted only in the occupancy years.
class PatchRecorder : public BatchObserver {
 public:
  // `grid`: a patch grid read from the file `grid_name` (empty: the patches of the map).
  // `occupancy_years`: the years besides the last whose cells are counted.
  PatchRecorder(std::optional<CountGrid> grid, std::string grid_name, std::string option,
                std::set<int32_t> occupancy_years);

  void BatchStarting(const Batch& batch) override;
  void YearEnded(const YearView& view) override;
  void RunEnded(const RunCounts& counts) override;

  // The figures of the batch that ended.
  PatchFigures Figures() const;

 private:
  std::optional<CountGrid> grid_;
  std::string grid_name_, option_;
  std::set<int32_t> occupancy_years_;
  PatchLabels labels_;
  std::vector<int32_t> dense_;  // per map cell, the index of its patch in labels_.numbers, or -1
  int32_t years_ = 0;
  int32_t runs_ = 0;
  // Per year (index year - 1) and patch: the animals summed over runs, their squares, and the
  // runs with an animal there.
  std::vector<std::vector<int64_t>> sum_;
  std::vector<std::vector<double>> squares_;
  std::vector<std::vector<int32_t>> occupied_;
  std::vector<int32_t> count_;    // this year's animals per patch
  std::vector<int32_t> touched_;  // the patches with animals this year
  std::vector<std::pair<int32_t, std::vector<int32_t>>> cell_runs_;
  std::vector<int64_t> cell_seen_;  // per map cell, the last counted year (stamp) it held an animal
  int64_t stamp_ = 0;
};

// The patch table: "patch,year,cells,mean,sd,occupied_runs,occupancy,occupancy_ci95_lower,
// occupancy_ci95_upper,empty_runs,extinction,extinction_ci95_lower,extinction_ci95_upper",
// one row per patch and year, patch by patch.
std::string PatchesCsv(const PatchFigures& figures);
inline constexpr const char* kPatchesCsvHeader =
    "patch,year,cells,mean,sd,occupied_runs,occupancy,occupancy_ci95_lower,occupancy_ci95_upper,"
    "empty_runs,extinction,extinction_ci95_lower,extinction_ci95_upper\n";

// The file an occupancy map of `year` is written to, beside the one of the last year named
// `path`: "occ.asc" and year 10 give "occ_year10.asc".
std::string OccupancyYearPath(const std::string& path, int32_t year);

}  // namespace marlune
