#include "sensitivity/indices_svg.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string_view>

namespace marlune {

namespace {

constexpr int kWidth = 760;
constexpr double kLabelRight = 220;  // the factors' names end here
constexpr double kPlotLeft = 232;
constexpr double kPlotRight = 730;
constexpr double kBar = 9;      // height of one bar
constexpr double kLineGap = 8;  // between the bars of two factors
constexpr double kPanelHead = 44;
constexpr double kPanelFoot = 30;
constexpr const char* kColours[] = {"#1f77b4", "#ff7f0e", "#2ca02c", "#d62728"};

std::string Escaped(std::string_view text) {
  std::string escaped;
  for (const char c : text) {
    switch (c) {
      case '&':
        escaped += "&amp;";
        break;
      case '<':
        escaped += "&lt;";
        break;
      case '>':
        escaped += "&gt;";
        break;
      case '"':
        escaped += "&quot;";
        break;
      default:
        escaped += c;
    }
  }
  return escaped;
}

// A number for a tick label: at most six significant digits, without the noise of a sum of
// steps such as 0.30000000000000004.
std::string TickText(double value) {
  if (std::fabs(value) < 1e-12) return "0";
  char text[32];
  std::snprintf(text, sizeof text, "%.6g", value);
  return text;
}

// The step of about five ticks over a range: 1, 2 or 5 times a power of ten.
double TickStep(double range) {
  const double rough = range / 5;
  const double power = std::pow(10.0, std::floor(std::log10(rough)));
  for (const double m : {1.0, 2.0, 5.0}) {
    if (m * power >= rough) return m * power;
  }
  return 10 * power;
}

template <typename... Args>
void Append(std::string& svg, const char* format, Args... args) {
  char line[512];
  std::snprintf(line, sizeof line, format, args...);
  svg += line;
}

// The order in which names first appear.
std::vector<std::string> FirstSeen(const std::vector<IndexRow>& rows, std::string IndexRow::*member,
                                   const std::string* response = nullptr) {
  std::vector<std::string> names;
  for (const IndexRow& row : rows) {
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
  return method;
}

}  // namespace

std::string IndicesSvg(const std::vector<IndexRow>& rows) {
  const std::vector<std::string> responses = FirstSeen(rows, &IndexRow::response);
  // Morris' mu is signed and mu_star its size: mu_star and sigma are the pair that is read.
  std::vector<std::string> kinds;
  for (const std::string& kind : FirstSeen(rows, &IndexRow::index)) {
    if (kind != "mu") kinds.push_back(kind);
  }
  kinds.resize(std::min<size_t>(kinds.size(), std::size(kColours)));
  const double per_factor = kBar * static_cast<double>(kinds.size()) + kLineGap;

  std::string body;
  double top = 40;  // below the legend
  for (const std::string& response : responses) {
    const std::vector<std::string> factors = FirstSeen(rows, &IndexRow::factor, &response);
    double low = 0, high = 0;
    for (const IndexRow& row : rows) {
      if (row.response != response ||
          std::find(kinds.begin(), kinds.end(), row.index) == kinds.end()) {
        continue;
      }
      for (const double v : {row.value, row.lower, row.upper}) {
        if (std::isfinite(v)) {
          low = std::min(low, v);
          high = std::max(high, v);
        }
      }
    }
    if (high - low <= 0) high = 1;
    const double step = TickStep(high - low);
    low = std::floor(low / step) * step;
    high = std::ceil(high / step) * step;
    const auto x_of = [&](double v) {
      return kPlotLeft + (v - low) / (high - low) * (kPlotRight - kPlotLeft);
    };
    const double plot_top = top + kPanelHead;
    const double plot_bottom = plot_top + per_factor * static_cast<double>(factors.size());
    Append(body, "<text x=\"%.1f\" y=\"%.1f\" font-weight=\"bold\">%s</text>\n", kPlotLeft,
           top + 24, Escaped(response).c_str());
    const int ticks = static_cast<int>(std::lround((high - low) / step));
    for (int i = 0; i <= ticks; ++i) {
      const double t = low + step * i;
      Append(body,
             "<line x1=\"%.1f\" y1=\"%.1f\" x2=\"%.1f\" y2=\"%.1f\" stroke=\"%s\"/>"
             "<text x=\"%.1f\" y=\"%.1f\" text-anchor=\"middle\">%s</text>\n",
             x_of(t), plot_top - 4, x_of(t), plot_bottom, std::fabs(t) < step / 2 ? "#444" : "#ddd",
             x_of(t), plot_bottom + 16, TickText(t).c_str());
    }
    for (size_t f = 0; f < factors.size(); ++f) {
      const double y0 = plot_top + per_factor * static_cast<double>(f);
      Append(body, "<text x=\"%.1f\" y=\"%.1f\" text-anchor=\"end\">%s</text>\n", kLabelRight,
             y0 + kBar * static_cast<double>(kinds.size()) / 2 + 4, Escaped(factors[f]).c_str());
      for (size_t k = 0; k < kinds.size(); ++k) {
        const auto found = std::find_if(rows.begin(), rows.end(), [&](const IndexRow& row) {
          return row.response == response && row.factor == factors[f] && row.index == kinds[k];
        });
        if (found == rows.end()) continue;
        const double y = y0 + kBar * static_cast<double>(k);
        if (!std::isfinite(found->value)) {
          Append(body, "<text x=\"%.1f\" y=\"%.1f\" font-size=\"9\" fill=\"%s\">NA</text>\n",
                 x_of(0) + 3, y + kBar - 1, kColours[k]);
          continue;
        }
        const double a = x_of(std::min(0.0, found->value));
        const double b = x_of(std::max(0.0, found->value));
        Append(body,
               "<rect class=\"bar\" x=\"%.1f\" y=\"%.1f\" width=\"%.1f\" height=\"%.1f\" "
               "fill=\"%s\"><title>%s %s = %.6g</title></rect>\n",
               a, y + 1, b - a, kBar - 2, kColours[k], Escaped(factors[f]).c_str(),
               kinds[k].c_str(), found->value);
        if (std::isfinite(found->lower) && std::isfinite(found->upper)) {
          Append(body,
                 "<line class=\"interval\" x1=\"%.1f\" y1=\"%.1f\" x2=\"%.1f\" y2=\"%.1f\" "
                 "stroke=\"black\"/>\n",
                 x_of(found->lower), y + kBar / 2, x_of(found->upper), y + kBar / 2);
        }
      }
    }
    top = plot_bottom + kPanelFoot;
  }

  std::string svg;
  const int height = static_cast<int>(std::ceil(top));
  Append(svg,
         "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"%d\" height=\"%d\" "
         "viewBox=\"0 0 %d %d\" font-family=\"sans-serif\" font-size=\"12\">\n",
         kWidth, height, kWidth, height);
  svg += "<rect width=\"100%\" height=\"100%\" fill=\"white\"/>\n";
  const std::string method = rows.empty() ? std::string() : rows.front().method;
  Append(svg, "<text x=\"12\" y=\"22\" font-weight=\"bold\">%s</text>\n",
         Escaped(MethodCaption(method)).c_str());
  for (size_t k = 0; k < kinds.size(); ++k) {
    const double x = kPlotLeft + 110.0 * static_cast<double>(k);
    Append(svg,
           "<rect x=\"%.1f\" y=\"12\" width=\"12\" height=\"12\" fill=\"%s\"/>"
           "<text x=\"%.1f\" y=\"22\">%s</text>\n",
           x, kColours[k], x + 16, Escaped(kinds[k]).c_str());
  }
  return svg + body + "</svg>\n";
}

}  // namespace marlune
