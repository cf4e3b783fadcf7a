#pragma once

#include <CLI/CLI.hpp>
#include <iosfwd>
#include <string>

#include "model/parameters.hpp"

namespace marlune {

// The "rates" command: the six density-dependent rate curves (reproduction, survival and
// settlement, in ordinary and in sink habitat) for counts 1..100, as the window's lower chart
// draws them, written as CSV and optionally as an SVG picture.
struct RatesOptions {
  ParameterTexts texts;
  std::string svg;
  bool strict = false;
};

// The window reads a parameter text that is not a number as 0; on the command line that is
// almost always a typo. Warns on `err` about each such text, or with `strict` reports the first
// as an error and returns false.
bool CheckParameterTexts(const ParameterTexts& texts, bool strict, std::ostream& err);

CLI::App* AddRatesCommand(CLI::App& parent, RatesOptions& options);
int RunRates(const RatesOptions& options, std::ostream& out, std::ostream& err);

// The curves as an SVG picture of the given size, with axes, a grid and a legend.
std::string RateCurvesSvg(const Parameters& parameters, int width, int height);

}  // namespace marlune
