// The patches of a map and of a patch grid: which cells join, how the patches are numbered, and
// what a grid that does not fit is told.

#include "analysis/patches.hpp"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "common/expect_error.hpp"

namespace marlune {
namespace {

TEST(LabelPatches, JoinsCellsThatTouchBySideOrCornerAndNumbersThemInScanOrder) {
  struct Case {
    const char* what;
    HabitatCodes map;
    std::vector<int32_t> labels;
    std::vector<int64_t> cells;
  };
  for (const Case& c : std::initializer_list<Case>{
           {"an L joined to a bar by a corner alone is one patch; a bar apart is another",
            {5, 5, {2, 2, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 0, 2, 2, 0, 2, 0, 0, 0, 0, 2}},
            {1, 1, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1, 1, 0, 2, 0, 0, 0, 0, 2},
            {6, 2}},
           // The first cell of a patch decides its number: the patch reaching furthest north-west
           // in scan order comes first, however far it reaches later.
           {"numbers follow the first cell of each patch, row by row from the north-west",
            {4, 3, {0, 0, 0, 1, 3, 0, 0, 1, 3, 3, 0, 1}},
            {0, 0, 0, 1, 2, 0, 0, 1, 2, 2, 0, 1},
            {3, 3}},
           {"a U whose arms meet only at its foot is one patch, found from its first arm",
            {3, 3, {1, 0, 1, 1, 0, 1, 1, 1, 1}},
            {1, 0, 1, 1, 0, 1, 1, 1, 1},
            {7}},
           {"any code above 0 is habitat; diagonal chains join across the map",
            {4, 4, {5, 0, 0, 0, 0, 1, 0, 0, 0, 0, 9, 0, 0, 0, 0, 255}},
            {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1},
            {4}},
           {"a map without habitat has no patch", {2, 1, {0, 0}}, {0, 0}, {}},
       }) {
    const PatchLabels labels = LabelPatches(c.map);
    EXPECT_EQ(labels.cells_patch, c.labels) << c.what;
    EXPECT_EQ(labels.cells, c.cells) << c.what;
    std::vector<int32_t> numbers;
    for (size_t i = 1; i <= c.cells.size(); ++i) numbers.push_back(static_cast<int32_t>(i));
    EXPECT_EQ(labels.numbers, numbers) << c.what;
  }
}

TEST(PatchesOfGrid, KeepsTheGridsNumbersAndRefusesAGridThatDoesNotFit) {
  const PatchLabels labels = PatchesOfGrid({3, 2, {0, 9, 9, 4, 0, 9}}, "p.txt", 3, 2);
  EXPECT_EQ(labels.numbers, (std::vector<int32_t>{4, 9}));
  EXPECT_EQ(labels.cells, (std::vector<int64_t>{1, 3}));
  EXPECT_EQ(labels.cells_patch, (std::vector<int32_t>{0, 9, 9, 4, 0, 9}));

  EXPECT_RUN_ERROR(PatchesOfGrid({3, 2, {0, 1, 1, 1, 0, 1}}, "p.txt", 2, 3),
                   "p.txt: the grid has 3 columns and 2 rows; the map has 2 columns and 3 rows");
  EXPECT_RUN_ERROR(PatchesOfGrid({2, 1, {0, 0}}, "p.txt", 2, 1),
                   "p.txt: every cell is 0; the grid has no patch");
}

TEST(OccupancyYearPath, PutsTheYearBeforeTheExtension) {
  EXPECT_EQ(OccupancyYearPath("occ.asc", 10), "occ_year10.asc");
  EXPECT_EQ(OccupancyYearPath("out/run.a.asc", 5), "out/run.a_year5.asc");
}

}  // namespace
}  // namespace marlune
