#pragma once

#include <cstdint>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "analysis/batch_summary.hpp"
#include "analysis/event_records.hpp"
#include "model/batch.hpp"
#include "model/events.hpp"

namespace marlune {

// The identity of a map file: its name as given, size in bytes, cells and SHA-256 of its bytes.
struct MapIdentity {
  std::string file;
  uint64_t bytes = 0;
  int32_t columns = 0, rows = 0;
  std::string sha256;
};

// The identity of another file a batch read (a start grid, a scheduled map, a schedule): its
// name as given, size in bytes and SHA-256. A grid or map handed over in memory has no file:
// its name is empty and so are the others.
struct FileIdentity {
  std::string file;
  uint64_t bytes = 0;
  std::string sha256;
};

// The events of a batch that had any: the options as typed (name and text, in the order given)
// and as read, the seed of their stream, their totals and, for the report, every year's record.
struct BatchEvents {
  std::vector<std::pair<std::string, std::string>> texts;
  EventOptions options;
  uint32_t seed = 0;
  EventTotals totals;
  std::vector<EventYear> years;
};

// A batch's target width of the extinction probability's interval, the most runs it could make,
// and whether the runs it made reached the width.
struct BatchTarget {
  double width = 0;
  int32_t max_sim = 0;
  bool reached = false;
};

// What repeats a batch and only the batch itself knows: the seed, the parameters as typed and
// as read, and the map. A summary of an output file read back has none of it.
// The map's cells as a batch given a dispersal option (step-mortality, step-cost,
// avg-distance) read them, and the walk that avg-distance asked for.
struct BatchDispersal {
  bool stated = false;  // false: the map states no cell size; a cell is one unit
  double cell_x = 1, cell_y = 1;
  std::string unit;                // empty: the map names none
  std::optional<double> distance;  // avg-distance, as read
  double side = 1;                 // the length of a step: the side of a square cell's area
  int32_t steps = 0;               // avg-steps as the distance made it: distance / side, rounded
};

// The uncertain parameters of a batch (the names of kParameters, in the order given), the
// seed of their stream and the values each run drew, in that order.
struct BatchUncertain {
  std::vector<std::string> texts;  // the option's texts as typed
  std::vector<UncertainParameter> options;
  uint32_t seed = 0;
  std::vector<std::vector<double>> runs;
};

// The uncertainty table: a header "run" and the parameters' names, then a row per run of the
// values it drew.
std::string UncertaintyCsv(const BatchUncertain& uncertain);

struct BatchOrigin {
  uint32_t seed = 0;
  nlohmann::ordered_json parameters;  // per parameter name: {"text": as typed, "value": as read}
  MapIdentity map;
  // The start cell (column, row), when it was chosen rather than left at its default.
  std::optional<std::pair<int32_t, int32_t>> start;
  // The start grid and the number of animals it holds, when one replaced the start cell.
  std::optional<FileIdentity> start_grid;
  int64_t start_animals = 0;
  // The landscape's changes (year, map), and the schedule file that listed them, when a front
  // end read one (OriginOf leaves it empty).
  std::vector<std::pair<int32_t, FileIdentity>> landscape;
  std::optional<FileIdentity> landscape_schedule;
  // The tables that scaled the rates, when the batch had them, and what was read from them.
  std::optional<FileIdentity> habitat_table, age_rates;
  std::shared_ptr<const HabitatTable> habitat_codes;
  std::shared_ptr<const AgeRates> age_rows;
  // Only for a batch with events.
  std::optional<BatchEvents> events;
  // Only for a batch with a target width.
  std::optional<BatchTarget> target;
  // Only for a batch with uncertain parameters.
  std::optional<BatchUncertain> uncertain;
  // Only for a batch with a dispersal option.
  std::optional<BatchDispersal> dispersal;
};

// The identity of a file read once more; an empty name gives an empty identity.
FileIdentity IdentityOf(const std::string& file);

// The origin of the batch the model has just run from these texts and seed; reads the map
// file, the start grid and the scheduled maps once more for their checksums. A map given in
// memory (MAPNAME empty) has an identity with its cells alone.
BatchOrigin OriginOf(const Batch& batch, const ParameterTexts& texts, uint32_t seed);

// The report as JSON, with the origin's fields when it is given.
nlohmann::ordered_json ReportJson(const BatchSummary& summary, const BatchOrigin* origin);
std::string ReportText(const BatchSummary& summary, const BatchOrigin* origin);

// Every yearly count in long form: "run,year,N", one row per run and year.
std::string CountsCsv(const std::vector<YearCounts>& runs);
// The per-year figures, one row per year; a figure that does not exist is "NA".
std::string SummaryCsv(const BatchSummary& summary);
// The pieces of SummaryCsv, for tables that gather the years of several batches: the header
// line, and the line of one year; the quasi-extinction columns only when `quasi`.
std::string SummaryCsvHeader(bool quasi);
std::string SummaryCsvLine(const YearFigures& year, bool quasi);

// A few lines for a person, ending with "extinction probability: X.XX" when any run was made;
// with the events of a batch that had any, their totals before that line; with a target width,
// whether the runs reached it after the line of runs.
std::string HumanReport(const BatchSummary& summary, const BatchEvents* events = nullptr,
                        const BatchTarget* target = nullptr);

// A double as the shortest text that reads back to it; "NA" for NaN.
std::string CsvNumber(double value);

// A text as one CSV cell of every table written (RFC 4180): as it stands, unless it holds a
// comma, a double quote, a CR or an LF, or begins or ends with a space, which many readers trim
// from a bare cell; then in double quotes, with each quote inside doubled.
std::string CsvCell(std::string_view text);

}  // namespace marlune
