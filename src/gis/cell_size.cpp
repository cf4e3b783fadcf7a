/*
 * Derives the size, shape and unit of a map's cells from its georeference and words the warning a
 * user sees about them. CellSizeOf takes the unit from the projection text through
 * UnitOfProjection and the sides from the transform. CellSizeWarning then reads the finished
 * CellSize. Either part may be absent, and the defaults of CellSize then stand.
 */
#include "gis/cell_size.hpp"

#include "model/doubletext.hpp"

#include <cctype>
#include <cmath>
#include <string_view>

namespace marlune {

namespace {

// A number as the shortest text that reads back to it.
std::string ShortestText(double value) {
  return DoubleText(value);
}

std::string Upper(std::string_view text) {
  std::string upper(text);
  // The cast to unsigned char is needed because toupper is undefined for negative values other
  // than EOF, which a plain char can hold.
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return upper;
}

// The quoted name that follows `keyword[` at `at` in the text.
std::string NameAt(const std::string& wkt, size_t at) {
  const size_t open = wkt.find('"', at);
  if (open == std::string::npos) return {};
  const size_t close = wkt.find('"', open + 1);
  if (close == std::string::npos) return {};
  return wkt.substr(open + 1, close - open - 1);
}

// The keyword of the element that opens at `bracket`: the letters and underscores before it.
std::string KeywordBefore(const std::string& wkt, size_t bracket) {
  size_t start = bracket;
  while (start > 0 &&
         (std::isalpha(static_cast<unsigned char>(wkt[start - 1])) != 0 || wkt[start - 1] == '_')) {
    --start;
  }
  return Upper(std::string_view(wkt).substr(start, bracket - start));
}

}  // namespace

// For cells of 10 by 40 this is 20. Square cells return x itself, which avoids rounding in the
// root.
double CellSize::Side() const {
  return square ? x : std::sqrt(x * y);
}

// Walks the text once, tracking bracket depth, with the root element at depth 1. In
// PROJCS["A",GEOGCS["B",UNIT["degree",1]],UNIT["metre",1]] the degree is found at depth 3 and the
// metre at depth 2, so the result is metre.
std::string UnitOfProjection(const std::string& wkt) {
  const size_t first = wkt.find_first_of("[(");
  if (first == std::string::npos) return {};
  const std::string root = KeywordBefore(wkt, first);
  const bool geographic = root == "GEOGCS" || root == "GEOGCRS" || root == "GEODCRS" ||
                          root == "GEOGRAPHICCRS" || root == "GEODETICCRS";
  // The unit of the system itself is an element of the root (WKT 1: UNIT after the projection's
  // parameters); WKT 2 may give it on the axes instead, one level further in.
  std::string outer, inner;
  int depth = 0;
  for (size_t i = first; i < wkt.size(); ++i) {
    const char c = wkt[i];
    // Quoted names are skipped whole, so a bracket inside a name does not disturb the depth. An
    // unclosed quote ends the scan with what was found so far.
    if (c == '"') {
      const size_t close = wkt.find('"', i + 1);
      if (close == std::string::npos) break;
      i = close;
      continue;
    }
    if (c == '[' || c == '(') {
      ++depth;
      const std::string keyword = KeywordBefore(wkt, i);
      const bool unit = keyword == "UNIT" || keyword == "LENGTHUNIT" || keyword == "ANGLEUNIT";
      if (unit && depth == 2) outer = NameAt(wkt, i);
      // At this depth the first unit is kept, whereas at depth 2 a later one replaces an earlier
      // one.
      if (unit && depth == 3 && inner.empty()) inner = NameAt(wkt, i);
    } else if (c == ']' || c == ')') {
      --depth;
    }
  }
  if (!outer.empty()) return outer;
  if (!inner.empty()) return inner;
  return geographic ? "degree" : std::string();
}

CellSize CellSizeOf(const std::optional<Georeference>& georeference) {
  CellSize cells;
  if (!georeference) return cells;
  cells.unit = UnitOfProjection(georeference->projection);
  const std::string upper = Upper(cells.unit);
  // Matched as substrings of the upper-case name, so case and plural endings do not matter. This
  // comes before the transform check, so a map without a transform can still be marked as angular.
  cells.degrees = upper.find("DEGREE") != std::string::npos ||
                  upper.find("GRAD") != std::string::npos ||
                  upper.find("RADIAN") != std::string::npos;
  if (!georeference->transform) return cells;
  const std::array<double, 6>& t = *georeference->transform;
  cells.stated = true;
  // One column moves by (t[1], t[4]) and one row by (t[2], t[5]), so the sides are the lengths of
  // these vectors. Rotated cells can still be square: steps of (3, 4) and (4, -3) both have length
  // 5, and their dot product is 12 - 12 = 0.
  cells.x = std::hypot(t[1], t[4]);
  cells.y = std::hypot(t[2], t[5]);
  cells.square = cells.x == cells.y && t[1] * t[2] + t[4] * t[5] == 0;
  return cells;
}

std::string CellSizeWarning(const CellSize& cells, const std::string& map) {
  std::string warning;
  const std::string named = map.empty() ? "the map" : map;
  const std::string unit = cells.unit.empty() ? "" : " " + cells.unit;
  if (!cells.square) {
    warning = named + ": the cells are not square (" + ShortestText(cells.x) + " by " +
              ShortestText(cells.y) + unit +
              "); a step of a walk is not one distance on the "
              "ground";
  }
  if (cells.degrees) {
    // The separator goes in before the second test of emptiness, so the map is named once, at the
    // start, whether one or both parts apply.
    if (!warning.empty()) warning += "; ";
    warning += (warning.empty() ? named + ": the" : std::string("the")) + " map's unit is " +
               cells.unit +
               ", an angle: a cell's size on the ground changes with latitude, so "
               "distances in cells are not distances on the ground";
  }
  return warning;
}

}  // namespace marlune
