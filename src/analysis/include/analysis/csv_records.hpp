#pragma once

#include <cstddef>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace marlune {

// The CSV files the programs read (RFC 4180): the scenario table, the landscape schedule. Cells
// are separated by commas and may be double-quoted, with "" standing for a quote inside; lines
// end in LF, CRLF or a lone CR, the last one optionally; a UTF-8 byte order mark at the start
// is skipped. Each reader gives the records their meaning; this part only splits them.

struct CsvCell {
  std::string text;
  bool quoted = false;
  int line = 0;  // the line on which the cell starts
};

struct CsvRecord {
  int line = 0;
  std::vector<CsvCell> cells;

  // A line holding nothing but blanks: one unquoted cell of blanks.
  bool Blank() const;
};

// Splits a text into records, one at a time. A fault throws RunError with the text `where`
// makes of its line and 1-based column, then ": " and what is wrong, e.g.
// `table.csv line 3, column 2 (map): the quoted cell is not closed`.
class CsvRecords {
 public:
  using Where = std::function<std::string(int line, size_t column)>;
  CsvRecords(std::string_view text, Where where);

  // Whether the text (without its byte order mark) is empty.
  bool Empty() const { return text_.empty(); }
  // Reads the record starting at the current position; false at the end of the text.
  bool Next(CsvRecord& record);
  // The number of line feeds left: at most the records left, less one.
  size_t LineFeedsLeft() const;

 private:
  [[noreturn]] void Fail(int line, size_t column, const std::string& problem) const;
  bool AtLineEnd() const { return text_[pos_] == '\n' || text_[pos_] == '\r'; }

  std::string_view text_;
  Where where_;
  size_t pos_ = 0;
  int line_ = 1;
};

// A CSV file read as a table, for the readers that give its columns their meaning (the scenario
// table, the landscape schedule): the header's names, then the rows, every fault located as
// `PATH line L, column C (NAME): PROBLEM` and thrown as RunError with that place. Blank lines
// at the end are ignored; a blank line with a row after it is a row.
class CsvTable {
 public:
  // `what` names the file in the messages of an empty one: "the table", "the schedule".
  CsvTable(std::string_view text, std::string path, std::string what);

  // Reads the header line: every name trimmed of blanks, none empty, no two alike after `key`
  // (the same name spelled another way: "start_grid" and "start-grid"); `check` may refuse a
  // name by calling Fail. Returns the names.
  const std::vector<std::string>& ReadHeader(
      const std::function<std::string(std::string_view)>& key,
      const std::function<void(const std::string& name, size_t column)>& check);
  // The next row, with as many cells as the header and every cell UTF-8 text without NUL
  // bytes; false once only blank lines are left.
  bool NextRow(CsvRecord& row);
  // The number of rows left at most.
  size_t RowsLeft() const { return records_.LineFeedsLeft() + 1; }

  // "PATH line L", ", column C (NAME)" when column > 0.
  std::string Where(int line, size_t column) const;
  [[noreturn]] void Fail(int line, size_t column, const std::string& problem) const;
  const std::string& path() const { return path_; }

 private:
  CsvRecords records_;
  std::string path_;
  std::string what_;
  std::vector<std::string> names_;
  std::vector<CsvRecord> blanks_;  // blank lines held back until a row follows them
  size_t next_blank_ = 0;
  std::optional<CsvRecord> held_;  // the row that followed them
};

// The bytes of a text file we read whole (a CSV table, a JSON record); RunError "cannot read
// FILE: REASON" when it cannot be read.
std::string ReadCsvFile(const std::string& path);

// The text without the blanks (spaces and tabs) at either end.
std::string_view TrimBlanks(std::string_view text);

// Whether the bytes are well-formed UTF-8: no stray continuation bytes, no overlong forms, no
// surrogates, nothing beyond U+10FFFF.
bool IsUtf8(std::string_view text);

// A cell's text in double quotes for a message, cut as QuotedText cuts it, a NUL byte written
// as \x00.
std::string QuotedCell(std::string_view text);

// Why a cell cannot be read as text for the JSON records and reports, which hold UTF-8 only
// ("the cell \"a\x00\" holds a NUL byte", "the cell is not UTF-8 text"); empty when it can.
std::optional<std::string> CellTextProblem(std::string_view text);

}  // namespace marlune
