#include "model/grid.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "common/expect_error.hpp"

namespace marlune {
namespace {

// Every cell of the grid, column after column.
std::vector<int> Cells(const Grid<int32_t>& grid) {
  std::vector<int> cells;
  for (int x = 0; x < grid.columns(); ++x) {
    for (int y = 0; y < grid.rows(); ++y) cells.push_back(grid.at(x, y));
  }
  return cells;
}

TEST(Grid, NewCellsAreZeroAndAccessIsChecked) {
  Grid<int32_t> grid;
  grid.Resize(3, 4);
  EXPECT_TRUE(grid.IsClear());
  EXPECT_EQ(Cells(grid), std::vector<int>(12, 0));
  EXPECT_EQ(grid.Index(2, 3), 11u);
  EXPECT_RUN_ERROR(grid.at(3, 0), "Range check error");
  EXPECT_RUN_ERROR(grid.at(0, 4), "Range check error");
  EXPECT_RUN_ERROR(grid.at(-1, 0), "Range check error");
  EXPECT_RUN_ERROR(grid.Resize(-1, 2), "Range check error");
  EXPECT_RUN_ERROR(grid.Resize(2, -1), "Range check error");
  grid.Resize(0, -5);  // no columns: no rows either
  EXPECT_EQ(grid.rows(), 0);
}

// However the cells were written, ClearCells() with the cells written through data() clears
// the grid: on its own when those were all, in full after a write it could not follow.
TEST(Grid, ClearingTheListedCellsClearsTheGrid) {
  struct Case {
    const char* name;
    std::function<void(Grid<int32_t>&)> write;
    std::vector<size_t> listed;  // entries beyond the grid, left from another shape, are skipped
  };
  const Case cases[] = {
      {"through data() only", [](Grid<int32_t>& g) { g.data()[1] = 5, g.data()[7] = 2; }, {1, 7}},
      {"through data() and at()",
       [](Grid<int32_t>& g) {
         g.data()[1] = 5;
         g.at(2, 0) = 9;
       },
       {1}},
      {"carried over by a change of shape",
       [](Grid<int32_t>& g) {
         g.data()[1] = 5;
         g.Resize(3, 5);
         g.Resize(3, 4);
       },
       {1}},
      {"listed again after a change of shape that carried nothing",
       [](Grid<int32_t>& g) {
         g.data()[1] = 5;
         g.Resize(0, 0);
         g.Resize(3, 4);
         g.data()[4] = 3;
       },
       {1, 4, 400}},
  };
  for (const Case& c : cases) {
    Grid<int32_t> grid;
    grid.Resize(3, 4);
    c.write(grid);
    EXPECT_FALSE(grid.IsClear()) << c.name;
    grid.ClearCells(c.listed.data(), c.listed.size());
    EXPECT_TRUE(grid.IsClear()) << c.name;
    EXPECT_EQ(Cells(grid), std::vector<int>(12, 0)) << c.name;
  }
}

TEST(Grid, CopiesAreDeepAndMovesLeaveAnEmptyGrid) {
  Grid<int32_t> grid;
  grid.Resize(2, 2);
  grid.at(1, 1) = 4;
  Grid<int32_t> copy = grid;
  copy.at(1, 1) = 6;
  EXPECT_EQ(grid.at(1, 1), 4);
  copy.ClearCells(nullptr, 0);  // written through at(): cleared in full
  EXPECT_EQ(Cells(copy), std::vector<int>(4, 0));
  EXPECT_EQ(grid.at(1, 1), 4);

  Grid<int32_t> moved = std::move(grid);
  EXPECT_EQ(moved.at(1, 1), 4);
  EXPECT_EQ(grid.columns(), 0);  // NOLINT(bugprone-use-after-move): the state is specified
  EXPECT_EQ(grid.rows(), 0);
  EXPECT_TRUE(grid.IsClear());
}

}  // namespace
}  // namespace marlune
