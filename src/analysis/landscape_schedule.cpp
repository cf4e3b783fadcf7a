#include "analysis/landscape_schedule.hpp"

#include <filesystem>
#include <map>
#include <optional>
#include <string_view>
#include <utility>

#include "analysis/csv_records.hpp"
#include "analysis/message_text.hpp"
#include "model/error.hpp"
#include "model/numtext.hpp"

namespace marlune {

namespace {

constexpr std::string_view kYearColumn = "year";
constexpr std::string_view kMapColumn = "map";

// The year of a change: decimal digits only (a leading zero is no octal), 1..MAX_HORIZON.
std::optional<int32_t> ParseYear(std::string_view text) {
  const std::optional<uint64_t> year = ParseDecimal(text, MAX_HORIZON);
  if (!year || *year < 1) return std::nullopt;
  return static_cast<int32_t>(*year);
}

// A change as the file gives it, before its map is read.
struct Change {
  int32_t year = 0;
  std::string path;
  std::string where;  // the map's cell, "sched.csv line 3, column 2 (map)", for its errors
};

// Checks the whole file before any map is read, so that a fault of the schedule itself is
// reported whatever the state of its maps.
class ScheduleReader {
 public:
  ScheduleReader(std::string_view text, const std::string& path)
      : table_(text, path, "the schedule"),
        path_(path),
        folder_(std::filesystem::path(path).parent_path()) {}

  std::vector<Change> Read() {
    const int header_line = 1;
    table_.ReadHeader([](std::string_view name) { return std::string(name); },
                      [&](const std::string& name, size_t column) {
                        if (name != kYearColumn && name != kMapColumn) {
                          table_.Fail(header_line, column,
                                      "unknown column " + QuotedCell(name) +
                                          " (a schedule has the columns year and map)");
                        }
                        (name == kYearColumn ? year_column_ : map_column_) = column;
                      });
    for (const std::string_view name : {kYearColumn, kMapColumn}) {
      if ((name == kYearColumn ? year_column_ : map_column_) == 0) {
        table_.Fail(header_line, 0, "the header has no column " + QuotedCell(name));
      }
    }
    CsvRecord record;
    while (table_.NextRow(record)) AddChange(record);
    if (changes_.empty()) throw RunError(path_ + ": the schedule has no changes");
    return std::move(changes_);
  }

 private:
  std::string Where(int line, size_t column) const { return table_.Where(line, column); }
  [[noreturn]] void Fail(int line, size_t column, const std::string& problem) const {
    table_.Fail(line, column, problem);
  }

  void AddChange(const CsvRecord& record) {
    const CsvCell& year_cell = record.cells[year_column_ - 1];
    const std::optional<int32_t> year = ParseYear(year_cell.text);
    if (!year) {
      Fail(year_cell.line, year_column_,
           QuotedCell(year_cell.text) + " is not a year (a whole number from 1 to " +
               std::to_string(MAX_HORIZON) + ")");
    }
    if (!changes_.empty() && *year <= changes_.back().year) {
      Fail(year_cell.line, year_column_,
           QuotedCell(year_cell.text) + " comes after year " +
               std::to_string(changes_.back().year) + "; the years must rise");
    }
    const CsvCell& map_cell = record.cells[map_column_ - 1];
    if (map_cell.text.empty()) Fail(map_cell.line, map_column_, "the file name is empty");
    const std::filesystem::path map(map_cell.text);
    Change change{*year, map.is_absolute() ? map.string() : (folder_ / map).string(),
                  Where(map_cell.line, map_column_)};
    // The schedule's folder comes before a relative name: the whole path must fit.
    if (auto problem = MapNameProblem(change.path, "the map's path")) {
      Fail(map_cell.line, map_column_, *problem);
    }
    changes_.push_back(std::move(change));
  }

  CsvTable table_;
  std::string path_;
  std::filesystem::path folder_;
  size_t year_column_ = 0, map_column_ = 0;
  std::vector<Change> changes_;
};

}  // namespace

std::vector<ScheduledMap> ReadLandscapeSchedule(const std::string& path,
                                                const MapFormat* other_format,
                                                const BatchLimits& limits) {
  const std::vector<Change> changes = ScheduleReader(ReadCsvFile(path), path).Read();
  std::vector<ScheduledMap> schedule;
  schedule.reserve(changes.size());
  // A map named in several years (a landscape going back and forth) is read once.
  std::map<std::string, size_t> read;
  for (const Change& change : changes) {
    const auto [earlier, first] = read.emplace(change.path, schedule.size());
    HabitatCodes codes;
    if (first) {
      try {
        codes = ReadHabitatCodes(change.path, other_format, limits);
      } catch (RunError& e) {
        // The map's own error, after the cell of the schedule that named it.
        e.SetDescription(change.where + ": " + e.Describe());
        throw;
      }
    } else {
      codes = schedule[earlier->second].codes;
    }
    schedule.push_back({change.year, change.path, std::move(codes)});
  }
  return schedule;
}

}  // namespace marlune
