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

bool CsvRecord::Blank() const {
  return cells.size() == 1 && !cells[0].quoted && TrimBlanks(cells[0].text).empty();
}

CsvRecords::CsvRecords(std::string_view text, Where where) : text_(text), where_(std::move(where)) {
  if (text_.substr(0, 3) == "\xEF\xBB\xBF") text_.remove_prefix(3);
}

void CsvRecords::Fail(int line, size_t column, const std::string& problem) const {
  throw RunError(where_(line, column) + ": " + problem);
}

size_t CsvRecords::LineFeedsLeft() const {
  return static_cast<size_t>(
      std::count(text_.begin() + static_cast<std::ptrdiff_t>(pos_), text_.end(), '\n'));
}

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

std::string ReadCsvFile(const std::string& path) {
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
  return text;
}

std::string_view TrimBlanks(std::string_view text) {
  const auto blank = [](char c) { return c == ' ' || c == '\t'; };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  return text;
}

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
  if (text.find('\0') != std::string_view::npos) {
    return "the cell " + QuotedCell(text) + " holds a NUL byte";
  }
  if (!IsUtf8(text)) return "the cell is not UTF-8 text";
  return std::nullopt;
}

}  // namespace marlune
