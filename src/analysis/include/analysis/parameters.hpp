#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "model/observer.hpp"
#include "model/parameters.hpp"

namespace marlune {

// Whether the window's edit box reads the whole text as this parameter's number, rather than
// falling back to 0.
bool ReadsInFull(const ParameterInfo& parameter, const std::string& text);

// What to tell the user about a parameter text that the model runs with as it reads it, but
// that is almost certainly not what was meant: a text read as 0 because it is not a number of
// the parameter's kind, a number of runs below 1, a probability or sink factor outside 0..1.
// The model itself accepts them all (the window shows nothing); the front ends warn, or refuse
// when asked to be strict.
struct ParameterWarning {
  std::string problem;      // what the text is: "\"2.5\" is not a whole number"
  std::string consequence;  // what the model makes of it: "it is read as 0; the batch has no runs"

  // "PROBLEM; CONSEQUENCE"
  std::string Text() const { return problem + "; " + consequence; }
};

// The warning for this parameter's text, if it needs one.
std::optional<ParameterWarning> WarningFor(const ParameterInfo& parameter, const std::string& text);

// A start cell as every front end takes it: "COL,ROW", two whole numbers from 1 in decimal
// digits; empty for any other text.
std::optional<std::pair<int32_t, int32_t>> ParseStartCell(std::string_view text);

// A target width and a max-sim as every front end takes them (options, table cells, design
// levels): a width is a number in the parameters' real syntax, above 0 and at most 1; max-sim a
// whole number in decimal digits, 1 or more. Empty for any other text; the problems say why:
// "\"2\" is not a width (a number above 0, at most 1)", "\"0\" is not a number of runs (a
// whole number, 1 or more)".
std::optional<double> ParseTargetWidth(std::string_view text);
std::string TargetWidthProblem(std::string_view text);
std::optional<int32_t> ParseMaxSim(std::string_view text);
std::string MaxSimProblem(std::string_view text);

// Refuses a chosen start cell the map does not contain once the map is read, before anything
// is written: it hears of the batch before any observer is told that it starts, and so before
// the output file is begun. The model refuses the cell only when a run would place an animal on
// it, as the model's error ("Range check error"); a chosen cell is refused whatever the number
// of animals and runs, as a fault of the option. The message starts with `prefix` (the option as
// the front end names it, "--start: "), then the map's name.
class StartCellCheck : public BatchObserver {
 public:
  explicit StartCellCheck(std::string prefix) : prefix_(std::move(prefix)) {}
  void BatchStarting(const Batch& batch) override;

 private:
  std::string prefix_;
};

}  // namespace marlune
