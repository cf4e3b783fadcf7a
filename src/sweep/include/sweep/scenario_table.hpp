#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "analysis/event_options.hpp"
#include "model/parameters.hpp"

namespace marlune {

// How the model reads the text of a parameter column.
enum class ColumnKind {
  kInteger,  // an integer edit box: IsIntegerText
  kReal,     // a real edit box: IsRealText, and a value within the double range
  kMap,      // a file name; any text but the empty one
  // The columns of the batch options; an empty cell leaves the option out.
  kStart,  // a start cell "COL,ROW" (ParseStartCell)
  kYears,  // a horizon: decimal digits, 1..MAX_HORIZON
  kWidth,  // a target width: ParseTargetWidth
  kRuns,   // a max-sim: ParseMaxSim
  kFile,   // a file name
  kEvent,  // an event option, read by ReadEventOption (a repeatable one's texts split by ";")
};

// The texts of a row that set the batch's options beyond its parameters, as typed. An empty
// text leaves the option as a batch has it without one.
struct ScenarioOptions {
  std::string start;       // the start cell, "COL,ROW"
  std::string start_grid;  // a grid of counts
  std::string years;       // the horizon
  std::string landscape;   // a landscape schedule
  // The target width of the extinction probability's interval and the most runs; a row gives
  // both or neither.
  std::string target_width, max_sim;
  // Tables of the rates by habitat code and by age and sex.
  std::string habitat_table, age_rates;
  // start_grid and landscape, relative to the table's folder unless absolute; empty when the
  // cell is.
  std::string start_grid_path, landscape_path;
  // The event cells as typed, in the order of kEventOptions, and the events read from them.
  std::array<std::string, kEventOptions.size()> event_texts;
  EventOptions events;
};

// A column of a scenario table that holds one of the run's parameter texts, one of its
// options or one of its event options: exactly one of the three members is set.
struct ParameterColumn {
  const char* name;
  ColumnKind kind;
  std::string ParameterTexts::*text = nullptr;
  std::string ScenarioOptions::*option = nullptr;
  const EventOptionInfo* event = nullptr;  // kEvent columns
};

// The parameter or option column of that name ("n-ini", "rep-prob", ..., "map", "start",
// "start-grid", "years", "landscape", "target-width", "max-sim", "ev-surv", ..., "supplement"),
// spelled with dashes or underscores ("start_grid" is "start-grid"); nullptr for any other
// name, including the two columns that are neither, "scenario" and "seed".
const ParameterColumn* FindParameterColumn(std::string_view name);

// "unknown column \"NAME\"", and "; did you mean \"NEAR\"?" when a column's name is near.
std::string UnknownColumnText(std::string_view name);

// Why the model would not read the whole text as a value of that kind, e.g. "\"0,8\" is not a
// number"; empty when it would.
std::optional<std::string> CellProblem(ColumnKind kind, std::string_view text);
// The same for a cell of that column; an event cell is read as its option's text.
std::optional<std::string> CellProblem(const ParameterColumn& column, std::string_view text);

// The horizon of a "years" cell: decimal digits, 1..MAX_HORIZON; empty otherwise.
std::optional<int32_t> ParseYears(std::string_view text);
// "\"TEXT\" is not a number of years (a whole number from 1 to 10000)".
std::string YearsProblem(std::string_view text);

// One row of a scenario table: the parameters of one batch.
struct Scenario {
  std::string name;      // the "scenario" cell, or "row<i>" when the table has no such column
  ParameterTexts texts;  // the cells as typed; missing columns keep the window's defaults
  std::optional<uint32_t> seed;  // the "seed" cell; empty when the table has no such column
  int row = 0;                   // 1-based data row
  int line = 0;                  // line of the file on which the row starts
  std::string map_path;          // texts.MAPNAME, relative to the table's folder unless absolute
  // The option cells; null when the row gives none. Apart, as most tables have none and a
  // table of many rows is held whole.
  std::shared_ptr<const ScenarioOptions> options;
};

// Reads and checks a whole scenario table, so that every fault is reported before any batch
// runs. The table is CSV (RFC 4180): a header line naming the columns, then one scenario a
// row. Cells are separated by commas and may be double-quoted, with "" standing for a quote
// inside; lines end in LF or CRLF, the last one optionally; blank lines at the end are ignored
// and a UTF-8 byte order mark at the start is skipped. Header names may be padded with blanks.
// Every fault throws RunError with a message that names the file and, where it applies, the
// line and the column: `scenarios.csv line 3, column 2 (rep-prob): "0,8" is not a number`.
std::vector<Scenario> ReadScenarioTable(const std::string& path);

// The same for a table already in memory; `path` names it in messages and its folder is the
// one maps are found in.
std::vector<Scenario> ReadScenarioText(std::string_view text, const std::string& path);

// Warnings for values the model runs with as they stand but that are rarely meant (a number of
// runs below 1, a probability outside 0..1; see WarningFor), one for each column and value,
// naming the rows that hold it: `column n-sim, rows 2, 5: "0" is not 1 or more; the batch has
// no runs`. Texts that are not numbers never get here: the table refuses them.
std::vector<std::string> ScenarioWarnings(const std::vector<Scenario>& scenarios);

// The seed of row `row` of a sweep seeded with `sweep_seed`, for rows without a seed of their
// own. It is the SplitMix64 output for state sweep_seed + row * 0x9E3779B97F4A7C15 (mod 2^64):
//   z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9;
//   z = (z ^ (z >> 27)) * 0x94D049BB133111EB;
//   z ^= z >> 31;
// and keeps its upper 32 bits. Neighbouring rows and neighbouring sweep seeds thus give
// unrelated seeds, and the result depends on nothing but the two numbers.
uint32_t DeriveSeed(uint64_t sweep_seed, uint64_t row);

}  // namespace marlune
