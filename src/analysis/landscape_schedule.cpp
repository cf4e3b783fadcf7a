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
};

// Checks the whole file before any map is read, so that a fault of the schedule itself is
// reported whatever the state of its maps.
class ScheduleReader {
 public:
  ScheduleReader(std::string_view text, const std::string& path)
      : records_(text, [this](int line, size_t column) { return Where(line, column); }),
        path_(path),
        folder_(std::filesystem::path(path).parent_path()) {}

  std::vector<Change> Read() {
    if (records_.Empty()) throw RunError(path_ + ": the schedule is empty");
    CsvRecord record;
    records_.Next(record);
    ReadHeader(record);
    // Blank lines are held back until a row follows them: only those at the end are ignored.
    std::vector<CsvRecord> blanks;
    while (records_.Next(record)) {
      if (record.Blank()) {
        blanks.push_back(record);
        continue;
      }
      for (const CsvRecord& blank : blanks) AddChange(blank);
      blanks.clear();
      AddChange(record);
    }
    if (changes_.empty()) throw RunError(path_ + ": the schedule has no changes");
    return std::move(changes_);
  }

 private:
  std::string Where(int line, size_t column) const {
    std::string where = path_ + " line " + std::to_string(line);
    if (column > 0) {
      where += ", column " + std::to_string(column);
      if (column <= names_.size()) where += " (" + names_[column - 1] + ")";
    }
    return where;
  }

  [[noreturn]] void Fail(int line, size_t column, const std::string& problem) const {
    throw RunError(Where(line, column) + ": " + problem);
  }

  void ReadHeader(const CsvRecord& header) {
    if (header.Blank()) Fail(header.line, 0, "the header is empty");
    for (size_t i = 0; i < header.cells.size(); ++i) {
      const size_t column = i + 1;
      const std::string name(TrimBlanks(header.cells[i].text));
      if (name.empty()) Fail(header.line, column, "the column name is empty");
      if (name != kYearColumn && name != kMapColumn) {
        Fail(header.line, column,
             "unknown column " + QuotedCell(name) + " (a schedule has the columns year and map)");
      }
      size_t& known = name == kYearColumn ? year_column_ : map_column_;
      if (known != 0) {
        Fail(header.line, column,
             "column " + QuotedCell(name) + " is already column " + std::to_string(known));
      }
      known = column;
      names_.push_back(name);
    }
    for (const std::string_view name : {kYearColumn, kMapColumn}) {
      if ((name == kYearColumn ? year_column_ : map_column_) == 0) {
        Fail(header.line, 0, "the header has no column " + QuotedCell(name));
      }
    }
  }

  void AddChange(const CsvRecord& record) {
    if (record.cells.size() != names_.size()) {
      const size_t n = record.cells.size();
      Fail(record.line, 0,
           "the row has " + std::to_string(n) + (n == 1 ? " cell" : " cells") +
               " where the header has " + std::to_string(names_.size()));
    }
    for (size_t i = 0; i < record.cells.size(); ++i) {
      const CsvCell& cell = record.cells[i];
      if (auto problem = CellTextProblem(cell.text)) Fail(cell.line, i + 1, *problem);
    }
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
    Change change{*year, map.is_absolute() ? map.string() : (folder_ / map).string()};
    // The schedule's folder comes before a relative name: the whole path must fit.
    if (auto problem = MapNameProblem(change.path, "the map's path")) {
      Fail(map_cell.line, map_column_, *problem);
    }
    changes_.push_back(std::move(change));
  }

  CsvRecords records_;
  std::string path_;
  std::filesystem::path folder_;
  std::vector<std::string> names_;  // of the header's columns
  size_t year_column_ = 0, map_column_ = 0;
  std::vector<Change> changes_;
};

}  // namespace

std::vector<ScheduledMap> ReadLandscapeSchedule(const std::string& path,
                                                const MapFormat* other_format) {
  const std::vector<Change> changes = ScheduleReader(ReadCsvFile(path), path).Read();
  std::vector<ScheduledMap> schedule;
  schedule.reserve(changes.size());
  // A map named in several years (a landscape going back and forth) is read once.
  std::map<std::string, size_t> read;
  for (const Change& change : changes) {
    const auto [earlier, first] = read.emplace(change.path, schedule.size());
    HabitatCodes codes =
        first ? ReadHabitatCodes(change.path, other_format) : schedule[earlier->second].codes;
    schedule.push_back({change.year, change.path, std::move(codes)});
  }
  return schedule;
}

}  // namespace marlune
