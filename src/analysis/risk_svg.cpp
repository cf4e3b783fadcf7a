// The risk curves as an SVG picture; the command line's --risk-png renders the same text.
#include "analysis/risk_curve.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iterator>
#include <string>

#include "analysis/svg_text.hpp"

namespace marlune {

namespace {

constexpr int kWidth = 720;
constexpr int kHeight = 470;
// The plot's frame. The 160 units to its right hold the legend, and the 80 below it the tick
// labels, axis title and caption.
constexpr double kLeft = 70, kRight = 560, kTop = 46, kBottom = 390;
// The ninth curve starts again with the first colour.
constexpr const char* kColours[] = {"#1f77b4", "#ff7f0e", "#2ca02c", "#d62728",
                                    "#9467bd", "#8c564b", "#e377c2", "#7f7f7f"};

using svg::Append;

// The step of about five ticks up to `top` (1 or more): 1, 2 or 5 times a power of ten, in
// whole numbers.
int64_t TickStep(int64_t top) {
  int64_t power = 1;
  while (true) {
    for (const int64_t m : {1, 2, 5}) {
      // The candidates rise, so the first that fits is the smallest. For a top of 730, 100 reaches
      // only 500 but 200 reaches 1000, giving ticks at 0, 200, 400 and 600.
      if (m * power * 5 >= top) return m * power;
    }
    power *= 10;
  }
}

}  // namespace

// Elements are written in painting order, since SVG draws later ones over earlier ones. Each curve
// needs one proportion per threshold; `runs` and `seed_text` serve only the caption.
std::string RiskSvg(const RiskCurve& risk, int32_t runs, const std::string& seed_text) {
  // Thresholds rise, so the last is the largest. At least 1 keeps x_of from dividing by zero when
  // the only threshold is 0.
  const int64_t top = std::max<int64_t>(1, risk.thresholds.empty() ? 1 : risk.thresholds.back());
  const auto x_of = [&](double t) {
    return kLeft + t / static_cast<double>(top) * (kRight - kLeft);
  };
  // SVG's y grows downwards, so probability 0 lies at 390, 0.5 at 218 and 1 at 46.
  const auto y_of = [](double p) { return kBottom - p * (kBottom - kTop); };

  std::string svg;
  Append(svg,
         "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"%d\" height=\"%d\" "
         "viewBox=\"0 0 %d %d\" font-family=\"sans-serif\" font-size=\"12\">\n",
         kWidth, kHeight, kWidth, kHeight);
  svg += "<rect width=\"100%\" height=\"100%\" fill=\"white\"/>\n";
  Append(svg, "<text x=\"%.1f\" y=\"26\" font-weight=\"bold\">Quasi-extinction risk</text>\n",
         kLeft);

  // The axes with their ticks: thresholds below, probabilities on the left.
  const int64_t step = TickStep(top);
  for (int64_t t = 0; t <= top; t += step) {
    const double x = x_of(static_cast<double>(t));
    Append(svg,
           "<line x1=\"%.1f\" y1=\"%.1f\" x2=\"%.1f\" y2=\"%.1f\" stroke=\"#ddd\"/>"
           "<text x=\"%.1f\" y=\"%.1f\" text-anchor=\"middle\">%lld</text>\n",
           x, kTop, x, kBottom, x, kBottom + 16, static_cast<long long>(t));
  }
  // Dividing a whole number each time, rather than adding 0.2, keeps rounding errors from building
  // up.
  for (int i = 0; i <= 5; ++i) {
    const double y = y_of(i / 5.0);
    Append(svg,
           "<line x1=\"%.1f\" y1=\"%.1f\" x2=\"%.1f\" y2=\"%.1f\" stroke=\"#ddd\"/>"
           "<text x=\"%.1f\" y=\"%.1f\" text-anchor=\"end\">%.1f</text>\n",
           kLeft, y, kRight, y, kLeft - 6, y + 4, i / 5.0);
  }
  Append(svg,
         "<rect x=\"%.1f\" y=\"%.1f\" width=\"%.1f\" height=\"%.1f\" fill=\"none\" "
         "stroke=\"#444\"/>\n",
         kLeft, kTop, kRight - kLeft, kBottom - kTop);
  Append(svg,
         "<text class=\"axis-title\" x=\"%.1f\" y=\"%.1f\" text-anchor=\"middle\">threshold "
         "(animals)</text>\n",
         (kLeft + kRight) / 2, kBottom + 36);
  Append(svg,
         "<text class=\"axis-title\" x=\"18\" y=\"%.1f\" text-anchor=\"middle\" "
         "transform=\"rotate(-90 18 %.1f)\">share of runs that fell below</text>\n",
         (kTop + kBottom) / 2, (kTop + kBottom) / 2);

  // Each curve: its interval as a band behind the line of its probabilities, later years on top.
  for (size_t c = 0; c < risk.curves.size(); ++c) {
    const RiskCurve::Curve& curve = risk.curves[c];
    const char* colour = kColours[c % std::size(kColours)];
    std::string band, line;
    // The band's outline runs left to right along the upper bounds here, then back along the lower
    // ones below. Both loops skip the same undefined proportions, so the two edges match.
    for (size_t i = 0; i < risk.thresholds.size(); ++i) {
      const Proportion& p = curve.below[i];
      if (std::isnan(p.p)) continue;
      Append(band, "%s%.2f,%.2f", band.empty() ? "" : " ", x_of(risk.thresholds[i]), y_of(p.upper));
      Append(line, "%s%.2f,%.2f", line.empty() ? "" : " ", x_of(risk.thresholds[i]), y_of(p.p));
    }
    // Going backwards keeps the polygon from crossing itself. The test comes before the decrement
    // takes effect in the body, so the unsigned index visits 0 and then stops.
    for (size_t i = risk.thresholds.size(); i-- > 0;) {
      const Proportion& p = curve.below[i];
      if (std::isnan(p.p)) continue;
      Append(band, " %.2f,%.2f", x_of(risk.thresholds[i]), y_of(p.lower));
    }
    // A curve without a defined point draws no shape but still gets its legend entry.
    if (!line.empty()) {
      svg += "<polygon class=\"interval\" points=\"" + band + "\" fill=\"" + colour +
             "\" fill-opacity=\"0.2\" stroke=\"none\"/>\n";
      svg += "<polyline class=\"curve\" points=\"" + line + "\" fill=\"none\" stroke=\"" + colour +
             "\" stroke-width=\"1.5\"><title>by year " + std::to_string(curve.year) +
             "</title></polyline>\n";
    }
    // Legend rows are 18 units apart from 54 down, so the third curve's is at 90.
    const double y = kTop + 8 + 18.0 * static_cast<double>(c);
    Append(svg,
           "<rect x=\"%.1f\" y=\"%.1f\" width=\"14\" height=\"3\" fill=\"%s\"/>"
           "<text class=\"legend\" x=\"%.1f\" y=\"%.1f\">by year %d</text>\n",
           kRight + 16, y, colour, kRight + 36, y + 5, curve.year);
  }
  // Two lines, each within the picture's width.
  Append(svg,
         "<text class=\"caption\" x=\"%.1f\" y=\"%d\">Share of runs whose count fell below each "
         "threshold by the year,</text>\n"
         "<text class=\"caption\" x=\"%.1f\" y=\"%d\">with 95 %% Wilson intervals; %d run%s, "
         "%s</text>\n",
         kLeft, kHeight - 30, kLeft, kHeight - 12, runs, runs == 1 ? "" : "s",
         seed_text.empty() ? "read from an output file" : ("seed " + seed_text).c_str());
  return svg + "</svg>\n";
}

}  // namespace marlune
