#include "sweep/scenario_table.hpp"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <utility>

#include "analysis/message_text.hpp"
#include "analysis/parameters.hpp"
#include "model/error.hpp"
#include "model/numtext.hpp"

namespace marlune {

namespace {

// The fourteen parameters under their option names, and the map.
constexpr std::array<ParameterColumn, kParameters.size() + 1> kParameterColumns = [] {
  std::array<ParameterColumn, kParameters.size() + 1> columns{};
  for (size_t i = 0; i < kParameters.size(); ++i) {
    const ParameterInfo& p = kParameters[i];
    columns[i] = {p.name, p.integer ? ColumnKind::kInteger : ColumnKind::kReal, p.text};
  }
  columns.back() = {"map", ColumnKind::kMap, &ParameterTexts::MAPNAME};
  return columns;
}();

constexpr std::string_view kScenarioColumn = "scenario";
constexpr std::string_view kSeedColumn = "seed";

// A NUL byte would end the message wherever it is printed as a C string.
std::string Quoted(std::string_view text) {
  std::string quoted;
  for (const char c : QuotedText(text))
    quoted += c == '\0' ? std::string("\\x00") : std::string(1, c);
  return quoted;
}

// The longest name whose folders all fit in a file name of 255 bytes: the sweep runs the
// scenario in ".NAME.partial" and locks it with ".NAME.lock".
constexpr size_t kMaxScenarioName = 255 - std::string_view(".partial").size() - 1;

bool IsBlank(char c) {
  return c == ' ' || c == '\t';
}

std::string_view TrimBlanks(std::string_view text) {
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
  return text;
}

// Whether the bytes are well-formed UTF-8: no stray continuation bytes, no overlong forms, no
// surrogates, nothing beyond U+10FFFF.
bool IsUtf8(std::string_view text) {
  size_t i = 0;
  while (i < text.size()) {
    const auto byte = static_cast<unsigned char>(text[i]);
    int length = 0;
    uint32_t code = 0;
    if (byte < 0x80) {
      ++i;
      continue;
    } else if (byte >= 0xC2 && byte <= 0xDF) {
      length = 2, code = byte & 0x1F;
    } else if (byte >= 0xE0 && byte <= 0xEF) {
      length = 3, code = byte & 0x0F;
    } else if (byte >= 0xF0 && byte <= 0xF4) {
      length = 4, code = byte & 0x07;
    } else {
      return false;
    }
    if (i + length > text.size()) return false;
    for (int k = 1; k < length; ++k) {
      const auto next = static_cast<unsigned char>(text[i + k]);
      if ((next & 0xC0) != 0x80) return false;
      code = code << 6 | (next & 0x3F);
    }
    if ((length == 3 && (code < 0x800 || (code >= 0xD800 && code <= 0xDFFF))) ||
        (length == 4 && (code < 0x10000 || code > 0x10FFFF))) {
      return false;
    }
    i += length;
  }
  return true;
}

std::optional<std::string> NameProblem(std::string_view name) {
  if (name.empty()) return "the scenario name is empty";
  // A sweep keeps its temporary folders under names that start with a point.
  if (name == "results.csv") return "\"results.csv\" is the name of the sweep's results file";
  bool usable = name.front() != '.' && name.size() <= 255;
  for (const char c : name) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '/' || c == '\\' || byte < 0x20 || byte == 0x7F) usable = false;
  }
  if (!usable) return Quoted(name) + " cannot be a folder name";
  if (name.size() > kMaxScenarioName) {
    return "the scenario name is " + std::to_string(name.size()) +
           " bytes long; a scenario name has at most " + std::to_string(kMaxScenarioName);
  }
  return std::nullopt;
}

struct Cell {
  std::string text;
  bool quoted = false;
  int line = 0;  // the line on which the cell starts
};

struct Record {
  int line = 0;
  std::vector<Cell> cells;

  // A line holding nothing but blanks: one unquoted cell of blanks.
  bool Blank() const {
    return cells.size() == 1 && !cells[0].quoted && TrimBlanks(cells[0].text).empty();
  }
};

// What a column of the header holds.
struct Column {
  std::string name;
  const ParameterColumn* parameter = nullptr;  // nullptr for "scenario" and "seed"
};

// Splits the table into records and turns each into a scenario, checking as it goes, so that
// the first fault in the file is the one reported.
class TableReader {
 public:
  TableReader(std::string_view text, const std::string& path) : text_(text), path_(path) {
    if (text_.substr(0, 3) == "\xEF\xBB\xBF") text_.remove_prefix(3);
    folder_ = std::filesystem::path(path).parent_path();
  }

  std::vector<Scenario> Read() {
    if (text_.empty()) throw RunError(path_ + ": the table is empty");
    Record record;
    NextRecord(record);
    ReadHeader(record);
    // Rows are at most the lines left; room for them all at once spares the copies of a growing
    // vector, which for a long table would double its peak memory.
    scenarios_.reserve(static_cast<size_t>(std::count(text_.begin() + static_cast<ptrdiff_t>(pos_),
                                                      text_.end(), '\n')) +
                       1);
    // Blank lines are held back until a row follows them: only those at the end are ignored.
    std::vector<Record> blanks;
    while (NextRecord(record)) {
      if (record.Blank()) {
        blanks.push_back(record);
        continue;
      }
      for (const Record& blank : blanks) AddScenario(blank);
      blanks.clear();
      AddScenario(record);
    }
    if (scenarios_.empty()) throw RunError(path_ + ": the table has no scenarios");
    return std::move(scenarios_);
  }

 private:
  [[noreturn]] void Fail(int line, size_t column, const std::string& problem) const {
    std::string where = path_ + " line " + std::to_string(line);
    if (column > 0) {
      where += ", column " + std::to_string(column);
      if (column <= columns_.size()) where += " (" + columns_[column - 1].name + ")";
    }
    throw RunError(where + ": " + problem);
  }

  // Reads the record starting at the current position; false at the end of the text.
  bool NextRecord(Record& record) {
    if (pos_ >= text_.size()) return false;
    record.line = line_;
    record.cells.clear();
    while (true) {
      Cell cell;
      cell.line = line_;
      const size_t column = record.cells.size() + 1;
      if (pos_ < text_.size() && text_[pos_] == '"') {
        cell.quoted = true;
        ++pos_;
        while (true) {
          if (pos_ >= text_.size()) Fail(cell.line, column, "the quoted cell is not closed");
          const char c = text_[pos_++];
          if (c == '"') {
            if (pos_ < text_.size() && text_[pos_] == '"') {
              cell.text += '"';
              ++pos_;
              continue;
            }
            break;
          }
          // A line ends at LF, CRLF or a lone CR.
          if (c == '\n' || (c == '\r' && (pos_ >= text_.size() || text_[pos_] != '\n'))) ++line_;
          cell.text += c;
        }
        if (pos_ < text_.size() && text_[pos_] != ',' && !AtLineEnd()) {
          Fail(line_, column, "text after the closing quote");
        }
      } else {
        while (pos_ < text_.size() && text_[pos_] != ',' && !AtLineEnd()) {
          if (text_[pos_] == '"') Fail(line_, column, "a quote inside an unquoted cell");
          cell.text += text_[pos_++];
        }
      }
      record.cells.push_back(std::move(cell));
      if (pos_ >= text_.size()) return true;
      if (text_[pos_] == ',') {
        ++pos_;
        continue;
      }
      pos_ += text_[pos_] == '\r' && pos_ + 1 < text_.size() && text_[pos_ + 1] == '\n' ? 2 : 1;
      ++line_;
      return true;
    }
  }

  // LF, CRLF, and a lone CR as older Mac editors write it.
  bool AtLineEnd() const { return text_[pos_] == '\n' || text_[pos_] == '\r'; }

  void ReadHeader(const Record& header) {
    if (header.Blank()) Fail(header.line, 0, "the header is empty");
    std::map<std::string, size_t> seen;
    for (size_t i = 0; i < header.cells.size(); ++i) {
      const size_t column = i + 1;
      const std::string name(TrimBlanks(header.cells[i].text));
      if (name.empty()) Fail(header.line, column, "the column name is empty");
      const ParameterColumn* parameter = FindParameterColumn(name);
      if (parameter == nullptr && name != kScenarioColumn && name != kSeedColumn) {
        Fail(header.line, column, "unknown column " + Quoted(name));
      }
      const auto [previous, added] = seen.emplace(name, column);
      if (!added) {
        Fail(header.line, column,
             "column " + Quoted(name) + " is already column " + std::to_string(previous->second));
      }
      if (name == kScenarioColumn) named_ = true;
      if (parameter != nullptr && parameter->kind == ColumnKind::kMap) map_column_ = column;
      columns_.push_back({name, parameter});
    }
  }

  void AddScenario(const Record& record) {
    if (record.cells.size() != columns_.size()) {
      const size_t n = record.cells.size();
      Fail(record.line, 0,
           "the row has " + std::to_string(n) + (n == 1 ? " cell" : " cells") +
               " where the header has " + std::to_string(columns_.size()));
    }
    Scenario scenario;
    scenario.row = static_cast<int>(scenarios_.size()) + 1;
    scenario.line = record.line;
    if (!named_) scenario.name = "row" + std::to_string(scenario.row);
    for (size_t i = 0; i < columns_.size(); ++i) {
      const Column& column = columns_[i];
      const Cell& cell = record.cells[i];
      // Names go into the JSON records and reports, which hold UTF-8 only.
      if (cell.text.find('\0') != std::string::npos) {
        Fail(cell.line, i + 1, "the cell " + Quoted(cell.text) + " holds a NUL byte");
      }
      if (!IsUtf8(cell.text)) Fail(cell.line, i + 1, "the cell is not UTF-8 text");
      if (column.parameter != nullptr) {
        if (auto problem = CellProblem(column.parameter->kind, cell.text)) {
          Fail(cell.line, i + 1, *problem);
        }
        scenario.texts.*(column.parameter->text) = cell.text;
      } else if (column.name == kSeedColumn) {
        // A row's seed is a batch's seed: the generator's 32 bits.
        const std::optional<uint64_t> seed = ParseSeed(cell.text, kMaxBatchSeed);
        if (!seed) {
          Fail(cell.line, i + 1,
               Quoted(cell.text) + " is not a seed (a whole number from 0 to 4294967295)");
        }
        scenario.seed = static_cast<uint32_t>(*seed);
      } else {
        if (auto problem = NameProblem(cell.text)) Fail(cell.line, i + 1, *problem);
        const auto [previous, added] = names_.emplace(cell.text, cell.line);
        if (!added) {
          Fail(cell.line, i + 1,
               "the scenario name " + Quoted(cell.text) + " is already used on line " +
                   std::to_string(previous->second));
        }
        scenario.name = cell.text;
      }
    }
    const std::filesystem::path map(scenario.texts.MAPNAME);
    scenario.map_path = map.is_absolute() ? map.string() : (folder_ / map).string();
    // The table's folder comes before a relative name: the whole path must fit.
    if (auto problem = MapNameProblem(scenario.map_path, "the map's path")) {
      Fail(record.line, map_column_, *problem);
    }
    scenarios_.push_back(std::move(scenario));
  }

  std::string_view text_;
  std::string path_;
  std::filesystem::path folder_;
  size_t pos_ = 0;
  int line_ = 1;
  std::vector<Column> columns_;
  bool named_ = false;
  size_t map_column_ = 0;             // 0: no map column, every row reads the default map
  std::map<std::string, int> names_;  // scenario name -> line
  std::vector<Scenario> scenarios_;
};

}  // namespace

const ParameterColumn* FindParameterColumn(std::string_view name) {
  for (const ParameterColumn& column : kParameterColumns) {
    if (name == column.name) return &column;
  }
  return nullptr;
}

std::optional<std::string> CellProblem(ColumnKind kind, std::string_view text) {
  switch (kind) {
    case ColumnKind::kInteger:
      if (!IsIntegerText(text)) return Quoted(text) + " is not an integer";
      break;
    case ColumnKind::kReal:
      if (!IsRealText(text)) return Quoted(text) + " is not a number";
      // A value beyond the double range would stop the batch with an overflow; better to
      // say so now, before any scenario runs.
      try {
        TextToReal(text);
      } catch (const RunError&) {
        return Quoted(text) + " is out of range";
      }
      break;
    case ColumnKind::kMap:
      if (text.empty()) return "the file name is empty";
      break;
  }
  return std::nullopt;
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
  // A folder opens as a stream and fails only when read, with the library's own wording.
  std::error_code ec;
  if (std::filesystem::is_directory(path, ec)) {
    throw RunError("cannot read " + path + ": " + std::strerror(EISDIR));
  }
  std::ifstream in(path, std::ios::binary);
  if (!in) throw RunError("cannot read " + path + ": " + std::strerror(errno));
  std::string text;
  try {
    text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  } catch (const std::ios_base::failure&) {
    in.setstate(std::ios::badbit);
  }
  if (in.bad()) throw RunError("cannot read " + path + ": the file cannot be read to its end");
  return ReadScenarioText(text, path);
}

uint32_t DeriveSeed(uint64_t sweep_seed, uint64_t row) {
  uint64_t z = sweep_seed + row * 0x9E3779B97F4A7C15u;
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9u;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBu;
  z ^= z >> 31;
  return static_cast<uint32_t>(z >> 32);
}

}  // namespace marlune
