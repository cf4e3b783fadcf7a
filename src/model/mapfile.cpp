// Reading the habitat map file into the landscape's grids.

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <exception>
#include <limits>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "model/fileio.hpp"
#include "model/landscape.hpp"
#include "model/numtext.hpp"
#include "model/platform.hpp"

namespace marlune {

namespace {

constexpr size_t kMaxToken = 255;
constexpr char kEndOfData = 26;  // Ctrl-Z

bool IsBlank(char c) {
  return static_cast<unsigned char>(c) <= 32;
}
bool IsDigit(char c) {
  return static_cast<unsigned char>(c - '0') <= 9;
}

// Line ends in [begin, end): a line feed, a carriage return, or both together count as one,
// as the reader's skipping of a line takes them. after_cr tells whether the byte before begin
// was a carriage return, and on return whether end's was.
uint64_t CountLineEnds(const char* begin, const char* end, bool& after_cr) {
  if (begin == end) return 0;
  const auto size = static_cast<size_t>(end - begin);
  uint64_t count = 0;
  if (std::memchr(begin, '\r', size) == nullptr) {
    count = static_cast<uint64_t>(std::count(begin, end, '\n'));
    if (after_cr && *begin == '\n') --count;
  } else {
    bool cr = after_cr;
    for (const char* p = begin; p != end; ++p) {
      if (*p == '\r' || (*p == '\n' && !cr)) ++count;
      cr = *p == '\r';
    }
  }
  after_cr = end[-1] == '\r';
  return count;
}

// A number's text as a message quotes it: bytes outside printable ASCII, quotes and
// backslashes escaped, and a long text cut short.
std::string Quoted(std::string_view text) {
  constexpr size_t kShown = 40;
  std::string quoted = "\"";
  for (size_t i = 0; i < text.size() && i < kShown; ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c == '"' || c == '\\') {
      quoted += '\\';
      quoted += static_cast<char>(c);
    } else if (c < 32 || c > 126) {
      constexpr char kHex[] = "0123456789ABCDEF";
      quoted += "\\x";
      quoted += kHex[c >> 4];
      quoted += kHex[c & 15];
    } else {
      quoted += static_cast<char>(c);
    }
  }
  if (text.size() > kShown) quoted += "...";
  return quoted + '"';
}

// What is wrong with a number's text that is no integer at all.
std::string NotANumber(std::string_view text) {
  return Quoted(text) + (IsRealText(text) ? " is not a whole number" : " is not a number");
}

std::string NotACode(std::string_view text) {
  return Quoted(text) + " is not a habitat code from 0 to 255";
}

}  // namespace

// The bytes of a map file, read a block at a time, so that reading a map takes no more memory
// than its grids. The data end at the end of the file or at the first Ctrl-Z. Every byte up to
// 32 is white space; a number is a run of at most 255 other bytes; at the end of the data a
// number reads as 0.
//
// The line ends of the bytes a block lets go are counted, so that an error can name the line
// of the number that caused it.
//
// Codes of one to nine decimal digits are read straight from the block. Anything else (a sign,
// a base prefix, more digits, a number that runs to the end of the block) goes the general way,
// through the token and the shared integer syntax, which gives the same values and errors.
class MapText {
 public:
  explicit MapText(const std::string& path) : path_(path), block_(new char[kBlock + 1]) {
    fd_ = platform::OpenFileForReading(path);
    if (fd_ < 0) throw FileError(errno, path);
    end_ = pos_ = block_.get();
    *end_ = kGuard;
    try {
      Refill();
    } catch (...) {
      if (fd_ >= 0) platform::Close(fd_);
      throw;
    }
  }
  ~MapText() {
    if (fd_ >= 0) platform::Close(fd_);
  }
  MapText(const MapText&) = delete;
  MapText& operator=(const MapText&) = delete;

  // True when the file could not be read to its end: the error is the file's, not the map's.
  bool read_failed() const { return read_failed_; }

  const std::string& path() const { return path_; }

  // What was wrong with the number that failed.
  const std::string& problem() const { return problem_; }

  // The line, from 1, on which the last number read begins.
  uint64_t TokenLine() const {
    bool after_cr = after_cr_;
    uint64_t lines = lines_;
    if (token_start_ > discarded_) {
      const char* const begin = block_.get();
      lines += CountLineEnds(begin, begin + (token_start_ - discarded_), after_cr);
    }
    return lines + 1;
  }

  // True when no byte of the data is left.
  bool AtEnd() { return pos_ == end_ && !Refill(); }

  // The next number's text, empty at the end of the data.
  std::string_view Token() {
    while (More() && IsBlank(*pos_)) ++pos_;
    MarkToken(pos_);
    token_.clear();
    while (token_.size() < kMaxToken && More() && !IsBlank(*pos_)) token_ += *pos_++;
    return token_;
  }

  // The next number of the header, a signed integer; "Invalid input" when the text breaks
  // the syntax or the range.
  int32_t Size() {
    const std::string_view token = Token();
    if (token.empty()) return 0;
    if (const std::optional<int32_t> value = ParseSigned(token)) return *value;
    Fail(msg::kInvalidInput, IsIntegerSyntax(token) ? Quoted(token) +
                                                          " is out of range (a whole number "
                                                          "from -2147483648 to 2147483647)"
                                                    : NotANumber(token));
  }

  // The next habitat code; "Range check error" beyond 255.
  uint8_t Code() {
    // The guard byte after the block is neither blank nor a digit, so both scans stop at it.
    char* p = pos_;
    while (IsBlank(*p)) ++p;
    if (IsDigit(*p)) {
      uint32_t value = static_cast<uint32_t>(*p - '0');
      char* q = p + 1;
      for (; IsDigit(*q) && q - p < 9; ++q) value = value * 10 + static_cast<uint32_t>(*q - '0');
      if (IsBlank(*q)) {
        if (value > 255) [[unlikely]] {
          MarkToken(p);
          Fail(msg::kRangeCheck, NotACode(std::string_view(p, static_cast<size_t>(q - p))));
        }
        pos_ = q;
        return static_cast<uint8_t>(value);
      }
    }
    pos_ = p;
    const std::string_view token = Token();
    if (token.empty()) return 0;
    const std::optional<uint32_t> code = ParseUnsigned(token);
    if (!code) {
      Fail(msg::kInvalidInput, IsIntegerSyntax(token) ? NotACode(token) : NotANumber(token));
    }
    if (*code > 255) Fail(msg::kRangeCheck, NotACode(token));
    return static_cast<uint8_t>(*code);
  }

  // The next count of a grid of counts, 0..2147483647, read the general way.
  int32_t Count() {
    const std::string_view token = Token();
    if (token.empty()) return 0;
    const std::optional<uint32_t> count = ParseUnsigned(token);
    if (!count || *count > static_cast<uint32_t>(std::numeric_limits<int32_t>::max())) {
      Fail(msg::kInvalidInput, IsIntegerSyntax(token)
                                   ? Quoted(token) + " is not a count from 0 to 2147483647"
                                   : NotANumber(token));
    }
    return static_cast<int32_t>(*count);
  }

  // Consumes the rest of the line: up to and including LF, or CR with an LF right after it.
  void SkipLine() {
    if (pos_ < end_ && *pos_ == '\n') {
      ++pos_;
      return;
    }
    while (More()) {
      const char c = *pos_++;
      if (c == '\n') return;
      if (c == '\r') {
        if (More() && *pos_ == '\n') ++pos_;
        return;
      }
    }
  }

 private:
  // The fuzz build reads in small odd blocks, so that every part of the text meets a block's
  // end in turn.
#ifdef MARLUNE_MAP_BLOCK_BYTES
  static constexpr size_t kBlock = MARLUNE_MAP_BLOCK_BYTES;
#else
  static constexpr size_t kBlock = size_t{1} << 16;
#endif
  static constexpr char kGuard = 'x';

  bool More() {
    return pos_ < end_ || Refill();
  }

  void MarkToken(const char* start) {
    token_start_ = discarded_ + static_cast<uint64_t>(start - block_.get());
  }

  // Raises the error of the last number read, described by the file, its line and problem.
  [[noreturn]] void Fail(const char* message, std::string problem) {
    problem_ = std::move(problem);
    throw RunError(message, path_ + " line " + std::to_string(TokenLine()) + ": " + problem_);
  }

  // Reads the next bytes behind those not yet used; false when there are none.
  bool Refill() {
    if (finished_) return pos_ < end_;
    const size_t left = static_cast<size_t>(end_ - pos_);
    lines_ += CountLineEnds(block_.get(), pos_, after_cr_);
    discarded_ += static_cast<uint64_t>(pos_ - block_.get());
    std::memmove(block_.get(), pos_, left);
    pos_ = block_.get();
    end_ = pos_ + left;
    char* const limit = block_.get() + kBlock;
    while (end_ < limit) {
      const std::ptrdiff_t n = platform::ReadSome(fd_, end_, static_cast<size_t>(limit - end_));
      if (n < 0) {
        if (errno == EINTR) continue;
        read_failed_ = true;
        *end_ = kGuard;
        throw FileError(errno, path_);
      }
      if (n == 0) {
        finished_ = true;
        break;
      }
      // Nothing after a Ctrl-Z is data.
      if (char* stop = static_cast<char*>(std::memchr(end_, kEndOfData, static_cast<size_t>(n)))) {
        end_ = stop;
        finished_ = true;
        break;
      }
      end_ += n;
    }
    *end_ = kGuard;
    if (finished_) {
      platform::Close(fd_);
      fd_ = -1;
    }
    return pos_ < end_;
  }

  std::string path_;
  std::unique_ptr<char[]> block_;  // kBlock bytes and the guard after the last one read
  char* pos_ = nullptr;
  char* end_ = nullptr;
  int fd_ = -1;
  bool finished_ = false;  // the end of the data has been read
  bool read_failed_ = false;
  std::string token_;
  uint64_t discarded_ = 0;    // bytes of the file before the block
  uint64_t lines_ = 0;        // line ends in them
  bool after_cr_ = false;     // the last of them is a carriage return
  uint64_t token_start_ = 0;  // where in the file the last number read begins
  std::string problem_;
};

void Landscape::READMAP(const std::string& name, const BatchLimits& limits) {
  const std::string path = name.substr(0, kMaxToken);
  // An empty name has no file to open; there is no standard input to read in its place.
  if (path.empty()) throw RunError(msg::kFileNotFound, "the map file name is empty");
  ++codes_changes_;  // a read that fails may have changed some codes already
  try {
    std::exception_ptr text_error;
    {
      MapText text(path);
      try {
        ReadTextMap(text, limits);
        return;
      } catch (const RunError&) {
        if (text.read_failed() || other_map_format == nullptr) throw;
        text_error = std::current_exception();
      }
    }
    // Not a text map: another format may read it; if it does not, the text reader's message
    // stands, with the state it left.
    HabitatCodes codes;
    if (!other_map_format->Read(path, codes, limits)) std::rethrow_exception(text_error);
    SetMap(codes);
  } catch (const std::bad_alloc&) {
    throw RunError(msg::kOutOfMemory, path + ": the map does not fit in memory");
  }
}

void Landscape::ResizeGrids(int32_t columns, int32_t rows) {
  const bool same = HABITATMAP_.columns() == columns && HABITATMAP_.rows() == rows &&
                    HABITATMAP_.SameShape(MALESMAP_) && HABITATMAP_.SameShape(ABUNDANCEMAP_);
  if (same) return;
  if (columns > 0 && rows > 0) {
    RequireMemory(static_cast<uint64_t>(columns) * static_cast<uint64_t>(rows),
                  sizeof(uint8_t) + sizeof(uint8_t) + sizeof(int32_t));
  }
  // The list of counted cells does not hold in the new shape.
  counted_ = 0;
  counted_overflow_ = false;
  try {
    HABITATMAP_.Resize(columns, rows);
    MALESMAP_.Resize(columns, rows);
    ABUNDANCEMAP_.Resize(columns, rows);
  } catch (const std::bad_alloc&) {
    throw RunError(msg::kOutOfMemory);
  }
}

void Landscape::ReadTextMap(MapText& text, const BatchLimits& limits) {
  MAPDIMX_ = text.Size();
  const uint64_t columns_line = text.TokenLine();
  MAPDIMY_ = text.Size();
  const uint64_t rows_line = text.TokenLine();
  text.SkipLine();
  try {
    const int32_t grid_columns = AddChecked(MAPDIMX_, 1);
    const int32_t grid_rows = AddChecked(MAPDIMY_, 1);
    RequireCells(limits, text.path(), "map", MAPDIMX_, MAPDIMY_);
    ResizeGrids(grid_columns, grid_rows);
  } catch (RunError& e) {
    if (e.described()) throw;  // beyond the limit of cells
    const std::string what = e.what();
    if (what == msg::kOutOfMemory) {
      e.SetDescription(text.path() + ": a map of " + std::to_string(MAPDIMX_) + " columns and " +
                       std::to_string(MAPDIMY_) + " rows does not fit in memory");
    } else {
      // Too large a size overflows; below -1 columns, or rows when there are columns, the
      // grids cannot take the shape.
      const bool columns = what == msg::kArithmeticOverflow
                               ? MAPDIMX_ == std::numeric_limits<int32_t>::max()
                               : MAPDIMX_ < -1;
      e.SetDescription(text.path() + " line " + std::to_string(columns ? columns_line : rows_line) +
                       ": a map cannot have " + std::to_string(columns ? MAPDIMX_ : MAPDIMY_) +
                       (columns ? " columns" : " rows"));
    }
    throw;
  }
  // Without columns each row would only skip a line: nothing more is read.
  if (MAPDIMX_ <= 0) return;

  const bool was_clear = HABITATMAP_.IsClear();
  uint8_t* const habitat = HABITATMAP_.data();
  const auto stride = static_cast<size_t>(HABITATMAP_.rows());
  // Declared outside the try so that a failure can say which cell the number was to be.
  int32_t IX = 0;
  int32_t IY = 1;
  try {
    for (IY = 1; IY <= MAPDIMY_; ++IY) {
      if (text.AtEnd()) {
        // Every code left reads as 0, which a new grid holds already.
        if (was_clear) return;
        for (IX = 1; IX <= MAPDIMX_; ++IX) {
          std::memset(habitat + static_cast<size_t>(IX) * stride + static_cast<size_t>(IY), 0,
                      static_cast<size_t>(MAPDIMY_ - IY + 1));
        }
        return;
      }
      uint8_t* cell = habitat + stride + static_cast<size_t>(IY);  // column 1
      for (IX = 1; IX <= MAPDIMX_; ++IX, cell += stride) *cell = text.Code();
      text.SkipLine();
    }
  } catch (RunError& e) {
    // The file's own errors say all; a number that is no code is placed on the map.
    if (!text.read_failed()) {
      e.SetDescription(text.path() + " line " + std::to_string(text.TokenLine()) + ", column " +
                       std::to_string(IX) + " of row " + std::to_string(IY) + ": " +
                       text.problem());
    }
    throw;
  }
}

void Landscape::SetMap(const HabitatCodes& map) {
  if (map.codes.size() != static_cast<size_t>(map.columns) * static_cast<size_t>(map.rows)) {
    throw RunError(msg::kRangeCheck);
  }
  ++codes_changes_;
  MAPDIMX_ = map.columns;
  MAPDIMY_ = map.rows;
  ResizeGrids(AddChecked(MAPDIMX_, 1), AddChecked(MAPDIMY_, 1));
  SetCodes(map);
}

HabitatCodes Landscape::Codes() const {
  HabitatCodes map;
  map.columns = MAPDIMX_;
  map.rows = MAPDIMY_;
  if (MAPDIMX_ <= 0 || MAPDIMY_ <= 0) return map;
  map.codes.resize(static_cast<size_t>(MAPDIMX_) * static_cast<size_t>(MAPDIMY_));
  const uint8_t* const habitat = HABITATMAP_.data();
  const auto stride = static_cast<size_t>(HABITATMAP_.rows());
  size_t i = 0;
  for (int32_t IY = 1; IY <= MAPDIMY_; ++IY) {
    const uint8_t* cell = habitat + stride + static_cast<size_t>(IY);  // column 1
    for (int32_t IX = 1; IX <= MAPDIMX_; ++IX, cell += stride) map.codes[i++] = *cell;
  }
  return map;
}

void Landscape::SetCodes(const HabitatCodes& map) {
  if (map.columns != MAPDIMX_ || map.rows != MAPDIMY_ ||
      map.codes.size() != static_cast<size_t>(std::max(map.columns, 0)) *
                              static_cast<size_t>(std::max(map.rows, 0)) ||
      HABITATMAP_.columns() != AddChecked(MAPDIMX_, 1) ||
      HABITATMAP_.rows() != AddChecked(MAPDIMY_, 1)) {
    throw RunError(msg::kRangeCheck);
  }
  ++codes_changes_;
  uint8_t* const habitat = HABITATMAP_.data();
  const auto stride = static_cast<size_t>(HABITATMAP_.rows());
  size_t i = 0;
  for (int32_t IY = 1; IY <= MAPDIMY_; ++IY) {
    uint8_t* cell = habitat + stride + static_cast<size_t>(IY);  // column 1
    for (int32_t IX = 1; IX <= MAPDIMX_; ++IX, cell += stride) *cell = map.codes[i++];
  }
}

HabitatCodes ReadHabitatCodes(const std::string& path, const MapFormat* other_format,
                              const BatchLimits& limits) {
  // A landscape of its own reads the map exactly as a batch's map is read, with every message.
  Landscape landscape;
  landscape.other_map_format = other_format;
  landscape.READMAP(path, limits);
  try {
    return landscape.Codes();
  } catch (const std::bad_alloc&) {
    throw RunError(msg::kOutOfMemory, path + ": the map does not fit in memory");
  }
}

CountGrid ReadCountGrid(const std::string& path_text, const MapFormat* other_format,
                        const BatchLimits& limits) {
  const std::string path = path_text.substr(0, kMaxToken);
  if (path.empty()) throw RunError(msg::kFileNotFound, "the grid file name is empty");
  CountGrid grid;
  try {
    std::exception_ptr text_error;
    {
      MapText text(path);
      try {
        grid.columns = text.Size();
        const uint64_t columns_line = text.TokenLine();
        grid.rows = text.Size();
        const uint64_t rows_line = text.TokenLine();
        text.SkipLine();
        if (grid.columns < 1 || grid.rows < 1) {
          const bool columns = grid.columns < 1;
          throw RunError(msg::kInvalidInput,
                         path + " line " + std::to_string(columns ? columns_line : rows_line) +
                             ": a grid cannot have " +
                             std::to_string(columns ? grid.columns : grid.rows) +
                             (columns ? " columns" : " rows"));
        }
        RequireCells(limits, path, "grid", grid.columns, grid.rows);
        const uint64_t cells =
            static_cast<uint64_t>(grid.columns) * static_cast<uint64_t>(grid.rows);
        RequireMemory(cells, sizeof(int32_t));
        grid.counts.assign(static_cast<size_t>(cells), 0);
        size_t i = 0;
        for (int32_t IY = 1; IY <= grid.rows && !text.AtEnd(); ++IY) {
          int32_t IX = 1;
          try {
            for (; IX <= grid.columns; ++IX) grid.counts[i++] = text.Count();
          } catch (RunError& e) {
            if (!text.read_failed()) {
              e.SetDescription(path + " line " + std::to_string(text.TokenLine()) + ", column " +
                               std::to_string(IX) + " of row " + std::to_string(IY) + ": " +
                               text.problem());
            }
            throw;
          }
          text.SkipLine();
        }
        return grid;
      } catch (const RunError&) {
        if (text.read_failed() || other_format == nullptr) throw;
        text_error = std::current_exception();
      }
    }
    // Not a grid in the map text's layout: another format may read it.
    if (!other_format->ReadCounts(path, grid, limits)) std::rethrow_exception(text_error);
    return grid;
  } catch (const std::bad_alloc&) {
    throw RunError(msg::kOutOfMemory, path + ": the grid does not fit in memory");
  }
}

}  // namespace marlune
