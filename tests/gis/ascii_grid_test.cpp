// ESRI ASCII grids as the snapshots write them, and the placement a georeference gives them.

#include "gis/ascii_grid.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace marlune {
namespace {

TEST(AsciiGrid, HeaderThenRowsNorthFirst) {
  // One flat list, row after row with the north row first; the column count alone decides where
  // lines break, so three columns give "0 1 2" and "30 4 5".
  const std::vector<int32_t> cells = {0, 1, 2, 30, 4, 5};
  EXPECT_EQ(AsciiGridText(GridPlacement{}, 3, 2, cells),
            "ncols 3\nnrows 2\nxllcorner 0\nyllcorner 0\ncellsize 1\n0 1 2\n30 4 5\n");
  // The same six cells cut two to a line make three rows. The 5e6 corner has to come out as
  // 5000000, without an exponent.
  EXPECT_EQ(AsciiGridText(GridPlacement{-1234.25, 5e6, 0.1}, 2, 3, cells),
            "ncols 2\nnrows 3\nxllcorner -1234.25\nyllcorner 5000000\ncellsize 0.1\n"
            "0 1\n2 30\n4 5\n");
  // An empty grid still gets its whole header, with no row lines after it.
  EXPECT_EQ(AsciiGridText(GridPlacement{}, 0, 0, {}),
            "ncols 0\nnrows 0\nxllcorner 0\nyllcorner 0\ncellsize 1\n");
}

TEST(AsciiGrid, PlacementOfAGeoreference) {
  using Transform = std::array<double, 6>;
  struct Case {
    const char* what;
    std::optional<Transform> transform;
    std::optional<GridPlacement> placement;  // for a grid of 4 rows
  };
  // The corner is the lower left one, so the rows' height comes off the transform's top edge: 2100
  // - 4 * 25 = 2000.
  const Case cases[] = {
      {"no transform", std::nullopt, std::nullopt},
      {"north-up, square cells", Transform{1000.5, 25, 0, 2100, 0, -25},
       GridPlacement{1000.5, 2000, 25}},
      {"GDAL's default", Transform{0, 1, 0, 0, 0, 1}, std::nullopt},
      {"rotated", Transform{0, 25, 2, 100, 2, -25}, std::nullopt},
      {"oblong cells", Transform{0, 25, 0, 100, 0, -30}, std::nullopt},
      {"south-up", Transform{0, 25, 0, 0, 0, 25}, std::nullopt},
      {"not finite", Transform{std::nan(""), 25, 0, 100, 0, -25}, std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(PlacementOf(Georeference{c.transform, "", std::nullopt}, 4), c.placement) << c.what;
  }
}

}  // namespace
}  // namespace marlune
