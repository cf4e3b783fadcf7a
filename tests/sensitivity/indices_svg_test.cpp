// The sensitivity figure drawn from hand-made indices: what a reader of a paper looks for is
// there (factors in order of importance, the design's caption, the scale's reference line,
// capped whiskers, the mu_star-sigma plane of a Morris screening), and PNG is the same picture.

#include "sensitivity/indices_svg.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <tuple>
#include <vector>

#include "common/expect_error.hpp"
#include "figures/png.hpp"

namespace marlune {
namespace {

size_t Count(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

// The order in which the names appear in the picture.
std::vector<size_t> Places(const std::string& svg, const std::vector<std::string>& texts) {
  std::vector<size_t> places;
  for (const std::string& text : texts) places.push_back(svg.find(text));
  return places;
}

IndexRow Row(const std::string& method, const std::string& factor, const std::string& index,
             double value, int64_t rows = 4, int64_t total = 4) {
  IndexRow row{method, "final_mean", factor, index, value};
  row.rows = rows;
  row.rows_total = total;
  return row;
}

TEST(IndicesSvg, MorrisBarsByMuStarAndTheirPlane) {
  const double nan = std::nan("");
  std::vector<IndexRow> rows = {
      Row("morris", "sink", "mu", 0),           Row("morris", "sink", "mu_star", 0),
      Row("morris", "sink", "sigma", 0),        Row("morris", "rep-prob", "mu", 3),
      Row("morris", "rep-prob", "mu_star", 3),  Row("morris", "rep-prob", "sigma", 1),
      Row("morris", "age", "mu", 8, 3),         Row("morris", "age", "mu_star", 9, 3),
      Row("morris", "age", "sigma", 4, 3),      Row("morris", "gone", "mu", nan, 1),
      Row("morris", "gone", "mu_star", nan, 1), Row("morris", "gone", "sigma", nan, 1),
  };
  const std::string svg = IndicesSvg(rows, "Morris design: 4 trajectories, 4 levels.");
  // Largest mu_star first; a factor without indices last.
  const std::vector<size_t> bars = Places(
      svg, {">age (3 of 4)</text>", ">rep-prob</text>", ">sink</text>", ">gone (1 of 4)</text>"});
  for (size_t i = 0; i + 1 < bars.size(); ++i) {
    ASSERT_NE(bars[i], std::string::npos) << i;
    EXPECT_LT(bars[i], bars[i + 1]) << i;
  }
  EXPECT_EQ(Count(svg, "<rect class=\"bar\""), 6u);
  EXPECT_EQ(Count(svg, ">NA</text>"), 2u);
  // One labelled point for each factor with both indices, in the plane below the bars.
  EXPECT_EQ(Count(svg, "<circle class=\"point\""), 3u);
  for (const char* name : {"age", "rep-prob", "sink"}) {
    EXPECT_EQ(Count(svg, std::string("font-size=\"11\">") + name + "</text>"), 1u) << name;
  }
  EXPECT_GT(svg.find("<circle class=\"point\""), bars.back());
  EXPECT_NE(svg.find(">\xCF\x83 (animals per range of the factor)</text>"), std::string::npos);
  EXPECT_NE(svg.find(">\xCE\xBC* (animals per range of the factor)</text>"), std::string::npos);
  EXPECT_NE(svg.find("<text class=\"caption\""), std::string::npos);
  EXPECT_NE(svg.find(">Morris design: 4 trajectories, 4 levels.</text>"), std::string::npos);
  EXPECT_EQ(Count(svg, "class=\"reference\""), 0u);  // a line at 1 is Sobol' only
  EXPECT_EQ(Count(svg, "class=\"whisker\""), 0u);
}

TEST(IndicesSvg, SobolByTotalIndexWithCappedWhiskersAndALineAtOne) {
  std::vector<IndexRow> rows;
  for (const auto& [factor, s1, st] :
       {std::tuple{"a", 0.1, 0.2}, {"b", 0.5, 0.7}, {"c", 0.0, 0.0}}) {
    IndexRow first = Row("saltelli", factor, "S1", s1, 90, 128);
    first.lower = s1 - 0.05;
    first.upper = s1 + 0.05;
    IndexRow total = Row("saltelli", factor, "ST", st, 90, 128);
    total.lower = st - 0.1;
    total.upper = st + 0.1;
    rows.push_back(first);
    rows.push_back(total);
  }
  const std::string svg = IndicesSvg(rows, "Saltelli design: N = 128 base rows.");
  const std::vector<size_t> order = Places(svg, {">b</text>", ">a</text>", ">c</text>"});
  EXPECT_LT(order[0], order[1]);
  EXPECT_LT(order[1], order[2]);
  EXPECT_EQ(Count(svg, "<line class=\"reference\""), 1u);
  EXPECT_EQ(Count(svg, "<line class=\"whisker\""), 6u);
  EXPECT_EQ(Count(svg, "<line class=\"cap\""), 12u);
  // The same count for every index: said once, for the panel.
  EXPECT_EQ(Count(svg, ">90 of 128 base rows</text>"), 1u);
  EXPECT_NE(svg.find(">share of the variance of final_mean (Sobol' index)</text>"),
            std::string::npos);
  EXPECT_NE(svg.find(">Saltelli design: N = 128 base rows.</text>"), std::string::npos);
  // No empty margin: the picture ends just below its caption.
  const size_t height = svg.find("height=\"");
  const double bottom = std::stod(svg.substr(height + 8));
  const size_t caption = svg.rfind("class=\"caption\"");
  const double last = std::stod(svg.substr(svg.find("y=\"", caption) + 3));
  EXPECT_LE(bottom - last, 10);
  EXPECT_GE(bottom - last, 3);
}

TEST(Png, SameSizeAsTheSvgTimesTheScale) {
  if (!PngAvailable()) GTEST_SKIP() << "built without PNG figures";
  const std::string svg =
      "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"120\" height=\"45\">"
      "<rect width=\"100%\" height=\"100%\" fill=\"white\"/><text x=\"5\" y=\"20\">x</text></svg>";
  for (const double scale : {1.0, 2.0}) {
    const std::string png = PngOfSvg(svg, scale);
    ASSERT_GT(png.size(), 24u);
    EXPECT_EQ(png.substr(0, 8), "\x89PNG\r\n\x1a\n");
    const auto word = [&png](size_t at) {
      uint32_t value = 0;
      for (size_t i = 0; i < 4; ++i) value = value << 8 | static_cast<unsigned char>(png[at + i]);
      return value;
    };
    EXPECT_EQ(word(16), static_cast<uint32_t>(120 * scale));
    EXPECT_EQ(word(20), static_cast<uint32_t>(45 * scale));
  }
  EXPECT_RUN_ERROR(PngOfSvg("not a picture"),
                   "cannot draw the picture as PNG: XML parse error: Error domain 1 code 4 on "
                   "line 1 column 1 of data: Start tag expected, '<' not found");
}

}  // namespace
}  // namespace marlune
