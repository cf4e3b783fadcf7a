/*
 * Reads comma-separated text in two layers. CsvRecords scans the characters once and yields
 * records of cells, keeping the line each began on; CsvTable takes its records, reads the header
 * first and then hands out rows checked for width and text. ReadHeader has to run before NextRow,
 * because rows are measured against the header's names. Both work on the caller's text, which must
 * outlive them, and faults are thrown as RunError with their place.
 */
#include "analysis/csv_records.hpp"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <utility>

#include "analysis/message_text.hpp"
#include "model/error.hpp"

namespace marlune {

// A quoted empty cell is content, and a lone comma makes two cells, so neither line is blank.
bool CsvRecord::Blank() const {
  return cells.size() == 1 && !cells[0].quoted && TrimBlanks(cells[0].text).empty();
}

// A UTF-8 byte order mark is dropped, as it would otherwise become part of the first column's
// name. Only the view is kept, not a copy of the text.
CsvRecords::CsvRecords(std::string_view text, Where where) : text_(text), where_(std::move(where)) {
  if (text_.substr(0, 3) == "\xEF\xBB\xBF") text_.remove_prefix(3);
}

void CsvRecords::Fail(int line, size_t column, const std::string& problem) const {
  throw RunError(where_(line, column) + ": " + problem);
}

// Counts from the current position, including line feeds inside quoted cells; a lone CR is not
// counted, so this is not a count of records.
size_t CsvRecords::LineFeedsLeft() const {
  return static_cast<size_t>(
      std::count(text_.begin() + static_cast<std::ptrdiff_t>(pos_), text_.end(), '\n'));
}

// The end of the text is tested only before a record starts. A final line end therefore yields no
// extra record, while "a," at the end yields two cells, the second empty, because the loop goes
// round again after the comma.
bool CsvRecords::Next(CsvRecord& record) {
  if (pos_ >= text_.size()) return false;
  record.line = line_;
  record.cells.clear();
  while (true) {
    CsvCell cell;
    cell.line = line_;
    const size_t column = record.cells.size() + 1;
    if (pos_ < text_.size() && text_[pos_] == '"') {
      cell.quoted = true;
      ++pos_;
      while (true) {
        if (pos_ >= text_.size()) Fail(cell.line, column, "the quoted cell is not closed");
        // pos_ is now past c, so the tests below see the character after it. A doubled quote
        // stands for one: "a""b" reads as a"b.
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
    // The cell loops stop only at a comma, a line end or the end of the text, so this is a line
    // end: CRLF is passed as one, LF or CR alone as a single character.
    pos_ += text_[pos_] == '\r' && pos_ + 1 < text_.size() && text_[pos_ + 1] == '\n' ? 2 : 1;
    ++line_;
    return true;
  }
}

std::string ReadCsvFile(const std::string& path) {
  // A folder opens as a stream and fails only when read, with the library's own wording.
  std::error_code ec;
  if (std::filesystem::is_directory(path, ec)) {
    throw RunError("cannot read " + path + ": " + std::strerror(EISDIR));
  }
  // Binary mode keeps the line ends as they are in the file; Next sorts them out.
  std::ifstream in(path, std::ios::binary);
  if (!in) throw RunError("cannot read " + path + ": " + std::strerror(errno));
  std::string text;
  try {
    text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  } catch (const std::ios_base::failure&) {
    // The iterators read the buffer directly, so an exception there leaves the stream's state
    // unset. Setting it by hand lets the one test below report both kinds of failure.
    in.setstate(std::ios::badbit);
  }
  if (in.bad()) throw RunError("cannot read " + path + ": the file cannot be read to its end");
  return text;
}

std::string_view TrimBlanks(std::string_view text) {
  const auto blank = [](char c) { return c == ' ' || c == '\t'; };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  return text;
}

// Decodes each sequence and tests the code point: E2 82 AC gives 2, then 0x82, then 0x20AC, and
// passes. Overlong forms, surrogates (ED A0 80 gives 0xD800) and values above 0x10FFFF are
// refused; lead bytes C0 and C1 could only start overlong forms.
bool IsUtf8(std::string_view text) {
  size_t i = 0;
  while (i < text.size()) {
    const auto byte = static_cast<unsigned char>(text[i]);
    size_t length = 0;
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
    // Must come before the loop, which reads the continuation bytes without a bounds check.
    if (i + length > text.size()) return false;
    for (size_t k = 1; k < length; ++k) {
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

std::string QuotedCell(std::string_view text) {
  // A NUL byte would end the message wherever it is printed as a C string.
  std::string quoted;
  for (const char c : QuotedText(text))
    quoted += c == '\0' ? std::string("\\x00") : std::string(1, c);
  return quoted;
}

std::optional<std::string> CellTextProblem(std::string_view text) {
  // Tested on its own because a NUL byte is valid UTF-8 and would pass the next check.
  if (text.find('\0') != std::string_view::npos) {
    return "the cell " + QuotedCell(text) + " holds a NUL byte";
  }
  if (!IsUtf8(text)) return "the cell is not UTF-8 text";
  return std::nullopt;
}

// The callback keeps `this`, so a moved or copied table would still call into the first one. It is
// only called once reading starts, when path_ and names_ are set.
CsvTable::CsvTable(std::string_view text, std::string path, std::string what)
    : records_(text, [this](int line, size_t column) { return Where(line, column); }),
      path_(std::move(path)),
      what_(std::move(what)) {}

std::string CsvTable::Where(int line, size_t column) const {
  std::string where = path_ + " line " + std::to_string(line);
  if (column > 0) {
    where += ", column " + std::to_string(column);
    if (column <= names_.size()) where += " (" + names_[column - 1] + ")";
  }
  return where;
}

// Always throws; callers rely on this and use the value they tested straight after the call.
void CsvTable::Fail(int line, size_t column, const std::string& problem) const {
  RunError error(Where(line, column) + ": " + problem);
  error.SetPlace({{}, path_, line, static_cast<int>(column), 0, problem});
  throw error;
}

// `key` decides which names count as the same, and `check` may throw to refuse a name before
// duplicates are looked for. Names are stored trimmed, in column order, so names_[i] belongs to
// cells[i].
const std::vector<std::string>& CsvTable::ReadHeader(
    const std::function<std::string(std::string_view)>& key,
    const std::function<void(const std::string& name, size_t column)>& check) {
  CsvRecord header;
  if (records_.Empty() || !records_.Next(header))
    throw RunError(path_ + ": " + what_ + " is empty");
  if (header.Blank()) Fail(header.line, 0, "the header is empty");
  std::map<std::string, size_t> seen;
  for (size_t i = 0; i < header.cells.size(); ++i) {
    const size_t column = i + 1;
    const std::string name(TrimBlanks(header.cells[i].text));
    if (name.empty()) Fail(header.line, column, "the column name is empty");
    check(name, column);
    // emplace leaves an existing entry alone, so `previous` still holds the column where the name
    // first stood.
    const auto [previous, added] = seen.emplace(key(name), column);
    if (!added) {
      Fail(header.line, column,
           "column " + QuotedCell(name) + " is already column " + std::to_string(previous->second));
    }
    names_.push_back(name);
  }
  return names_;
}

// Blank lines wait in blanks_ until a later record shows they were not at the end; that record
// waits in held_ while they are handed out. For "a", "", "b" the calls give a, the blank, then b.
// When no record follows, the blanks are dropped and the result is false.
bool CsvTable::NextRow(CsvRecord& row) {
  for (;;) {
    if (held_ && next_blank_ < blanks_.size()) {
      row = blanks_[next_blank_++];
    } else if (held_) {
      blanks_.clear();
      next_blank_ = 0;
      row = std::move(*held_);
      held_.reset();
    } else {
      CsvRecord record;
      if (!records_.Next(record)) return false;
      if (record.Blank()) {
        blanks_.push_back(std::move(record));
        continue;
      }
      // Only blank lines at the end are ignored: those before a row are rows too.
      if (!blanks_.empty()) {
        held_ = std::move(record);
        continue;
      }
      row = std::move(record);
    }
    break;
  }
  // Gives callers the right to index cells by header position. A blank line between rows has one
  // cell, so it fails here unless the table has a single column.
  if (row.cells.size() != names_.size()) {
    const size_t n = row.cells.size();
    Fail(row.line, 0,
         "the row has " + std::to_string(n) + (n == 1 ? " cell" : " cells") +
             " where the header has " + std::to_string(names_.size()));
  }
  for (size_t i = 0; i < row.cells.size(); ++i) {
    if (auto problem = CellTextProblem(row.cells[i].text)) Fail(row.cells[i].line, i + 1, *problem);
  }
  return true;
}

}  // namespace marlune
