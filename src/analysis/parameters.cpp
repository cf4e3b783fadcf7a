/*
 * Judges the texts given for a batch's parameters before the model uses them, and the start cell
 * once the map's size is known. WarningFor only describes a doubtful value and leaves it to the
 * caller whether to go on. The Parse functions return nothing for a text they refuse, and the
 * Problem functions word the message for it. StartCellCheck throws, which stops a batch whose
 * start cell lies off the map.
 */
#include "analysis/parameters.hpp"

#include <cstring>

#include "analysis/message_text.hpp"
#include "model/batch.hpp"
#include "model/error.hpp"
#include "model/numtext.hpp"

namespace marlune {

namespace {

std::string Quoted(const std::string& text) {
  return QuotedText(text);
}

// The parameters that scale a chance: the three maxima and the sink factor.
bool IsProbability(const ParameterInfo& parameter) {
  // For an integer parameter the real pointer is null and matches none of these.
  return parameter.real == &Parameters::REP_PROB || parameter.real == &Parameters::SURV_PROB ||
         parameter.real == &Parameters::SETT_PROB || parameter.real == &Parameters::SINK;
}

}  // namespace

bool ReadsInFull(const ParameterInfo& parameter, const std::string& text) {
  return parameter.integer ? IsIntegerText(text) : IsRealText(text);
}

std::optional<ParameterWarning> WarningFor(const ParameterInfo& parameter,
                                           const std::string& text) {
  const bool runs = parameter.integer == &Parameters::N_SIM;
  const std::string no_runs = "the batch has no runs";
  if (!ReadsInFull(parameter, text)) {
    // A decimal number in an integer box is a number all the same, just not one the box reads.
    const bool decimal = parameter.integer != nullptr && IsRealText(text);
    // For the number of runs, "2.5" gives "is not a whole number" with both consequences: it is
    // read as 0, and so the batch has no runs.
    return ParameterWarning{
        Quoted(text) + (decimal ? " is not a whole number" : " is not a number"),
        runs ? "it is read as 0; " + no_runs : "it is read as 0"};
  }
  // Only a text that reads in full gets here, so this is a 0 or a negative number as typed.
  if (runs && TextToInteger(text) < 1) {
    return ParameterWarning{Quoted(text) + " is not 1 or more", no_runs};
  }
  if (IsProbability(parameter)) {
    double value = 0;
    try {
      value = TextToReal(text);
    } catch (const RunError&) {
      return std::nullopt;  // beyond the double range: the batch stops with that error
    }
    if (value < 0 || value > 1) {
      return ParameterWarning{Quoted(text) + " is outside 0..1", "the model uses it as it stands"};
    }
  }
  return std::nullopt;
}

std::optional<std::pair<int32_t, int32_t>> ParseStartCell(std::string_view text) {
  const size_t comma = text.find(',');
  if (comma == std::string_view::npos) return std::nullopt;
  // Columns and rows count from 1, column first: "3,5" is column 3, row 5. The upper limit makes
  // the casts below exact. A second comma ends up in the row's text, which is then refused.
  const std::optional<uint64_t> column = ParseDecimal(text.substr(0, comma), INT32_MAX);
  const std::optional<uint64_t> row = ParseDecimal(text.substr(comma + 1), INT32_MAX);
  if (!column || !row || *column < 1 || *row < 1) return std::nullopt;
  return std::pair{static_cast<int32_t>(*column), static_cast<int32_t>(*row)};
}

std::optional<double> ParseTargetWidth(std::string_view text) {
  if (!IsRealText(text)) return std::nullopt;
  double width = 0;
  try {
    width = TextToReal(text);
  } catch (const RunError&) {
    // A number too large for a double is simply no width, so the caller has a single kind of
    // refusal to handle.
    return std::nullopt;
  }
  // Put as a negated range so that a NaN, for which every comparison is false, would be refused
  // too.
  if (!(width > 0 && width <= 1)) return std::nullopt;
  return width;
}

std::string TargetWidthProblem(std::string_view text) {
  return QuotedText(text) + " is not a width (a number above 0, at most 1)";
}

std::optional<int32_t> ParseMaxSim(std::string_view text) {
  const std::optional<uint64_t> runs = ParseDecimal(text, INT32_MAX);
  if (!runs || *runs < 1) return std::nullopt;
  return static_cast<int32_t>(*runs);
}

std::string MaxSimProblem(std::string_view text) {
  return QuotedText(text) + " is not a number of runs (a whole number, 1 or more)";
}

void StartCellCheck::BatchStarting(const Batch& batch) {
  const Parameters& parameters = batch.parameters();
  const int32_t columns = batch.landscape().MAPDIMX();
  const int32_t rows = batch.landscape().MAPDIMY();
  // Only the far edges are compared, and they belong to the map: with 100 columns and 80 rows,
  // cell 100,80 passes and 101,80 throws.
  if (parameters.START_COLUMN <= columns && parameters.START_ROW <= rows) return;
  // Keeps the message short however long the name is; an empty name is left out together with its
  // colon.
  const std::string map = parameters.MAPNAME.substr(0, kMaxMapName);
  throw RunError(prefix_ + (map.empty() ? std::string() : map + ": ") +
                 StartCellProblem(columns, rows, parameters.START_COLUMN, parameters.START_ROW));
}

}  // namespace marlune
