/*
 * Turns two kinds of CSV table into model inputs: multipliers by habitat code and multipliers by
 * age and sex. Each parser builds a Columns, which reads the header and maps names to positions,
 * then takes rows from the CsvTable until it returns false. Columns may stand in any order. Any
 * fault throws a RunError, so a table is returned whole or not at all, and the Read functions add
 * the loading of the file and the table's name.
 */
#include "analysis/demography_tables.hpp"

#include <array>
#include <cstdint>
#include <limits>
#include <map>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "analysis/csv_records.hpp"
#include "analysis/message_text.hpp"
#include "model/error.hpp"
#include "model/numtext.hpp"

namespace marlune {

namespace {

// The highest age accepted; it also keeps the casts to int32_t below exact.
constexpr int32_t kMaxAge = 100000;

// A multiplier: a number the parameters' edit boxes read in full, 0 or more.
std::optional<double> ParseMultiplier(std::string_view text) {
  if (!IsRealText(text)) return std::nullopt;
  double value = 0;
  try {
    // A RunError thrown here carries no cell or line, so it becomes an empty result and
    // MultiplierAt reports the fault with its place.
    value = TextToReal(text);
  } catch (const RunError&) {
    return std::nullopt;
  }
  // Written as a negation so that NaN, for which every comparison is false, is refused too.
  if (!(value >= 0)) return std::nullopt;
  return value;
}

// The columns of a table, by name: the position of each (0 when absent) after the header.
class Columns {
 public:
  // required_ takes its size from names_ before the optional names are appended, so names_ has to
  // stay declared ahead of it. The names are views and must outlive this object; the callers pass
  // string literals.
  Columns(CsvTable& table, std::vector<std::string_view> required,
          std::vector<std::string_view> optional, const std::string& list)
      : table_(table), names_(std::move(required)), required_(names_.size()) {
    names_.insert(names_.end(), optional.begin(), optional.end());
    positions_.assign(names_.size(), 0);
    table_.ReadHeader([](std::string_view name) { return std::string(name); },
                      [&](const std::string& name, size_t column) {
                        // Matching is exact, including case. The return on a match is what keeps a
                        // known column from reaching the Fail below.
                        for (size_t i = 0; i < names_.size(); ++i) {
                          if (name == names_[i]) {
                            positions_[i] = column;
                            return;
                          }
                        }
                        table_.Fail(1, column,
                                    "unknown column " + QuotedCell(name) + " (" + list + ")");
                      });
    // Only the required names come first in names_, so an absent optional column passes and keeps
    // position 0.
    for (size_t i = 0; i < required_; ++i) {
      if (positions_[i] == 0) {
        table_.Fail(1, 0, "the header has no column " + QuotedCell(names_[i]));
      }
    }
  }
  // The position of the column of that name; 0 when the header does not have it.
  size_t operator[](std::string_view name) const {
    for (size_t i = 0; i < names_.size(); ++i) {
      if (names_[i] == name) return positions_[i];
    }
    return 0;
  }

 private:
  CsvTable& table_;
  std::vector<std::string_view> names_;
  size_t required_;
  std::vector<size_t> positions_;
};

// A multiplier of the row's cell in that column, or the row's fault.
double MultiplierAt(const CsvTable& table, const CsvRecord& record, size_t column) {
  // Positions count from 1, so `column` must not be 0. Required columns meet this because the
  // Columns constructor throws when one is missing.
  const CsvCell& cell = record.cells[column - 1];
  const std::optional<double> value = ParseMultiplier(cell.text);
  if (!value) {
    table.Fail(cell.line, column,
               QuotedCell(cell.text) + " is not a multiplier (a number, 0 or more)");
  }
  return *value;
}

}  // namespace

HabitatTable ParseHabitatTable(std::string_view text, const std::string& path) {
  CsvTable table(text, path, "the habitat table");
  const Columns columns(table, {"code", "rep", "surv", "sett"}, {"capacity"},
                        "a habitat table has the columns code, rep, surv, sett and capacity");
  HabitatTable result;
  // The line each code was first given on; 0 marks a code not seen yet.
  std::array<int, 256> first_line{};
  CsvRecord record;
  bool any = false;
  while (table.NextRow(record)) {
    any = true;
    const size_t code_column = columns["code"];
    const CsvCell& code_cell = record.cells[code_column - 1];
    // The limit of 255 keeps the code within the 256 entries of first_line that it indexes below.
    const std::optional<uint64_t> code = ParseDecimal(code_cell.text, 255);
    if (!code) {
      table.Fail(
          code_cell.line, code_column,
          QuotedCell(code_cell.text) + " is not a habitat code (a whole number from 0 to 255)");
    }
    if (first_line[*code] != 0) {
      table.Fail(code_cell.line, code_column,
                 "code " + std::to_string(*code) + " is given again (first on line " +
                     std::to_string(first_line[*code]) + ")");
    }
    first_line[*code] = code_cell.line;
    HabitatQuality quality;
    quality.rep = MultiplierAt(table, record, columns["rep"]);
    quality.surv = MultiplierAt(table, record, columns["surv"]);
    quality.sett = MultiplierAt(table, record, columns["sett"]);
    if (const size_t column = columns["capacity"]; column != 0) {
      const CsvCell& cell = record.cells[column - 1];
      // An empty cell has the same effect as a missing column: the capacity keeps its default. A 0
      // is different, being a capacity of none at all.
      if (!cell.text.empty()) {
        const std::optional<uint64_t> capacity =
            ParseDecimal(cell.text, std::numeric_limits<int32_t>::max());
        if (!capacity) {
          table.Fail(cell.line, column,
                     QuotedCell(cell.text) +
                         " is not a capacity (a whole number, 0 or more; empty for none)");
        }
        quality.capacity = static_cast<int32_t>(*capacity);
      }
    }
    // Codes the table does not mention keep the entries that HabitatTable starts with.
    result.codes[*code] = quality;
  }
  // The result is filled by code and does not show whether a row was read, hence the separate
  // flag.
  if (!any) throw RunError(path + ": the habitat table has no rows");
  return result;
}

AgeRates ParseAgeRates(std::string_view text, const std::string& path) {
  CsvTable table(text, path, "the table of rates by age");
  const Columns columns(table, {"age", "sex", "rep", "surv"}, {},
                        "a table of rates by age has the columns age, sex, rep and surv");
  AgeRates result;
  // The line each age was first given on, for females and for males.
  std::array<std::map<int32_t, int>, 2> first_line;
  CsvRecord record;
  while (table.NextRow(record)) {
    const size_t age_column = columns["age"];
    const CsvCell& age_cell = record.cells[age_column - 1];
    const std::optional<uint64_t> age = ParseDecimal(age_cell.text, kMaxAge);
    if (!age) {
      table.Fail(age_cell.line, age_column,
                 QuotedCell(age_cell.text) + " is not an age (a whole number from 0 to " +
                     std::to_string(kMaxAge) + ")");
    }
    const size_t sex_column = columns["sex"];
    const CsvCell& sex_cell = record.cells[sex_column - 1];
    char sex = 0;
    if (sex_cell.text == "f" || sex_cell.text == "m") {
      sex = sex_cell.text[0];
    } else if (sex_cell.text == "both") {
      sex = 'b';
    } else {
      table.Fail(sex_cell.line, sex_column,
                 QuotedCell(sex_cell.text) + " is not a sex (f, m or both)");
    }
    // A row for both sexes is entered in both maps. Age 5 for f and then for m is accepted, but 5
    // for both and then 5 for f is refused, with the line of the earlier row.
    for (size_t s = 0; s < 2; ++s) {
      if (sex != 'b' && sex != (s == 0 ? 'f' : 'm')) continue;
      const auto [earlier, first] =
          first_line[s].emplace(static_cast<int32_t>(*age), age_cell.line);
      if (!first) {
        table.Fail(age_cell.line, age_column,
                   "age " + std::to_string(*age) +
                       (s == 0 ? " of females is given again (first on line "
                               : " of males is given again (first on line ") +
                       std::to_string(earlier->second) + ")");
      }
    }
    // A row for both sexes is stored once, marked 'b', and not split in two.
    AgeRates::Row row;
    row.age = static_cast<int32_t>(*age);
    row.sex = sex;
    row.rep = MultiplierAt(table, record, columns["rep"]);
    row.surv = MultiplierAt(table, record, columns["surv"]);
    result.rows.push_back(row);
  }
  if (result.rows.empty()) throw RunError(path + ": the table of rates by age has no rows");
  // Runs once, after the last row is in; rows added later would not have been there for it.
  result.Index();
  return result;
}

HabitatTable ReadHabitatTable(const std::string& path) {
  const std::string text = ReadCsvFile(path);  // the table reads from it
  // The path given to the parser serves its messages only; the name is set here, so a table parsed
  // straight from text does not get one.
  HabitatTable result = ParseHabitatTable(text, path);
  result.name = path;
  return result;
}

AgeRates ReadAgeRates(const std::string& path) {
  const std::string text = ReadCsvFile(path);  // the table reads from it
  AgeRates result = ParseAgeRates(text, path);
  result.name = path;
  return result;
}

}  // namespace marlune
