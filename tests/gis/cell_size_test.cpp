// The size and unit of a map's cells as its georeference states them, and the warnings of a
// batch on cells whose steps are no one distance on the ground.

#include "gis/cell_size.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <tuple>

namespace marlune {
namespace {

// The nested GEOGCS has a UNIT of its own, degree, ahead of the projection's metre, so taking the
// first UNIT in the text would give the wrong answer.
constexpr const char* kUtm =
    "PROJCS[\"WGS 84 / UTM zone 32N\",GEOGCS[\"WGS 84\",DATUM[\"WGS_1984\",SPHEROID[\"WGS "
    "84\",6378137,298.257223563]],PRIMEM[\"Greenwich\",0],UNIT[\"degree\",0.0174532925199433]],"
    "PROJECTION[\"Transverse_Mercator\"],PARAMETER[\"central_meridian\",9],UNIT[\"metre\",1],"
    "AXIS[\"Easting\",EAST],AXIS[\"Northing\",NORTH]]";
constexpr const char* kGeographic =
    "GEOGCS[\"WGS 84\",DATUM[\"WGS_1984\",SPHEROID[\"WGS 84\",6378137,298.257223563]],"
    "PRIMEM[\"Greenwich\",0],UNIT[\"degree\",0.0174532925199433],AXIS[\"Latitude\",NORTH]]";
// Here the unit stands only inside the axes, as LENGTHUNIT, with no UNIT at the outer level.
constexpr const char* kWkt2Feet =
    "PROJCRS[\"local\",BASEGEOGCRS[\"x\",DATUM[\"d\",ELLIPSOID[\"e\",1,0]]],CONVERSION[\"c\","
    "METHOD[\"m\"]],CS[Cartesian,2],AXIS[\"(E)\",east,LENGTHUNIT[\"US survey foot\",0.3048]],"
    "AXIS[\"(N)\",north,LENGTHUNIT[\"US survey foot\",0.3048]]]";

TEST(CellSize, UnitOfTheProjection) {
  EXPECT_EQ(UnitOfProjection(kUtm), "metre");
  EXPECT_EQ(UnitOfProjection(kGeographic), "degree");
  EXPECT_EQ(UnitOfProjection(kWkt2Feet), "US survey foot");
  // With no unit written, the kind of system decides: a geographic one counts as degrees, while a
  // local one or an empty text gives no unit.
  EXPECT_EQ(UnitOfProjection("GEOGCS[\"bare\"]"), "degree");
  EXPECT_EQ(UnitOfProjection(""), "");
  EXPECT_EQ(UnitOfProjection("LOCAL_CS[\"grid\"]"), "");
}

// Steps count by their size, so a row step of -25 is a cell 25 high. Side() is the side of a
// square of equal area: 30 by 10 gives sqrt(300), about 17.32.
TEST(CellSize, CellsOfATransform) {
  using Transform = std::array<double, 6>;
  const struct {
    const char* what;
    std::optional<Transform> transform;
    const char* projection;
    double x, y, side;
    bool square, degrees;
    const char* warning;
  } cases[] = {
      {"square metres", Transform{500000, 25, 0, 6e6, 0, -25}, kUtm, 25, 25, 25, true, false, ""},
      {"oblong", Transform{0, 30, 0, 0, 0, -10}, kUtm, 30, 10, std::sqrt(300.0), false, false,
       "m.tif: the cells are not square (30 by 10 metre); a step of a walk is not one distance "
       "on the ground"},
      {"degrees", Transform{8, 0.01, 0, 47, 0, -0.01}, kGeographic, 0.01, 0.01, 0.01, true, true,
       "m.tif: the map's unit is degree, an angle: a cell's size on the ground changes with "
       "latitude, so distances in cells are not distances on the ground"},
      {"no transform", std::nullopt, "", 1, 1, 1, true, false, ""},
  };
  for (const auto& c : cases) {
    const CellSize cells = CellSizeOf(Georeference{c.transform, c.projection, std::nullopt});
    // Tuples compare doubles exactly, with no tolerance, so a rounding difference in Side() fails
    // the case. The last field expects a size to be stated just when a transform is there.
    EXPECT_EQ(std::tuple(cells.x, cells.y, cells.Side(), cells.square, cells.degrees, cells.stated),
              std::tuple(c.x, c.y, c.side, c.square, c.degrees, c.transform.has_value()))
        << c.what;
    EXPECT_EQ(CellSizeWarning(cells, "m.tif"), c.warning) << c.what;
  }
  // Without any georeference the cells count as one unit wide with an empty unit name, and stated
  // is false to tell this from a real size of 1.
  const CellSize text_map = CellSizeOf(std::nullopt);
  EXPECT_EQ(std::tuple(text_map.stated, text_map.Side(), text_map.unit),
            std::tuple(false, 1.0, std::string()));
}

}  // namespace
}  // namespace marlune
