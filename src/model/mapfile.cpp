// Reading the habitat map file into the model's grids.

#include <cerrno>
#include <cstring>
#include <exception>
#include <memory>
#include <new>
#include <optional>
#include <string_view>

#include "fileio.hpp"
#include "model.hpp"
#include "numtext.hpp"
#include "platform.hpp"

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

}  // namespace

// The bytes of a map file, read a block at a time, so that reading a map takes no more memory
// than its grids. The data end at the end of the file or at the first Ctrl-Z. Every byte up to
// 32 is white space; a number is a run of at most 255 other bytes; at the end of the data a
// number reads as 0.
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

  // True when no byte of the data is left.
  bool AtEnd() { return pos_ == end_ && !Refill(); }

  // The next number's text, empty at the end of the data.
  std::string_view Token() {
    while (More() && IsBlank(*pos_)) ++pos_;
    token_.clear();
    while (token_.size() < kMaxToken && More() && !IsBlank(*pos_)) token_ += *pos_++;
    return token_;
  }

  // The next number by the given syntax (signed or unsigned); "Invalid input" when the text
  // breaks it.
  template <typename T>
  T Number(std::optional<T> (*parse)(std::string_view)) {
    const std::string_view token = Token();
    if (token.empty()) return 0;
    const std::optional<T> value = parse(token);
    if (!value) throw RunError(msg::kInvalidInput);
    return *value;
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
        if (value > 255) throw RunError(msg::kRangeCheck);
        pos_ = q;
        return static_cast<uint8_t>(value);
      }
    }
    pos_ = p;
    const uint32_t code = Number(ParseUnsigned);
    if (code > 255) throw RunError(msg::kRangeCheck);
    return static_cast<uint8_t>(code);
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

  // Reads the next bytes behind those not yet used; false when there are none.
  bool Refill() {
    if (finished_) return pos_ < end_;
    const size_t left = static_cast<size_t>(end_ - pos_);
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
};

void Model::READMAP(const std::string& name) {
  const std::string path = name.substr(0, kMaxToken);
  // An empty name has no file to open; there is no standard input to read in its place.
  if (path.empty()) throw RunError(msg::kFileNotFound);
  try {
    std::exception_ptr text_error;
    {
      MapText text(path);
      try {
        ReadTextMap(text);
        return;
      } catch (const RunError&) {
        if (text.read_failed() || other_map_format == nullptr) throw;
        text_error = std::current_exception();
      }
    }
    // Not a text map: another format may read it; if it does not, the text reader's message
    // stands, with the state it left.
    HabitatCodes codes;
    if (!other_map_format->Read(path, codes)) std::rethrow_exception(text_error);
    SetMap(codes);
  } catch (const std::bad_alloc&) {
    throw RunError(msg::kOutOfMemory);
  }
}

void Model::ResizeGrids(int32_t columns, int32_t rows) {
  const bool same = HABITATMAP.columns() == columns && HABITATMAP.rows() == rows &&
                    HABITATMAP.SameShape(MALESMAP) && HABITATMAP.SameShape(ABUNDANCEMAP);
  if (same) return;
  if (columns > 0 && rows > 0) {
    RequireMemory(static_cast<uint64_t>(columns) * static_cast<uint64_t>(rows),
                  sizeof(uint8_t) + sizeof(uint8_t) + sizeof(int32_t));
  }
  // The list of counted cells does not hold in the new shape.
  counted_ = 0;
  counted_overflow_ = false;
  try {
    HABITATMAP.Resize(columns, rows);
    MALESMAP.Resize(columns, rows);
    ABUNDANCEMAP.Resize(columns, rows);
  } catch (const std::bad_alloc&) {
    throw RunError(msg::kOutOfMemory);
  }
}

void Model::ReadTextMap(MapText& text) {
  MAPDIMX = text.Number(ParseSigned);
  MAPDIMY = text.Number(ParseSigned);
  text.SkipLine();
  ResizeGrids(AddChecked(MAPDIMX, 1), AddChecked(MAPDIMY, 1));
  // Without columns each row would only skip a line: nothing more is read.
  if (MAPDIMX <= 0) return;

  const bool was_clear = HABITATMAP.IsClear();
  uint8_t* const habitat = HABITATMAP.data();
  const auto stride = static_cast<size_t>(HABITATMAP.rows());
  for (int32_t IY = 1; IY <= MAPDIMY; ++IY) {
    if (text.AtEnd()) {
      // Every code left reads as 0, which a new grid holds already.
      if (was_clear) return;
      for (int32_t IX = 1; IX <= MAPDIMX; ++IX) {
        std::memset(habitat + static_cast<size_t>(IX) * stride + static_cast<size_t>(IY), 0,
                    static_cast<size_t>(MAPDIMY - IY + 1));
      }
      return;
    }
    uint8_t* cell = habitat + stride + static_cast<size_t>(IY);  // column 1
    for (int32_t IX = 1; IX <= MAPDIMX; ++IX, cell += stride) *cell = text.Code();
    text.SkipLine();
  }
}

void Model::SetMap(const HabitatCodes& map) {
  if (map.codes.size() != static_cast<size_t>(map.columns) * static_cast<size_t>(map.rows)) {
    throw RunError(msg::kRangeCheck);
  }
  MAPDIMX = map.columns;
  MAPDIMY = map.rows;
  ResizeGrids(AddChecked(MAPDIMX, 1), AddChecked(MAPDIMY, 1));
  uint8_t* const habitat = HABITATMAP.data();
  const auto stride = static_cast<size_t>(HABITATMAP.rows());
  size_t i = 0;
  for (int32_t IY = 1; IY <= MAPDIMY; ++IY) {
    uint8_t* cell = habitat + stride + static_cast<size_t>(IY);  // column 1
    for (int32_t IX = 1; IX <= MAPDIMX; ++IX, cell += stride) *cell = map.codes[i++];
  }
}

}  // namespace marlune
