/*
 * Draws comparison results as SVG text, building the body piece by piece with printf-style appends
 * and wrapping it in Document. DifferencesSvg stacks one panel per measure, with a line per pair
 * of scenarios, and passes a running top coordinate from panel to panel. StudySvg draws extinction
 * probability against a parameter, with one polyline per group. Both place values through Scale,
 * which rounds the data's range out to whole ticks. Neither touches a file: the text is returned
 * to the caller.
 */
#include "compare/compare_svg.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numeric>
#include <string_view>

#include "analysis/svg_text.hpp"

namespace marlune {

namespace {

constexpr int kWidth = 760;
// Labels are anchored at their end, so a long name grows to the left, away from the plot, which
// starts 12 units further right.
constexpr double kLabelRight = 220;  // the comparisons' names end here
constexpr double kPlotLeft = 232;
constexpr double kPlotRight = 730;
constexpr double kLine = 22;  // height of one comparison's line
constexpr double kPanelHead = 44;
constexpr double kPanelFoot = 30;
constexpr const char* kPairedColour = "#1f77b4";
constexpr const char* kUnpairedColour = "#ff7f0e";
// Taken by group index and reused from the start after the eighth.
constexpr const char* kColours[] = {"#1f77b4", "#ff7f0e", "#2ca02c", "#d62728",
                                    "#9467bd", "#8c564b", "#e377c2", "#7f7f7f"};
// In the order that DifferencesSvg picks its measures: extinction, minimum, final.
constexpr const char* kMeasureCaptions[] = {"extinction probability", "expected minimum abundance",
                                            "mean final size"};

using svg::Append;
using svg::Escaped;
using svg::TickText;

// The step of about 5 ticks over a range: 1, 2 or 5 times a power of ten.
double TickStep(double range) {
  return svg::TickStep(range, 5);
}

// A scale from [low, high], widened to whole ticks, onto [from, to].
struct Scale {
  double low, high, step, from, to;

  // The negated test also catches NaN, not just an empty range. A single value 5 is widened to 4
  // to 6, which keeps the step and the divisor in operator() above zero.
  Scale(double lo, double hi, double a, double b) : from(a), to(b) {
    if (!(hi - lo > 0)) {
      lo -= 1;
      hi += 1;
    }
    step = TickStep(hi - lo);
    // With a step of 0.5, data from 0.3 to 1.7 give an axis from 0 to 2, so both ends fall on a
    // tick and no data point lies outside.
    low = std::floor(lo / step) * step;
    high = std::ceil(hi / step) * step;
  }
  // Linear: on an axis from 0 to 2 drawn from 80 to 560, the value 0.5 lands at 80 + 0.25 * 480 =
  // 200.
  double operator()(double v) const { return from + (v - low) / (high - low) * (to - from); }
  // Counts the steps, not the marks: 0 to 2 by 0.5 gives 4, and the callers loop up to and
  // including it to draw 5. Rounding is needed because the division may come out a hair below the
  // whole number.
  int ticks() const { return static_cast<int>(std::lround((high - low) / step)); }
};

// Wraps a body in the svg element with a white background and the title. The title is escaped
// here, so callers pass it plain; the body is inserted as markup, so its texts must be escaped
// already.
std::string Document(const std::string& title, const std::string& body, double bottom) {
  std::string svg;
  // Rounded up so that a fractional bottom does not cut off the last row.
  const int height = static_cast<int>(std::ceil(bottom));
  Append(svg,
         "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"%d\" height=\"%d\" "
         "viewBox=\"0 0 %d %d\" font-family=\"sans-serif\" font-size=\"12\">\n",
         kWidth, height, kWidth, height);
  // Appended as plain text, not as a format, so the percent signs stay single here while the
  // Append calls double theirs.
  svg += "<rect width=\"100%\" height=\"100%\" fill=\"white\"/>\n";
  Append(svg, "<text class=\"title\" x=\"12\" y=\"22\" font-weight=\"bold\">%s</text>\n",
         Escaped(title).c_str());
  return svg + body + "</svg>\n";
}

}  // namespace

// Draws the three measures one below the other, each panel on its own scale because their units
// differ. With one pair a panel takes 44 + 22 + 30 = 96 units, so the tops are 40, 136 and 232 and
// the document ends at 328.
std::string DifferencesSvg(const std::vector<ComparedPair>& pairs) {
  std::string body;
  // The legend: which whisker is which.
  Append(body,
         "<line x1=\"%.1f\" y1=\"18\" x2=\"%.1f\" y2=\"18\" stroke=\"%s\" stroke-width=\"4\"/>"
         "<text x=\"%.1f\" y=\"22\">paired 95 %%</text>\n"
         "<line x1=\"%.1f\" y1=\"18\" x2=\"%.1f\" y2=\"18\" stroke=\"%s\" stroke-width=\"1.5\"/>"
         "<text x=\"%.1f\" y=\"22\">unpaired 95 %%</text>\n",
         kPlotLeft + 140, kPlotLeft + 164, kPairedColour, kPlotLeft + 170, kPlotLeft + 280,
         kPlotLeft + 304, kUnpairedColour, kPlotLeft + 310);
  double top = 40;
  for (size_t m = 0; m < std::size(kMeasureCaptions); ++m) {
    // Must follow the order of kMeasureCaptions, or a panel would show one measure under another's
    // caption.
    const auto of = [m](const ComparedPair& p) -> const Difference& {
      return m == 0   ? p.differences.extinction
             : m == 1 ? p.differences.minimum
                      : p.differences.final;
    };
    // Largest difference on top, so that the order of the options can be read down the panel.
    std::vector<size_t> order(pairs.size());
    // Sorts indices and leaves pairs untouched, since every panel has its own order; a pair may
    // stand on different lines in different panels. Ties keep the order given.
    std::iota(order.begin(), order.end(), size_t{0});
    std::stable_sort(order.begin(), order.end(), [&](size_t x, size_t y) {
      return of(pairs[x]).difference > of(pairs[y]).difference;
    });
    // Starting both at 0 keeps zero on the axis even when all differences have one sign, so the
    // dashed zero line always has its place. With differences of 0.2 to 0.4 the range is 0 to 0.4.
    double low = 0, high = 0;
    for (const ComparedPair& p : pairs) {
      const Difference& d = of(p);
      for (const double v :
           {d.difference, d.paired_lower, d.paired_upper, d.unpaired_lower, d.unpaired_upper}) {
        // Missing intervals come as NaN and must not reach the scale.
        if (std::isfinite(v)) {
          low = std::min(low, v);
          high = std::max(high, v);
        }
      }
    }
    const Scale x_of(low, high, kPlotLeft, kPlotRight);
    const double plot_top = top + kPanelHead;
    const double plot_bottom = plot_top + kLine * static_cast<double>(pairs.size());
    Append(body,
           "<text class=\"panel\" x=\"%.1f\" y=\"%.1f\" font-weight=\"bold\">%s (B - A)</text>\n",
           kPlotLeft, top + 24, kMeasureCaptions[m]);
    for (int i = 0; i <= x_of.ticks(); ++i) {
      const double t = x_of.low + x_of.step * i;
      Append(body,
             "<line x1=\"%.1f\" y1=\"%.1f\" x2=\"%.1f\" y2=\"%.1f\" stroke=\"#ddd\"/>"
             "<text x=\"%.1f\" y=\"%.1f\" text-anchor=\"middle\">%s</text>\n",
             x_of(t), plot_top - 4, x_of(t), plot_bottom, x_of(t), plot_bottom + 16,
             TickText(t).c_str());
    }
    Append(body,
           "<line class=\"zero\" x1=\"%.1f\" y1=\"%.1f\" x2=\"%.1f\" y2=\"%.1f\" stroke=\"#444\" "
           "stroke-dasharray=\"4 3\"/>\n",
           x_of(0), plot_top - 4, x_of(0), plot_bottom);
    for (size_t line = 0; line < order.size(); ++line) {
      const ComparedPair& p = pairs[order[line]];
      const Difference& d = of(p);
      // The middle of the line: the first lies 11 units below plot_top, the next 22 further down.
      const double y = plot_top + kLine * static_cast<double>(line) + kLine / 2;
      Append(body, "<text class=\"label\" x=\"%.1f\" y=\"%.1f\" text-anchor=\"end\">%s</text>\n",
             kLabelRight, y + 4, Escaped(p.b + " - " + p.a).c_str());
      // The whiskers sit 3 units above and below the middle so that both stay visible where they
      // overlap, with the dot between them. An unpaired comparison has no paired interval, so its
      // line shows just the other whisker.
      if (std::isfinite(d.paired_lower)) {
        Append(body,
               "<line class=\"paired\" x1=\"%.1f\" y1=\"%.1f\" x2=\"%.1f\" y2=\"%.1f\" "
               "stroke=\"%s\" stroke-width=\"4\"/>\n",
               x_of(d.paired_lower), y - 3, x_of(d.paired_upper), y - 3, kPairedColour);
      }
      if (std::isfinite(d.unpaired_lower)) {
        Append(body,
               "<line class=\"unpaired\" x1=\"%.1f\" y1=\"%.1f\" x2=\"%.1f\" y2=\"%.1f\" "
               "stroke=\"%s\" stroke-width=\"1.5\"/>\n",
               x_of(d.unpaired_lower), y + 3, x_of(d.unpaired_upper), y + 3, kUnpairedColour);
      }
      if (std::isfinite(d.difference)) {
        Append(body,
               "<circle class=\"difference\" cx=\"%.1f\" cy=\"%.1f\" r=\"3.5\" fill=\"black\">"
               "<title>%s: %.6g</title></circle>\n",
               x_of(d.difference), y, Escaped(p.b + " - " + p.a).c_str(), d.difference);
      }
    }
    // After the last panel this is the height of the document.
    top = plot_bottom + kPanelFoot;
  }
  return Document("Differences from A, with 95 % intervals", body, top);
}

// Expects the points sorted by group and then by x, as PlotBy leaves them: they are joined in the
// order given, and unsorted ones would make the line run back and forth.
std::string StudySvg(const std::vector<StudyPoint>& points, const std::string& parameter,
                     const std::string& group_by) {
  constexpr double kTop = 60, kBottom = 400, kLeft = 80, kRight = 560;
  std::vector<std::string> groups;
  double low = 0, high = 0;
  bool first = true;
  for (const StudyPoint& p : points) {
    if (std::find(groups.begin(), groups.end(), p.group) == groups.end()) groups.push_back(p.group);
    // The range starts from the first point and not from 0, so values of 50 to 60 fill the axis
    // and are not squeezed against one end.
    low = first ? p.value : std::min(low, p.value);
    high = first ? p.value : std::max(high, p.value);
    first = false;
  }
  const Scale x_of(low, high, kLeft, kRight);
  // SVG's y grows downwards, so the scale is flipped: 0 lies at 400, 1 at 60 and 0.25 at 315.
  const auto y_of = [&](double p) { return kBottom - p * (kBottom - kTop); };

  std::string body;
  // The axes: probabilities 0 to 1, the parameter's values on whole ticks.
  for (int i = 0; i <= 5; ++i) {
    // The vertical axis is fixed at 0 to 1 in steps of 0.2, whatever the data, so figures of
    // different sweeps can be compared by eye.
    const double p = 0.2 * i;
    Append(body,
           "<line x1=\"%.1f\" y1=\"%.1f\" x2=\"%.1f\" y2=\"%.1f\" stroke=\"#ddd\"/>"
           "<text x=\"%.1f\" y=\"%.1f\" text-anchor=\"end\">%s</text>\n",
           kLeft, y_of(p), kRight, y_of(p), kLeft - 6, y_of(p) + 4, TickText(p).c_str());
  }
  for (int i = 0; i <= x_of.ticks(); ++i) {
    const double t = x_of.low + x_of.step * i;
    Append(body,
           "<line x1=\"%.1f\" y1=\"%.1f\" x2=\"%.1f\" y2=\"%.1f\" stroke=\"#ddd\"/>"
           "<text x=\"%.1f\" y=\"%.1f\" text-anchor=\"middle\">%s</text>\n",
           x_of(t), kTop, x_of(t), kBottom, x_of(t), kBottom + 16, TickText(t).c_str());
  }
  Append(body,
         "<text class=\"x-axis\" x=\"%.1f\" y=\"%.1f\" text-anchor=\"middle\">%s</text>\n"
         "<text class=\"y-axis\" x=\"18\" y=\"%.1f\" text-anchor=\"middle\" "
         "transform=\"rotate(-90 18 %.1f)\">extinction probability (95 %% interval)</text>\n",
         (kLeft + kRight) / 2, kBottom + 36, Escaped(parameter).c_str(), (kTop + kBottom) / 2,
         (kTop + kBottom) / 2);
  for (size_t g = 0; g < groups.size(); ++g) {
    const char* colour = kColours[g % std::size(kColours)];
    // The points come in the order of their groups, and by x within each.
    std::string polyline;
    // Kept apart from the line's coordinates because SVG paints in document order: appended after
    // the polyline, the intervals and dots lie on top of it.
    std::string marks;
    for (const StudyPoint& p : points) {
      if (p.group != groups[g]) continue;
      Append(polyline, "%s%.1f,%.1f", polyline.empty() ? "" : " ", x_of(p.value), y_of(p.p));
      Append(marks,
             "<line class=\"interval\" x1=\"%.1f\" y1=\"%.1f\" x2=\"%.1f\" y2=\"%.1f\" "
             "stroke=\"%s\"/>\n"
             "<circle class=\"point\" cx=\"%.1f\" cy=\"%.1f\" r=\"3.5\" fill=\"%s\">"
             "<title>%s: %.6g [%.6g, %.6g]</title></circle>\n",
             x_of(p.value), y_of(p.lower), x_of(p.value), y_of(p.upper), colour, x_of(p.value),
             y_of(p.p), colour, Escaped(p.scenario).c_str(), p.p, p.lower, p.upper);
    }
    body += "<polyline class=\"option\" data-group=\"" + Escaped(groups[g]) + "\" points=\"" +
            polyline + "\" fill=\"none\" stroke=\"" + colour + "\" stroke-width=\"2\"/>\n" + marks;
    // Without a grouping option there is one unnamed line, which needs no legend. Otherwise the
    // entries run down the margin right of the plot, 20 units apart, in the order of the groups.
    if (!group_by.empty()) {
      const double y = kTop + 20.0 * static_cast<double>(g);
      Append(body,
             "<rect x=\"%.1f\" y=\"%.1f\" width=\"12\" height=\"12\" fill=\"%s\"/>"
             "<text class=\"legend\" x=\"%.1f\" y=\"%.1f\">%s</text>\n",
             kRight + 20, y - 10, colour, kRight + 36, y,
             Escaped(group_by + " = " + groups[g]).c_str());
    }
  }
  // The extra 52 units below the axis hold the tick labels at 16 and the parameter's name at 36.
  return Document("Extinction probability by " + parameter, body, kBottom + 52);
}

}  // namespace marlune
