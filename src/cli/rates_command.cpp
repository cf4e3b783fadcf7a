/*
 * Turns the parameter texts into six rate curves and writes them as a CSV table, and on request as
 * an SVG picture put together as plain text. RunRates leads the way: it checks the texts, reads
 * them into numbers, computes the curves, prints the table and commits the picture last. The table
 * of curves sets the order of both the CSV columns and the SVG legend, so the two outputs match.
 */
#include "cli/rates_command.hpp"

#include <array>
#include <cstdio>
#include <ostream>
#include <vector>

#include "analysis/atomic_file.hpp"
#include "analysis/message_text.hpp"
#include "analysis/parameters.hpp"
#include "analysis/report.hpp"

namespace marlune {

namespace {

// One output series: its place in a RateCurveSet, its CSV heading and legend text, and its stroke.
// A rate has the same colour in ordinary and sink habitat, so the dashes alone tell the two apart.
struct Curve {
  size_t index;  // in the curves' order
  const char* name;
  const char* colour;
  bool dashed;
};

// The window's rate series, in its order and colours; the sink curves are dashed.
constexpr std::array<Curve, 6> kCurves = {{
    {0, "reproduction", "#d62728", false},
    {1, "survival", "#1f77b4", false},
    {2, "settlement", "#2ca02c", false},
    {3, "reproduction_sink", "#d62728", true},
    {4, "survival_sink", "#1f77b4", true},
    {5, "settlement_sink", "#2ca02c", true},
}};

}  // namespace

// With `strict` the first bad text ends the check; otherwise every one gets a warning and the
// result is true. The texts themselves are left as they are.
bool CheckParameterTexts(const ParameterTexts& texts, bool strict, std::ostream& err) {
  // The window reads a text that is not a number as 0, and runs with any value; here such a
  // text is almost always a typo.
  for (const ParameterInfo& p : kParameters) {
    // `p.text` is a pointer to a member, which lets one loop over the table reach each field of
    // `texts`.
    const std::optional<ParameterWarning> warning = WarningFor(p, texts.*p.text);
    if (!warning) continue;
    if (strict) {
      err << "marlune-cli: --" << p.name << ": " << warning->problem << '\n';
      return false;
    }
    err << "warning: --" << p.name << ": " << warning->Text() << '\n';
  }
  return true;
}

CLI::App* AddRatesCommand(CLI::App& parent, RatesOptions& options) {
  CLI::App* rates = parent.add_subcommand(
      "rates", "Writes the six rate curves for counts 1..100 as CSV, and as SVG with --svg.");
  for (const ParameterInfo& p : kParameters) {
    // The default shown in the help is taken from the field at this moment, so `options.texts`
    // must hold its defaults before registration.
    rates->add_option(std::string("--") + p.name, options.texts.*p.text, p.help)
        ->capture_default_str();
  }
  rates->add_option("--svg", options.svg, "also draw the curves into this SVG file");
  rates->add_flag("--strict", options.strict, "a parameter text that is not a number is an error");
  return rates;
}

// The horizontal scale is fixed to counts 1 to 100. The width must exceed 226 and the height 60,
// the sums of the margins, or the axes would turn round.
std::string RateCurvesSvg(const Parameters& parameters, int width, int height) {
  const RateCurveSet curves = RateCurves(parameters);
  // Starting at 1 keeps the axis at least 0 to 1 high and keeps y_of from dividing by zero; a
  // larger rate stretches it.
  double top = 1;
  for (const Curve& c : kCurves) {
    for (const double y : curves[c.index]) top = std::max(top, y);
  }
  // The right margin holds the legend, the lower one the tick numbers and the axis title. At 720
  // by 400 the plot spans x 56 to 550 and y 16 to 356.
  const double left = 56, right = width - 170.0, upper = 16, lower = height - 44.0;
  auto x_of = [&](double n) { return left + (n - 1) / 99 * (right - left); };
  // SVG counts y downwards, so a rate of 0 lands on `lower` and `top` on `upper`.
  auto y_of = [&](double y) { return lower - y / top * (lower - upper); };
  // snprintf cuts a longer piece instead of overrunning, so each formatted piece must fit in 255
  // characters.
  char line[256];
  std::string svg;
  std::snprintf(line, sizeof line,
                "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"%d\" height=\"%d\" "
                "viewBox=\"0 0 %d %d\" font-family=\"sans-serif\" font-size=\"12\">\n",
                width, height, width, height);
  svg += line;
  svg += "<rect width=\"100%\" height=\"100%\" fill=\"white\"/>\n";
  for (int i = 0; i <= 5; ++i) {
    const double y = top * i / 5;
    std::snprintf(line, sizeof line,
                  "<line x1=\"%.1f\" y1=\"%.1f\" x2=\"%.1f\" y2=\"%.1f\" stroke=\"#ccc\"/>"
                  "<text x=\"%.1f\" y=\"%.1f\" text-anchor=\"end\">%.2f</text>\n",
                  left, y_of(y), right, y_of(y), left - 6, y_of(y) + 4, y);
    svg += line;
  }
  // The first step is 9 and the rest are 10, giving ticks at 1, 10, 20 and so on to 100.
  for (int n = 1; n <= 100; n += n == 1 ? 9 : 10) {
    std::snprintf(line, sizeof line,
                  "<line x1=\"%.1f\" y1=\"%.1f\" x2=\"%.1f\" y2=\"%.1f\" stroke=\"#ccc\"/>"
                  "<text x=\"%.1f\" y=\"%.1f\" text-anchor=\"middle\">%d</text>\n",
                  x_of(n), upper, x_of(n), lower, x_of(n), lower + 16, n);
    svg += line;
  }
  std::snprintf(line, sizeof line,
                "<text x=\"%.1f\" y=\"%d\" text-anchor=\"middle\">animals in the cell (N)</text>\n",
                (left + right) / 2, height - 8);
  svg += line;
  for (size_t k = 0; k < kCurves.size(); ++k) {
    const Curve& c = kCurves[k];
    svg += std::string("<polyline fill=\"none\" stroke-width=\"2\" stroke=\"") + c.colour + '"' +
           (c.dashed ? " stroke-dasharray=\"6 4\"" : "") + " points=\"";
    const std::vector<double>& points = curves[c.index];
    for (size_t i = 0; i < points.size(); ++i) {
      // Element 0 belongs to count 1, hence i + 1. Points are appended one by one, so the buffer
      // never has to hold a whole curve.
      std::snprintf(line, sizeof line, "%s%.1f,%.1f", i ? " " : "", x_of(i + 1.0), y_of(points[i]));
      svg += line;
    }
    svg += "\"/>\n";
    const double ly = upper + 10 + 20.0 * k;
    std::snprintf(line, sizeof line,
                  "<line x1=\"%.1f\" y1=\"%.1f\" x2=\"%.1f\" y2=\"%.1f\" stroke=\"%s\" "
                  "stroke-width=\"2\"%s/><text x=\"%.1f\" y=\"%.1f\">%s</text>\n",
                  right + 12, ly, right + 40, ly, c.colour,
                  c.dashed ? " stroke-dasharray=\"6 4\"" : "", right + 46, ly + 4, c.name);
    svg += line;
  }
  return svg + "</svg>\n";
}

// Returns 2 for a text refused under `strict`, before any output, and 1 for a RunError.
int RunRates(const RatesOptions& options, std::ostream& out, std::ostream& err) {
  if (!CheckParameterTexts(options.texts, options.strict, err)) return 2;
  try {
    Parameters parameters;
    ReadParameters(options.texts, parameters);
    std::optional<AtomicFile> svg;
    // Created before the table is printed, so a RunError thrown here leaves `out` empty.
    if (!options.svg.empty()) svg.emplace(options.svg);
    const RateCurveSet curves = RateCurves(parameters);
    out << "n";
    for (const Curve& c : kCurves) out << ',' << c.name;
    out << '\n';
    for (size_t i = 0; i < 100; ++i) {
      out << i + 1;
      for (const Curve& c : kCurves) out << ',' << CsvNumber(curves[c.index][i]);
      out << '\n';
    }
    // By now the table is out, so a RunError here gives status 1 after a full CSV.
    if (svg) svg->Commit(RateCurvesSvg(parameters, 720, 400));
    return 0;
  } catch (const RunError& e) {
    err << "error: " << e.what() << '\n';
    return 1;
  }
}

}  // namespace marlune
