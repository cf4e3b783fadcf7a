/*
 * Divides a map into patches of habitat and tallies, over the runs of a batch, how many animals
 * each patch holds at the end of each year. When a batch starts, the recorder takes its patches
 * from a given grid or joins neighbouring habitat cells itself, then sizes its tables to match.
 * Each year's end adds to sums, squares and occupied-run counts, from which the figures derive
 * means, deviations and proportions without keeping single runs. The batch start must therefore
 * come first, and the figures are complete once the last run has ended.
 */
#include "analysis/patches.hpp"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <limits>
#include <map>

#include "analysis/report.hpp"
#include "model/batch.hpp"
#include "model/error.hpp"

namespace marlune {

namespace {

std::string Size(int32_t columns, int32_t rows) {
  return std::to_string(columns) + " columns and " + std::to_string(rows) + " rows";
}

}  // namespace

// Fills each patch from its first cell in row order with an explicit stack, so a large patch
// cannot exhaust the call stack. In a map of 3 columns with codes 1 0 1 / 0 1 0, the three cells
// touch by corners and form patch 1 with 3 cells.
PatchLabels LabelPatches(const HabitatCodes& map) {
  PatchLabels labels;
  labels.columns = map.columns;
  labels.rows = map.rows;
  const size_t size = static_cast<size_t>(map.columns) * static_cast<size_t>(map.rows);
  if (map.codes.size() != size) throw RunError(msg::kRangeCheck);
  labels.cells_patch.assign(size, 0);
  std::vector<size_t> pending;  // the cells of the patch being filled whose neighbours wait
  for (size_t first = 0; first < size; ++first) {
    if (map.codes[first] == 0 || labels.cells_patch[first] != 0) continue;
    const auto number = static_cast<int32_t>(labels.numbers.size() + 1);
    labels.numbers.push_back(number);
    int64_t cells = 0;
    // A cell is labelled when it is pushed, not when it is popped; otherwise several neighbours
    // could push it and it would be counted more than once.
    labels.cells_patch[first] = number;
    pending.push_back(first);
    while (!pending.empty()) {
      const size_t cell = pending.back();
      pending.pop_back();
      ++cells;
      const auto x = static_cast<int32_t>(cell % static_cast<size_t>(map.columns));
      const auto y = static_cast<int32_t>(cell / static_cast<size_t>(map.columns));
      // The middle step, dx = dy = 0, needs no test of its own: that cell already has its label
      // and is skipped.
      for (int32_t dy = -1; dy <= 1; ++dy) {
        for (int32_t dx = -1; dx <= 1; ++dx) {
          const int32_t nx = x + dx, ny = y + dy;
          if (nx < 0 || ny < 0 || nx >= map.columns || ny >= map.rows) continue;
          const size_t next =
              static_cast<size_t>(ny) * static_cast<size_t>(map.columns) + static_cast<size_t>(nx);
          if (map.codes[next] == 0 || labels.cells_patch[next] != 0) continue;
          labels.cells_patch[next] = number;
          pending.push_back(next);
        }
      }
    }
    labels.cells.push_back(cells);
  }
  return labels;
}

// Takes the grid's values as patch numbers and counts the cells of each. A size other than the
// map's is refused, because cells are matched by index alone.
PatchLabels PatchesOfGrid(const CountGrid& grid, const std::string& name, int32_t map_columns,
                          int32_t map_rows) {
  if (grid.columns != map_columns || grid.rows != map_rows) {
    throw RunError(name + ": the grid has " + Size(grid.columns, grid.rows) + "; the map has " +
                   Size(map_columns, map_rows));
  }
  PatchLabels labels;
  labels.columns = grid.columns;
  labels.rows = grid.rows;
  labels.cells_patch = grid.counts;
  // The map's rising key order keeps the patch numbers sorted, which the binary search in
  // BatchStarting relies on.
  std::map<int32_t, int64_t> cells;
  for (const int32_t number : grid.counts) {
    if (number > 0) ++cells[number];
  }
  if (cells.empty()) throw RunError(name + ": every cell is 0; the grid has no patch");
  for (const auto& [number, count] : cells) {
    labels.numbers.push_back(number);
    labels.cells.push_back(count);
  }
  return labels;
}

PatchRecorder::PatchRecorder(std::optional<CountGrid> grid, std::string grid_name,
                             std::string option, std::set<int32_t> occupancy_years)
    : grid_(std::move(grid)),
      grid_name_(std::move(grid_name)),
      option_(std::move(option)),
      occupancy_years_(std::move(occupancy_years)) {}

void PatchRecorder::BatchStarting(const Batch& batch) {
  const Landscape& landscape = batch.landscape();
  if (grid_) {
    try {
      labels_ = PatchesOfGrid(*grid_, grid_name_, landscape.MAPDIMX(), landscape.MAPDIMY());
    } catch (RunError& e) {
      // The error is caught by reference, so the bare throw passes on the same object with the
      // option's name attached.
      e.SetPlace({option_, {}, 0, 0, 0, e.what()});
      throw;
    }
  } else {
    labels_ = LabelPatches(landscape.Codes());
  }
  // Patch numbers of a grid may have gaps: the tables are indexed by their rank.
  dense_.assign(labels_.cells_patch.size(), -1);
  // With patches 2, 5 and 9 a cell of patch 5 gets rank 1. Cells outside a patch keep -1, the mark
  // YearEnded tests.
  for (size_t cell = 0; cell < labels_.cells_patch.size(); ++cell) {
    const int32_t number = labels_.cells_patch[cell];
    if (number <= 0) continue;
    dense_[cell] = static_cast<int32_t>(
        std::lower_bound(labels_.numbers.begin(), labels_.numbers.end(), number) -
        labels_.numbers.begin());
  }
  years_ = batch.parameters().YEARS;
  runs_ = 0;
  const size_t patches = labels_.numbers.size();
  // A negative year count becomes 0 before the cast, which would otherwise turn it into a huge
  // size.
  const auto years = static_cast<size_t>(std::max(years_, 0));
  sum_.assign(years, std::vector<int64_t>(patches, 0));
  squares_.assign(years, std::vector<double>(patches, 0));
  occupied_.assign(years, std::vector<int32_t>(patches, 0));
  count_.assign(patches, 0);
  touched_.clear();
  cell_runs_.clear();
  // The last year is counted whether or not it was asked for; the set drops it if it was named
  // twice, and years outside the batch are left out below.
  std::set<int32_t> counted = occupancy_years_;
  counted.insert(years_);
  for (const int32_t year : counted) {
    if (year >= 1 && year <= years_) {
      cell_runs_.emplace_back(year, std::vector<int32_t>(labels_.cells_patch.size(), 0));
    }
  }
  cell_seen_.assign(labels_.cells_patch.size(), 0);
  stamp_ = 0;
}

void PatchRecorder::YearEnded(const YearView& view) {
  if (view.year < 1 || view.year > years_) return;
  const int32_t columns = labels_.columns;
  const int32_t rows = labels_.rows;
  auto cells = std::find_if(cell_runs_.begin(), cell_runs_.end(),
                            [&view](const auto& entry) { return entry.first == view.year; });
  // A new stamp makes all cells unseen at once, without clearing the array. A cell with several
  // animals then adds one to its run count, not one per animal.
  if (cells != cell_runs_.end()) ++stamp_;
  for (const AGENT& animal : view.population.POPULATION) {
    if (animal.COOR_X < 1 || animal.COOR_X > columns || animal.COOR_Y < 1 || animal.COOR_Y > rows) {
      throw RunError(msg::kRangeCheck);
    }
    // Coordinates start at 1: column 3, row 2 of a map with 10 columns is cell 1 * 10 + 2 = 12.
    const size_t cell = static_cast<size_t>(animal.COOR_Y - 1) * static_cast<size_t>(columns) +
                        static_cast<size_t>(animal.COOR_X - 1);
    if (cells != cell_runs_.end() && cell_seen_[cell] != stamp_) {
      cell_seen_[cell] = stamp_;
      ++cells->second[cell];
    }
    const int32_t patch = dense_[cell];
    if (patch < 0) continue;
    // A patch is listed at its first animal, so the loop below visits just the patches in use.
    // Empty ones add nothing to any table.
    if (count_[static_cast<size_t>(patch)]++ == 0) touched_.push_back(patch);
  }
  const auto year = static_cast<size_t>(view.year - 1);
  for (const int32_t patch : touched_) {
    const auto p = static_cast<size_t>(patch);
    const int32_t count = count_[p];
    sum_[year][p] += count;
    squares_[year][p] += static_cast<double>(count) * static_cast<double>(count);
    ++occupied_[year][p];
    // The counts must be back at 0 before the next call, since a first animal is recognised by a
    // count of 0.
    count_[p] = 0;
  }
  touched_.clear();
}

// The number of the run just ended serves as the number of runs in Figures.
void PatchRecorder::RunEnded(const RunCounts& counts) {
  runs_ = counts.run;
}

PatchFigures PatchRecorder::Figures() const {
  PatchFigures figures;
  figures.from_grid = grid_.has_value();
  figures.runs = runs_;
  figures.years = years_;
  figures.labels = labels_;
  figures.occupied_cells = cell_runs_;
  const double n = runs_;
  for (size_t p = 0; p < labels_.numbers.size(); ++p) {
    std::vector<PatchYear> years;
    years.reserve(sum_.size());
    for (size_t y = 0; y < sum_.size(); ++y) {
      PatchYear row;
      row.year = static_cast<int32_t>(y + 1);
      const auto sum = static_cast<double>(sum_[y][p]);
      row.mean = runs_ > 0 ? sum / n : std::numeric_limits<double>::quiet_NaN();
      // The sample variance needs two runs. Counts 2 and 4 give sum 6 and squares 20, so (20 - 36
      // / 2) / 1 = 2 and a deviation of about 1.41.
      if (runs_ > 1) {
        // Rounding can take a variance of equal counts just below 0.
        const double variance = std::max((squares_[y][p] - sum * sum / n) / (n - 1), 0.0);
        row.sd = std::sqrt(variance);
      } else {
        row.sd = std::numeric_limits<double>::quiet_NaN();
      }
      row.occupied = WilsonProportion(occupied_[y][p], runs_);
      row.empty = WilsonProportion(runs_ - occupied_[y][p], runs_);
      years.push_back(row);
    }
    figures.patches.push_back(std::move(years));
  }
  return figures;
}

std::string PatchesCsv(const PatchFigures& figures) {
  std::string text = kPatchesCsvHeader;
  for (size_t p = 0; p < figures.patches.size(); ++p) {
    const std::string head = std::to_string(figures.labels.numbers[p]) + ',';
    const std::string cells = std::to_string(figures.labels.cells[p]);
    for (const PatchYear& y : figures.patches[p]) {
      text += head + std::to_string(y.year) + ',' + cells + ',' + CsvNumber(y.mean) + ',' +
              CsvNumber(y.sd);
      for (const Proportion* share : {&y.occupied, &y.empty}) {
        text += ',' + std::to_string(share->k) + ',' + CsvNumber(share->p) + ',' +
                CsvNumber(share->lower) + ',' + CsvNumber(share->upper);
      }
      text += '\n';
    }
  }
  return text;
}

// Puts the year before the extension and keeps the folder: out/cells.csv with year 5 becomes
// out/cells_year5.csv.
std::string OccupancyYearPath(const std::string& path, int32_t year) {
  const std::filesystem::path file(path);
  std::filesystem::path named = file;
  named.replace_filename(file.stem().string() + "_year" + std::to_string(year) +
                         file.extension().string());
  return named.string();
}

}  // namespace marlune
