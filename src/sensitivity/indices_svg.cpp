/*
 * Turns the rows of a sensitivity analysis into the text of one SVG picture. IndicesSvg takes the
 * method from the first row, finds the responses, the kinds of index and the width of the label
 * column, then stacks the panels downwards. DrawBars, and for Morris also DrawMorrisPlane, append
 * their elements to a shared body string and return the y at which the next panel starts. Both map
 * values to pixels through a Scale whose ends are ticks. The opening svg element is written last,
 * since its height is known only once the panels and the caption are laid out.
 */
#include "sensitivity/indices_svg.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string_view>
#include <utility>

#include "analysis/svg_text.hpp"

namespace marlune {

namespace {

// The left edge of the title and the caption, in pixels; the label column is measured from it too.
constexpr double kMargin = 12;
constexpr double kCharWidth = 7;    // of a 12-pixel sans-serif letter, generously
constexpr double kPlotWidth = 440;  // of a panel's scale
constexpr double kPlaneSize = 260;  // of the mu_star-sigma plane, both ways
constexpr double kBar = 9;          // height of one bar
constexpr double kLineGap = 8;      // between the bars of two factors
constexpr double kCap = 3;          // half the height of a whisker's cap
// Indexed by a kind's position, so a bar, its NA mark and its legend box share one colour. The
// length of this array is also the most kinds of index a picture draws.
constexpr const char* kColours[] = {"#1f77b4", "#ff7f0e", "#2ca02c", "#d62728"};

using svg::Append;
using svg::Escaped;
using svg::TickText;

// The step of about 8 ticks over a range: 1, 2 or 5 times a power of ten.
double TickStep(double range) {
  return svg::TickStep(range, 8);
}

// The order in which names first appear.
std::vector<std::string> FirstSeen(const std::vector<IndexRow>& rows, std::string IndexRow::*member,
                                   const std::string* response = nullptr) {
  std::vector<std::string> names;
  for (const IndexRow& row : rows) {
    // A null `response` takes the names from all rows; otherwise only the rows of that response
    // count, so a factor it lacks gets no place in its panel.
    if (response != nullptr && row.response != *response) continue;
    if (std::find(names.begin(), names.end(), row.*member) == names.end()) {
      names.push_back(row.*member);
    }
  }
  return names;
}

std::string MethodCaption(const std::string& method) {
  if (method == "morris") return "Morris screening";
  if (method == "saltelli") return "Sobol' indices";
  if (method == "latin-hypercube") return "partial rank correlations";
  if (method == "one-at-a-time") return "change from the base";
  // An unknown method is captioned with its own name, and the empty method of an empty analysis
  // gives an empty title.
  return method;
}

// The index that orders a method's factors, largest first, and whether its size counts.
const char* ImportanceIndex(const std::string& method) {
  if (method == "morris") return "mu_star";
  if (method == "saltelli") return "ST";
  if (method == "latin-hypercube") return "PRCC";
  return "change";
}

// Leaves out the brackets when there is no unit; with "animals", a title becomes "change of
// final_mean from the base row (animals)".
std::string WithUnit(const std::string& text, const std::string& unit) {
  return unit.empty() ? text : text + " (" + unit + ")";
}

// The title of a panel's scale: what its bars measure, and in what.
std::string AxisTitle(const std::string& method, const std::string& response) {
  // The unit appears only in the titles for Morris and for the change from the base. A Sobol'
  // index is a ratio and a rank correlation a pure number, whatever the response is measured in.
  const std::string unit = ResponseUnit(response);
  if (method == "saltelli") return "share of the variance of " + response + " (Sobol' index)";
  if (method == "morris") {
    // The bytes CE BC and CF 83 are the UTF-8 forms of the Greek letters mu and sigma. A hex
    // escape swallows every hex digit after it, so the character that follows one in these strings
    // must not be 0-9 or a-f.
    return "\xCE\xBC* and \xCF\x83 of the elementary effects (" +
           (unit.empty() ? std::string() : unit + " ") + "per range of the factor)";
  }
  if (method == "latin-hypercube") return "partial rank correlation coefficient (no unit)";
  return WithUnit("change of " + response + " from the base row", unit);
}

// Returns the first matching row, or null when the factor has no such index. The pointer refers
// into `rows` and is good only as long as that vector is unchanged.
const IndexRow* Find(const std::vector<IndexRow>& rows, const std::string& response,
                     const std::string& factor, const std::string& index) {
  for (const IndexRow& row : rows) {
    if (row.response == response && row.factor == factor && row.index == index) return &row;
  }
  return nullptr;
}

// The lines of a caption no wider than `width` letters, broken between words.
std::vector<std::string> Wrapped(const std::string& text, size_t width) {
  std::vector<std::string> lines;
  std::string line;
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find(' ', at);
    if (end == std::string::npos) end = text.size();
    const std::string word = text.substr(at, end - at);
    // The 1 is the space that would join the word to the line. With width 7, "aaa bbb cc" gives
    // "aaa bbb" (3 + 1 + 3 = 7 fits), then "cc" (7 + 1 + 2 = 10 does not). A word longer than the
    // width is not split but gets a line to itself. Sizes are in bytes, so a letter of several
    // UTF-8 bytes counts more than once.
    if (!line.empty() && line.size() + 1 + word.size() > width) {
      lines.push_back(line);
      line.clear();
    }
    line += (line.empty() ? "" : " ") + word;
    // Steps over the space; after the last word this passes the end of the text and stops the
    // loop.
    at = end + 1;
  }
  if (!line.empty()) lines.push_back(line);
  return lines;
}

// A scale from `low` to `high` (both ticks) onto pixels `from` to `to`.
struct Scale {
  double low = 0, high = 1, step = 1;
  double from = 0, to = 1;

  Scale(double min, double max, double pixel_from, double pixel_to)
      : from(pixel_from), to(pixel_to) {
    // An empty range, as when every value is 0, would make operator() divide by 0, so it is
    // widened to 1. Written as a negation, the test also catches a NaN difference.
    if (!(max - min > 0)) max = min + 1;
    step = TickStep(max - min);
    // Moves both ends outwards to whole steps: with a step of 0.1, the range 0 to 0.87 becomes 0
    // to 0.9. Every value given to the constructor's range therefore stays inside the plot.
    low = std::floor(min / step) * step;
    high = std::ceil(max / step) * step;
  }
  // `from` may be greater than `to`: the plane's vertical scale runs from the bottom pixel to the
  // top one, so that larger values stand higher although SVG's y grows downwards.
  double operator()(double v) const { return from + (v - low) / (high - low) * (to - from); }
  // The number of steps, one less than the number of ticks; loops run to i <= Ticks() to draw both
  // ends. Rounding absorbs the small error of the division.
  int Ticks() const { return static_cast<int>(std::lround((high - low) / step)); }
  // Multiplies instead of adding the step repeatedly, so rounding errors do not build up along the
  // axis.
  double Tick(int i) const { return low + step * i; }
};

// The panel of one response's bars; returns the y below it.
double DrawBars(std::string& body, const std::vector<IndexRow>& rows, const std::string& method,
                const std::string& response, const std::vector<std::string>& factors,
                const std::vector<std::string>& kinds, double top, double label_right,
                double plot_left) {
  const double plot_right = plot_left + kPlotWidth;
  // Starting from 0 keeps 0 on the scale, where every bar begins, and starting from 1 for Sobol'
  // keeps the reference line inside the panel.
  double low = 0, high = method == "saltelli" ? 1 : 0;
  int64_t used = -1, total = -1;
  bool uniform = true;
  for (const IndexRow& row : rows) {
    if (row.response != response) continue;
    // A negative `used` means that no row of this response has been met yet; the first one sets
    // the counts the others are compared with.
    if (used < 0) {
      used = row.rows;
      total = row.rows_total;
    } else if (row.rows != used || row.rows_total != total) {
      uniform = false;
    }
    // This test comes after the comparison of counts, so an index that is not drawn, such as
    // Morris' mu, still has a say in `uniform` but does not stretch the scale.
    if (std::find(kinds.begin(), kinds.end(), row.index) == kinds.end()) continue;
    for (const double v : {row.value, row.lower, row.upper}) {
      // The interval's ends are included so that whiskers fit in the plot. NaN marks a missing
      // value or interval and must not reach the scale.
      if (std::isfinite(v)) {
        low = std::min(low, v);
        high = std::max(high, v);
      }
    }
  }
  // Two kinds give 9 * 2 + 8 = 26 pixels a factor, so three factors make a plot 78 pixels high.
  const double per_factor = kBar * static_cast<double>(kinds.size()) + kLineGap;
  const double plot_top = top + 30;
  const double plot_bottom = plot_top + per_factor * static_cast<double>(factors.size());
  const Scale x(low, high, plot_left, plot_right);
  Append(body, "<text x=\"%.1f\" y=\"%.1f\" font-weight=\"bold\">%s</text>\n", plot_left, top + 18,
         Escaped(response).c_str());
  // Where rows were left out, the count; one for the panel when every index used the same.
  if (uniform && used < total) {
    Append(
        body,
        "<text class=\"rows\" x=\"%.1f\" y=\"%.1f\" text-anchor=\"end\">%lld of %lld %s</text>\n",
        plot_right, top + 18, static_cast<long long>(used), static_cast<long long>(total),
        RowsUnit(method).c_str());
  }
  for (int i = 0; i <= x.Ticks(); ++i) {
    const double t = x.Tick(i);
    // The tick at 0 may come out as a tiny number instead of exactly 0, so the darker zero line
    // goes to the tick within half a step of it.
    Append(body,
           "<line x1=\"%.1f\" y1=\"%.1f\" x2=\"%.1f\" y2=\"%.1f\" stroke=\"%s\"/>"
           "<text x=\"%.1f\" y=\"%.1f\" text-anchor=\"middle\">%s</text>\n",
           x(t), plot_top - 4, x(t), plot_bottom, std::fabs(t) < x.step / 2 ? "#444" : "#ddd", x(t),
           plot_bottom + 15, TickText(t).c_str());
  }
  if (method == "saltelli") {
    // An index above 1 is an estimate's error: the line shows where the shares end.
    Append(body,
           "<line class=\"reference\" x1=\"%.1f\" y1=\"%.1f\" x2=\"%.1f\" y2=\"%.1f\" "
           "stroke=\"#555\" stroke-dasharray=\"5 3\"/>\n",
           x(1), plot_top - 8, x(1), plot_bottom);
  }
  Append(
      body, "<text class=\"axis-title\" x=\"%.1f\" y=\"%.1f\" text-anchor=\"middle\">%s</text>\n",
      (plot_left + plot_right) / 2, plot_bottom + 32, Escaped(AxisTitle(method, response)).c_str());
  for (size_t f = 0; f < factors.size(); ++f) {
    const double y0 = plot_top + per_factor * static_cast<double>(f);
    std::string label = factors[f];
    // When counts differ, the panel has no shared count and each factor carries its own. The first
    // of its rows that left something out supplies it, and the break keeps the label to one count.
    if (!uniform) {
      for (const IndexRow& row : rows) {
        if (row.response == response && row.factor == factors[f] && row.rows < row.rows_total) {
          label += " (" + std::to_string(row.rows) + " of " + std::to_string(row.rows_total) + ")";
          break;
        }
      }
    }
    Append(body, "<text class=\"factor\" x=\"%.1f\" y=\"%.1f\" text-anchor=\"end\">%s</text>\n",
           label_right, y0 + kBar * static_cast<double>(kinds.size()) / 2 + 4,
           Escaped(label).c_str());
    for (size_t k = 0; k < kinds.size(); ++k) {
      const IndexRow* found = Find(rows, response, factors[f], kinds[k]);
      // The slot of a missing index stays blank, so the other kinds keep their places and colours.
      // An index that is present without a finite value is marked NA at the zero line instead.
      if (found == nullptr) continue;
      const double y = y0 + kBar * static_cast<double>(k);
      if (!std::isfinite(found->value)) {
        Append(body, "<text x=\"%.1f\" y=\"%.1f\" font-size=\"9\" fill=\"%s\">NA</text>\n",
               x(0) + 3, y + kBar - 1, kColours[k]);
        continue;
      }
      // An SVG rectangle cannot have a negative width, so the ends are ordered first: for a value
      // of -0.3 the bar runs from x(-0.3) to x(0).
      const double a = x(std::min(0.0, found->value));
      const double b = x(std::max(0.0, found->value));
      // The bar is drawn 2 pixels lower than its slot, which leaves a pixel free above and below
      // it; the title element holds the value to six significant digits.
      Append(body,
             "<rect class=\"bar\" x=\"%.1f\" y=\"%.1f\" width=\"%.1f\" height=\"%.1f\" "
             "fill=\"%s\"><title>%s %s = %.6g</title></rect>\n",
             a, y + 1, b - a, kBar - 2, kColours[k], Escaped(factors[f]).c_str(), kinds[k].c_str(),
             found->value);
      if (std::isfinite(found->lower) && std::isfinite(found->upper)) {
        const double mid = y + kBar / 2;
        Append(body,
               "<line class=\"whisker\" x1=\"%.1f\" y1=\"%.1f\" x2=\"%.1f\" y2=\"%.1f\" "
               "stroke=\"black\"/>\n",
               x(found->lower), mid, x(found->upper), mid);
        for (const double end : {found->lower, found->upper}) {
          Append(body,
                 "<line class=\"cap\" x1=\"%.1f\" y1=\"%.1f\" x2=\"%.1f\" y2=\"%.1f\" "
                 "stroke=\"black\"/>\n",
                 x(end), mid - kCap, x(end), mid + kCap);
        }
      }
    }
  }
  // The axis title sits 32 pixels below the plot, and 12 more separate it from the next panel.
  // IndicesSvg subtracts the same 44 to find the plot's bottom again, so the two must change
  // together.
  return plot_bottom + 44;
}

// The mu_star-sigma plane of one response's factors, each a labelled point; returns the y
// below it.
double DrawMorrisPlane(std::string& body, const std::vector<IndexRow>& rows,
                       const std::string& response, const std::vector<std::string>& factors,
                       double top, double plot_left) {
  // Both indices are never negative, so the axes start at 0. If no factor has a value above 0,
  // Scale widens the axis to 0 to 1.
  double mu_max = 0, sigma_max = 0;
  for (const std::string& factor : factors) {
    const IndexRow* mu = Find(rows, response, factor, "mu_star");
    const IndexRow* sigma = Find(rows, response, factor, "sigma");
    if (mu != nullptr && std::isfinite(mu->value)) mu_max = std::max(mu_max, mu->value);
    if (sigma != nullptr && std::isfinite(sigma->value)) {
      sigma_max = std::max(sigma_max, sigma->value);
    }
  }
  const double plot_top = top + 30;
  const double plot_bottom = plot_top + kPlaneSize;
  const Scale x(0, mu_max, plot_left, plot_left + kPlaneSize);
  // The pixel ends are swapped here so that sigma grows upwards.
  const Scale y(0, sigma_max, plot_bottom, plot_top);
  const std::string unit = ResponseUnit(response);
  Append(body,
         "<text x=\"%.1f\" y=\"%.1f\" font-weight=\"bold\">\xCE\xBC* and \xCF\x83: %s</text>\n",
         plot_left, top + 18, Escaped(response).c_str());
  for (int i = 0; i <= x.Ticks(); ++i) {
    const double t = x.Tick(i);
    // Since the axis starts exactly at 0, tick 0 is the axis line itself and the index is enough
    // to pick it out.
    Append(body,
           "<line x1=\"%.1f\" y1=\"%.1f\" x2=\"%.1f\" y2=\"%.1f\" stroke=\"%s\"/>"
           "<text x=\"%.1f\" y=\"%.1f\" text-anchor=\"middle\">%s</text>\n",
           x(t), plot_top, x(t), plot_bottom, i == 0 ? "#444" : "#ddd", x(t), plot_bottom + 15,
           TickText(t).c_str());
  }
  for (int i = 0; i <= y.Ticks(); ++i) {
    const double t = y.Tick(i);
    Append(body,
           "<line x1=\"%.1f\" y1=\"%.1f\" x2=\"%.1f\" y2=\"%.1f\" stroke=\"%s\"/>"
           "<text x=\"%.1f\" y=\"%.1f\" text-anchor=\"end\">%s</text>\n",
           plot_left, y(t), plot_left + kPlaneSize, y(t), i == 0 ? "#444" : "#ddd", plot_left - 5,
           y(t) + 4, TickText(t).c_str());
  }
  const std::string per = (unit.empty() ? std::string() : unit + " ") + "per range of the factor";
  Append(body,
         "<text class=\"axis-title\" x=\"%.1f\" y=\"%.1f\" text-anchor=\"middle\">\xCE\xBC* "
         "(%s)</text>\n",
         plot_left + kPlaneSize / 2, plot_bottom + 32, Escaped(per).c_str());
  Append(body,
         "<text class=\"axis-title\" x=\"%.1f\" y=\"%.1f\" text-anchor=\"middle\" "
         "transform=\"rotate(-90 %.1f %.1f)\">\xCF\x83 (%s)</text>\n",
         plot_left - 56, (plot_top + plot_bottom) / 2, plot_left - 56, (plot_top + plot_bottom) / 2,
         Escaped(per).c_str());
  // Factors at the same place share one point, their names joined, so that no label covers
  // another.
  std::vector<std::pair<std::string, std::pair<double, double>>> points;
  for (const std::string& factor : factors) {
    const IndexRow* mu = Find(rows, response, factor, "mu_star");
    const IndexRow* sigma = Find(rows, response, factor, "sigma");
    // A point needs both coordinates. A factor with a single elementary effect has a NaN sigma, so
    // it appears among the bars but not here.
    if (mu == nullptr || sigma == nullptr || !std::isfinite(mu->value) ||
        !std::isfinite(sigma->value)) {
      continue;
    }
    // Nearness is judged in pixels, since labels collide on the picture and not in the response's
    // unit. Each factor is compared with the first member of a group: at the same height, x = 100
    // and 103 merge, but 106 is 6 away from 100 and starts a new point.
    const auto near = std::find_if(points.begin(), points.end(), [&](const auto& point) {
      return std::fabs(x(point.second.first) - x(mu->value)) < 4 &&
             std::fabs(y(point.second.second) - y(sigma->value)) < 4;
    });
    if (near != points.end()) {
      near->first += ", " + factor;
    } else {
      points.push_back({factor, {mu->value, sigma->value}});
    }
  }
  for (const auto& [names, at] : points) {
    // A shared point is drawn at the place of its first factor, and the values in its title are
    // that factor's.
    Append(body,
           "<circle class=\"point\" cx=\"%.1f\" cy=\"%.1f\" r=\"4\" fill=\"%s\">"
           "<title>%s: \xCE\xBC* = %.6g, \xCF\x83 = %.6g</title></circle>"
           "<text class=\"point-label\" x=\"%.1f\" y=\"%.1f\" font-size=\"11\">%s</text>\n",
           x(at.first), y(at.second), kColours[0], Escaped(names).c_str(), at.first, at.second,
           x(at.first) + 6, y(at.second) - 5, Escaped(names).c_str());
  }
  return plot_bottom + 44;
}

}  // namespace

std::string RowsUnit(const std::string& method) {
  if (method == "saltelli") return "base rows";
  if (method == "morris") return "elementary effects";
  return "rows";
}

// Names must match exactly. A column missing from the table has no unit, and the axis titles then
// leave the unit out.
std::string ResponseUnit(const std::string& response) {
  static constexpr std::pair<std::string_view, std::string_view> kUnits[] = {
      {"extinction_probability", "probability"},
      {"extinction_ci95_lower", "probability"},
      {"extinction_ci95_upper", "probability"},
      {"quasi_probability", "probability"},
      {"quasi_ci95_lower", "probability"},
      {"quasi_ci95_upper", "probability"},
      {"mean_time_to_extinction", "years"},
      {"median_time_to_extinction", "years"},
      {"final_mean", "animals"},
      {"final_sd", "animals"},
      {"final_extant_runs", "runs"},
      {"extinct", "runs"},
      {"growth_rate", "per year"},
      {"growth_rate_se", "per year"},
      {"animal_years", "animal-years"},
      {"sink_animal_years", "animal-years"},
      {"sink_share", "share"},
      {"habitat_cells_occupied", "cells"},
      {"sink_cells_occupied", "cells"},
  };
  for (const auto& [name, unit] : kUnits) {
    if (name == response) return std::string(unit);
  }
  return "";
}

std::string IndicesSvg(const std::vector<IndexRow>& rows, const std::string& caption) {
  // The first row speaks for all: captions, scales and sorting follow its method, so the rows
  // should come from one analysis.
  const std::string method = rows.empty() ? std::string() : rows.front().method;
  const std::vector<std::string> responses = FirstSeen(rows, &IndexRow::response);
  // Morris' mu is signed and mu_star its size: mu_star and sigma are the pair that is read.
  std::vector<std::string> kinds;
  for (const std::string& kind : FirstSeen(rows, &IndexRow::index)) {
    if (kind != "mu") kinds.push_back(kind);
  }
  // Colours are looked up by position without a check, so the list is cut to the number of
  // colours; kinds beyond that are left out of both the bars and the legend.
  kinds.resize(std::min<size_t>(kinds.size(), std::size(kColours)));

  // The factors' names, with the counts some carry, set the width of the labels' column.
  size_t longest = 6;
  for (const IndexRow& row : rows) {
    // The 12 is the length of a count such as " (10 of 100)". The room is kept even if the panel
    // turns out to show one shared count in its heading.
    longest = std::max(longest, row.factor.size() + (row.rows < row.rows_total ? 12 : 0));
  }
  const double label_right = kMargin + 22 + kCharWidth * static_cast<double>(longest);
  const double plot_left = std::max(label_right + 10, kMargin + 70.0);
  // With a longest label of 10 letters, label_right is 12 + 22 + 70 = 104, plot_left is 114 and
  // the width 114 + 440 + 24 = 578.
  const int width = static_cast<int>(std::ceil(plot_left + kPlotWidth + 24));

  std::string body;
  double top = 44;  // below the title and the legend
  const char* importance = ImportanceIndex(method);
  for (const std::string& response : responses) {
    // The factors, most important first; one without a value last, in their first order.
    std::vector<std::string> factors = FirstSeen(rows, &IndexRow::factor, &response);
    const auto key = [&](const std::string& factor) {
      const IndexRow* row = Find(rows, response, factor, importance);
      // Sizes are compared, so a PRCC of -0.8 comes before one of 0.5. The -1 lies below every
      // size, and it keeps NaN out of the comparison, which std::stable_sort needs for a
      // consistent order.
      return row == nullptr || !std::isfinite(row->value) ? -1.0 : std::fabs(row->value);
    };
    std::stable_sort(factors.begin(), factors.end(),
                     [&](const std::string& p, const std::string& q) { return key(p) > key(q); });
    // Kept because DrawBars moves `top` on, while the rotated title needs both ends of the panel.
    const double panel_top = top;
    top = DrawBars(body, rows, method, response, factors, kinds, top, label_right, plot_left);
    // Centres the title on the plot: panel_top + 30 is its top edge and top - 44 its bottom. From
    // panel_top 44 with three factors of two bars, the plot spans 74 to 152, top becomes 196 and
    // the title sits at 113.
    Append(body,
           "<text class=\"axis-title\" x=\"%.1f\" y=\"%.1f\" text-anchor=\"middle\" "
           "transform=\"rotate(-90 %.1f %.1f)\">factor</text>\n",
           kMargin + 8, (panel_top + top - 44 + 30) / 2, kMargin + 8,
           (panel_top + top - 44 + 30) / 2);
    // Must follow the rotated title, because it moves `top` past the plane as well.
    if (method == "morris") top = DrawMorrisPlane(body, rows, response, factors, top, plot_left);
  }

  // The last axis title ends 8 pixels above `top`'s gap to the next panel; the caption follows.
  double bottom = top - 8;
  // Collected apart from the body while `bottom` grows by 15 pixels a line. At 6.2 pixels a
  // letter, a picture 578 wide takes (578 - 24) / 6.2, cut to 89 letters a line.
  std::string foot;
  for (const std::string& line :
       Wrapped(caption, static_cast<size_t>((width - 2 * kMargin) / 6.2))) {
    bottom += 15;
    Append(foot, "<text class=\"caption\" x=\"%.1f\" y=\"%.1f\" font-size=\"11\">%s</text>\n",
           kMargin, bottom, Escaped(line).c_str());
  }

  std::string svg;
  const int height = static_cast<int>(std::ceil(bottom + 6));
  Append(svg,
         "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"%d\" height=\"%d\" "
         "viewBox=\"0 0 %d %d\" font-family=\"sans-serif\" font-size=\"12\">\n",
         width, height, width, height);
  // SVG paints in document order, so the background has to precede everything else. It is added
  // directly because Append would read the percent signs as format directives.
  svg += "<rect width=\"100%\" height=\"100%\" fill=\"white\"/>\n";
  Append(svg, "<text x=\"%.1f\" y=\"22\" font-weight=\"bold\">%s</text>\n", kMargin,
         Escaped(MethodCaption(method)).c_str());
  // The legend starts after the title.
  const double legend =
      std::max(plot_left, kMargin + 20 + 8 * static_cast<double>(MethodCaption(method).size()));
  // Each entry takes 90 pixels, and the note on whiskers below goes where the next entry would
  // have been.
  for (size_t k = 0; k < kinds.size(); ++k) {
    const double x = legend + 90.0 * static_cast<double>(k);
    Append(svg,
           "<rect x=\"%.1f\" y=\"12\" width=\"12\" height=\"12\" fill=\"%s\"/>"
           "<text x=\"%.1f\" y=\"22\">%s</text>\n",
           x, kColours[k], x + 16, Escaped(kinds[k]).c_str());
  }
  if (method == "saltelli") {
    Append(svg, "<text x=\"%.1f\" y=\"22\">whiskers: 95 %% bootstrap intervals</text>\n",
           legend + 90.0 * static_cast<double>(kinds.size()));
  }
  return svg + body + foot + "</svg>\n";
}

}  // namespace marlune
