#include "sweep/scenario_table.hpp"

#include <algorithm>
#include <array>
#include <filesystem>
#include <map>
#include <memory>
#include <utility>

#include "analysis/csv_records.hpp"
#include "analysis/message_text.hpp"
#include "analysis/parameters.hpp"
#include "model/error.hpp"
#include "model/numtext.hpp"
#include "model/random.hpp"
#include "options/option_table.hpp"

namespace marlune {

namespace {

// The columns a table may have beside "scenario" and "seed": the rows of the options table that
// are columns, in its order, each under its name with dashes ("landscape" for the schedule).
constexpr size_t kColumns = kParameters.size() + 1 + 6 + kEventOptions.size() + 2;

std::array<ParameterColumn, kColumns> MakeColumns() {
  std::array<ParameterColumn, kColumns> columns{};
  size_t i = 0;
  for (const OptionInfo& o : kBatchOptions) {
    if ((o.places & kTableColumn) == 0 || o.kind == OptionKind::kSeed) continue;
    switch (o.kind) {
      case OptionKind::kParameter:
        columns[i++] = {o.name, o.parameter->integer ? ColumnKind::kInteger : ColumnKind::kReal,
                        o.parameter->text};
        break;
      case OptionKind::kMap:
        columns[i++] = {o.name, ColumnKind::kMap, &ParameterTexts::MAPNAME};
        break;
      case OptionKind::kStart:
        columns[i++] = {o.name, ColumnKind::kStart, nullptr, &ScenarioOptions::start};
        break;
      case OptionKind::kStartGrid:
        columns[i++] = {o.name, ColumnKind::kFile, nullptr, &ScenarioOptions::start_grid};
        break;
      case OptionKind::kYears:
        columns[i++] = {o.name, ColumnKind::kYears, nullptr, &ScenarioOptions::years};
        break;
      case OptionKind::kSchedule:
        columns[i++] = {TableColumnName(o), ColumnKind::kFile, nullptr,
                        &ScenarioOptions::landscape};
        break;
      case OptionKind::kTargetWidth:
        columns[i++] = {o.name, ColumnKind::kWidth, nullptr, &ScenarioOptions::target_width};
        break;
      case OptionKind::kMaxSim:
        columns[i++] = {o.name, ColumnKind::kRuns, nullptr, &ScenarioOptions::max_sim};
        break;
      case OptionKind::kEvent:
        columns[i++] = {o.name, ColumnKind::kEvent, nullptr, nullptr, o.event};
        break;
      case OptionKind::kHabitatTable:
        columns[i++] = {o.name, ColumnKind::kFile, nullptr, &ScenarioOptions::habitat_table};
        break;
      case OptionKind::kAgeRates:
        columns[i++] = {o.name, ColumnKind::kFile, nullptr, &ScenarioOptions::age_rates};
        break;
      case OptionKind::kSeed:
      case OptionKind::kLandscape:
      case OptionKind::kMaxAnimals:
      case OptionKind::kMaxCells:
        break;
    }
  }
  return columns;
}

const std::array<ParameterColumn, kColumns> kParameterColumns = MakeColumns();

// A file named in a cell, found from the table's folder.
std::string PathFrom(const std::filesystem::path& folder, const std::string& name) {
  const std::filesystem::path path(name);
  return path.is_absolute() ? path.string() : (folder / path).string();
}

constexpr std::string_view kScenarioColumn = "scenario";
constexpr std::string_view kSeedColumn = "seed";

// The longest name whose folders all fit in a file name of 255 bytes: the sweep runs the
// scenario in ".NAME.partial" and locks it with ".NAME.lock".
constexpr size_t kMaxScenarioName = 255 - std::string_view(".partial").size() - 1;

std::optional<std::string> NameProblem(std::string_view name) {
  if (name.empty()) return "the scenario name is empty";
  // A sweep keeps its temporary folders under names that start with a point.
  if (name == "results.csv") return "\"results.csv\" is the name of the sweep's results file";
  if (name == "sensitivity.csv" || name == "sensitivity.json" || name == "sensitivity.svg" ||
      name == "sensitivity.png") {
    return "\"" + std::string(name) + "\" is the name of a sweep's sensitivity file";
  }
  if (name == "summary.csv") {
    return "\"summary.csv\" is the name of the sweep's per-year summary file";
  }
  if (name == "design.json") return "\"design.json\" is the name of the sweep's design record";
  bool usable = name.front() != '.' && name.size() <= 255;
  for (const char c : name) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '/' || c == '\\' || byte < 0x20 || byte == 0x7F) usable = false;
  }
  if (!usable) return QuotedCell(name) + " cannot be a folder name";
  if (name.size() > kMaxScenarioName) {
    return "the scenario name is " + std::to_string(name.size()) +
           " bytes long; a scenario name has at most " + std::to_string(kMaxScenarioName);
  }
  return std::nullopt;
}

// What a column of the header holds.
struct Column {
  std::string name;
  const ParameterColumn* parameter = nullptr;  // nullptr for "scenario" and "seed"
};

// Reads the table's rows and turns each into a scenario, checking as it goes, so that the
// first fault in the file is the one reported.
class TableReader {
 public:
  TableReader(std::string_view text, const std::string& path)
      : table_(text, path, "the table"),
        path_(path),
        folder_(std::filesystem::path(path).parent_path()) {}

  std::vector<Scenario> Read() {
    ReadHeader();
    // Rows are at most the lines left; room for them all at once spares the copies of a growing
    // vector, which for a long table would double its peak memory.
    scenarios_.reserve(table_.RowsLeft());
    CsvRecord record;
    while (table_.NextRow(record)) AddScenario(record);
    if (scenarios_.empty()) throw RunError(path_ + ": the table has no scenarios");
    return std::move(scenarios_);
  }

 private:
  // `in_rows` is the problem in the terms of rows where it speaks of lines.
  [[noreturn]] void Fail(int line, size_t column, const std::string& problem,
                         const std::string& in_rows = {}) const {
    try {
      table_.Fail(line, column, problem);
    } catch (RunError& e) {
      // The row of the table, for the front ends that name a row rather than a line.
      ErrorPlace place = *e.place();
      place.row = line > header_line_ ? static_cast<int>(scenarios_.size()) + 1 : 0;
      if (!in_rows.empty()) place.problem = in_rows;
      e.SetPlace(std::move(place));
      throw;
    }
  }

  void ReadHeader() {
    const std::vector<std::string>& names = table_.ReadHeader(
        [](std::string_view name) { return DashedName(name); },
        [this](const std::string& name, size_t column) {
          const ParameterColumn* parameter = FindParameterColumn(name);
          if (parameter == nullptr && name != kScenarioColumn && name != kSeedColumn) {
            Fail(header_line_, column, UnknownColumnText(name));
          }
          if (name == kScenarioColumn) named_ = true;
          if (parameter != nullptr && parameter->kind == ColumnKind::kMap) map_column_ = column;
          if (parameter != nullptr && parameter->option == &ScenarioOptions::start_grid) {
            grid_column_ = column;
          }
        });
    for (const std::string& name : names) columns_.push_back({name, FindParameterColumn(name)});
  }

  void AddScenario(const CsvRecord& record) {
    Scenario scenario;
    ScenarioOptions options;
    bool any_event = false;
    scenario.row = static_cast<int>(scenarios_.size()) + 1;
    scenario.line = record.line;
    if (!named_) scenario.name = "row" + std::to_string(scenario.row);
    for (size_t i = 0; i < columns_.size(); ++i) {
      const Column& column = columns_[i];
      const CsvCell& cell = record.cells[i];
      if (column.parameter != nullptr) {
        if (auto problem = CellProblem(column.parameter->kind, cell.text)) {
          Fail(cell.line, i + 1, *problem);
        }
        if (column.parameter->text != nullptr) {
          scenario.texts.*(column.parameter->text) = cell.text;
        } else if (const EventOptionInfo* event = column.parameter->event) {
          if (auto problem = ReadEventOption(event->name, cell.text, options.events)) {
            Fail(cell.line, i + 1, *problem);
          }
          options.event_texts[static_cast<size_t>(event - kEventOptions.data())] = cell.text;
          any_event = any_event || !cell.text.empty();
        } else {
          options.*(column.parameter->option) = cell.text;
        }
      } else if (column.name == kSeedColumn) {
        // A row's seed is a batch's seed: the generator's 32 bits.
        const std::optional<uint64_t> seed = ParseSeed(cell.text, kMaxBatchSeed);
        if (!seed) {
          Fail(cell.line, i + 1,
               QuotedCell(cell.text) + " is not a seed (a whole number from 0 to 4294967295)");
        }
        scenario.seed = static_cast<uint32_t>(*seed);
      } else {
        if (auto problem = NameProblem(cell.text)) Fail(cell.line, i + 1, *problem);
        const auto [previous, added] = names_.emplace(
            cell.text, std::pair{cell.line, static_cast<int>(scenarios_.size()) + 1});
        if (!added) {
          const std::string used =
              "the scenario name " + QuotedCell(cell.text) + " is already used ";
          Fail(cell.line, i + 1, used + "on line " + std::to_string(previous->second.first),
               used + "in row " + std::to_string(previous->second.second));
        }
        scenario.name = cell.text;
      }
    }
    scenario.map_path = PathFrom(folder_, scenario.texts.MAPNAME);
    // The table's folder comes before a relative name: the whole path must fit.
    if (auto problem = MapNameProblem(scenario.map_path, "the map's path")) {
      Fail(record.line, map_column_, *problem);
    }
    if (!options.start_grid.empty()) {
      options.start_grid_path = PathFrom(folder_, options.start_grid);
      // The grid's reader, like the map's, reads no more of a name than this.
      if (auto problem = MapNameProblem(options.start_grid_path, "the grid's path")) {
        Fail(record.line, grid_column_, *problem);
      }
    }
    if (!options.landscape.empty()) options.landscape_path = PathFrom(folder_, options.landscape);
    if (options.target_width.empty() != options.max_sim.empty()) {
      Fail(record.line, 0,
           options.max_sim.empty() ? "target_width needs max_sim in the same row"
                                   : "max_sim needs target_width in the same row");
    }
    if (!options.start.empty() || !options.start_grid.empty() || !options.years.empty() ||
        !options.landscape.empty() || !options.target_width.empty() || any_event ||
        !options.habitat_table.empty() || !options.age_rates.empty()) {
      scenario.options = std::make_shared<const ScenarioOptions>(std::move(options));
    }
    scenarios_.push_back(std::move(scenario));
  }

  CsvTable table_;
  std::string path_;
  std::filesystem::path folder_;
  int header_line_ = 1;
  std::vector<Column> columns_;
  bool named_ = false;
  size_t map_column_ = 0;  // 0: no map column, every row reads the default map
  size_t grid_column_ = 0;
  std::map<std::string, std::pair<int, int>> names_;  // scenario name -> line and row
  std::vector<Scenario> scenarios_;
};

}  // namespace

const ParameterColumn* FindParameterColumn(std::string_view name) {
  const std::string dashed = DashedName(name);
  for (const ParameterColumn& column : kParameterColumns) {
    if (dashed == column.name) return &column;
  }
  return nullptr;
}

std::string UnknownColumnText(std::string_view name) {
  std::vector<std::string> names{std::string(kScenarioColumn), std::string(kSeedColumn)};
  for (const ParameterColumn& column : kParameterColumns) names.emplace_back(column.name);
  std::string text = "unknown column " + QuotedCell(name);
  if (const auto near = NearestName(name, names))
    text += "; did you mean " + QuotedCell(*near) + "?";
  return text;
}

std::optional<std::string> CellProblem(ColumnKind kind, std::string_view text) {
  switch (kind) {
    case ColumnKind::kInteger:
      if (!IsIntegerText(text)) return QuotedCell(text) + " is not an integer";
      break;
    case ColumnKind::kReal:
      if (!IsRealText(text)) return QuotedCell(text) + " is not a number";
      // A value beyond the double range would stop the batch with an overflow; better to
      // say so now, before any scenario runs.
      try {
        TextToReal(text);
      } catch (const RunError&) {
        return QuotedCell(text) + " is out of range";
      }
      break;
    case ColumnKind::kMap:
      if (text.empty()) return "the file name is empty";
      break;
    case ColumnKind::kStart:
      if (!text.empty() && !ParseStartCell(text)) {
        return QuotedCell(text) + " is not a cell COL,ROW (two whole numbers, 1 or more)";
      }
      break;
    case ColumnKind::kYears:
      if (!text.empty() && !ParseYears(text)) return YearsProblem(text);
      break;
    case ColumnKind::kWidth:
      if (!text.empty() && !ParseTargetWidth(text)) return TargetWidthProblem(text);
      break;
    case ColumnKind::kRuns:
      if (!text.empty() && !ParseMaxSim(text)) return MaxSimProblem(text);
      break;
    case ColumnKind::kFile:
    case ColumnKind::kEvent:  // read by name: see the overload below
      break;
  }
  return std::nullopt;
}

std::optional<std::string> CellProblem(const ParameterColumn& column, std::string_view text) {
  if (column.event == nullptr) return CellProblem(column.kind, text);
  // The values' ranges are the batch's to check: a row out of range fails as its batch would.
  EventOptions events;
  return ReadEventOption(column.event->name, text, events);
}

std::string YearsProblem(std::string_view text) {
  return QuotedCell(text) + " is not a number of years (a whole number from 1 to " +
         std::to_string(MAX_HORIZON) + ")";
}

std::optional<int32_t> ParseYears(std::string_view text) {
  const std::optional<uint64_t> years = ParseDecimal(text, MAX_HORIZON);
  if (!years || *years < 1) return std::nullopt;
  return static_cast<int32_t>(*years);
}

std::vector<std::string> ScenarioWarnings(const std::vector<Scenario>& scenarios) {
  constexpr size_t kRowsShown = 10;
  std::vector<std::string> warnings;
  for (const ParameterInfo& p : kParameters) {
    // Each value that draws a warning, in the order met, with its rows.
    std::vector<std::pair<std::string, std::vector<int>>> values;
    for (const Scenario& scenario : scenarios) {
      const std::string& text = scenario.texts.*p.text;
      if (!WarningFor(p, text)) continue;
      auto at = std::find_if(values.begin(), values.end(),
                             [&](const auto& value) { return value.first == text; });
      if (at == values.end()) at = values.insert(values.end(), {text, {}});
      at->second.push_back(scenario.row);
    }
    for (const auto& [text, rows] : values) {
      std::string line =
          std::string("column ") + p.name + (rows.size() == 1 ? ", row " : ", rows ");
      for (size_t i = 0; i < rows.size() && i < kRowsShown; ++i) {
        line += (i > 0 ? ", " : "") + std::to_string(rows[i]);
      }
      if (rows.size() > kRowsShown) {
        line += " and " + std::to_string(rows.size() - kRowsShown) + " more";
      }
      warnings.push_back(line + ": " + WarningFor(p, text)->Text());
    }
  }
  return warnings;
}

std::vector<Scenario> ReadScenarioText(std::string_view text, const std::string& path) {
  return TableReader(text, path).Read();
}

std::vector<Scenario> ReadScenarioTable(const std::string& path) {
  return ReadScenarioText(ReadCsvFile(path), path);
}

uint32_t DeriveSeed(uint64_t sweep_seed, uint64_t row) {
  return SplitMixSeed(sweep_seed, row);
}

}  // namespace marlune
