// Reading the habitat map file into the model's grids.

#include <new>
#include <optional>
#include <string_view>

#include "fileio.hpp"
#include "model.hpp"
#include "numtext.hpp"

namespace marlune {

namespace {

constexpr size_t kMaxToken = 255;
constexpr char kEndOfData = 26;  // Ctrl-Z

// Reads white-space separated numbers from the bytes of a map file. Every byte up to 32 is
// white space; a number is a run of at most 255 other bytes; at the end of the data a number
// reads as 0.
class MapReader {
 public:
  explicit MapReader(std::string_view data) : data_(data) {}

  // The next number's text, empty at the end of the data.
  std::string_view Token() {
    while (pos_ < data_.size() && static_cast<unsigned char>(data_[pos_]) <= 32) ++pos_;
    const size_t start = pos_;
    while (pos_ < data_.size() && static_cast<unsigned char>(data_[pos_]) > 32 &&
           pos_ - start < kMaxToken) {
      ++pos_;
    }
    return data_.substr(start, pos_ - start);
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

  // Consumes the rest of the line: up to and including LF, or CR with an LF right after it.
  void SkipLine() {
    while (pos_ < data_.size()) {
      const char c = data_[pos_++];
      if (c == '\n') return;
      if (c == '\r') {
        if (pos_ < data_.size() && data_[pos_] == '\n') ++pos_;
        return;
      }
    }
  }

 private:
  std::string_view data_;
  size_t pos_ = 0;
};

}  // namespace

void Model::READMAP(const std::string& name) {
  const std::string path = name.substr(0, kMaxToken);
  // An empty name has no file to open; there is no standard input to read in its place.
  if (path.empty()) throw RunError(msg::kFileNotFound);
  std::string data = ReadWholeFile(path);
  try {
    ReadTextMap(std::move(data));
  } catch (const RunError&) {
    // Not a text map: another format may read it; if none does, the text reader's message
    // stands, with the state it left.
    HabitatCodes codes;
    if (other_map_format == nullptr || !other_map_format->Read(path, codes)) throw;
    SetMap(codes);
  }
}

void Model::ResizeGrids(int32_t columns, int32_t rows) {
  if (columns > 0 && rows > 0) {
    RequireMemory(static_cast<uint64_t>(columns) * static_cast<uint64_t>(rows),
                  sizeof(uint8_t) + sizeof(uint8_t) + sizeof(int32_t));
  }
  try {
    HABITATMAP.Resize(columns, rows);
    MALESMAP.Resize(columns, rows);
    ABUNDANCEMAP.Resize(columns, rows);
  } catch (const std::bad_alloc&) {
    throw RunError(msg::kOutOfMemory);
  }
}

void Model::ReadTextMap(std::string data) {
  if (const auto end = data.find(kEndOfData); end != std::string::npos) data.resize(end);

  MapReader reader(data);
  MAPDIMX = reader.Number(ParseSigned);
  MAPDIMY = reader.Number(ParseSigned);
  reader.SkipLine();
  ResizeGrids(AddChecked(MAPDIMX, 1), AddChecked(MAPDIMY, 1));

  for (int32_t IY = 1; IY <= MAPDIMY; ++IY) {
    for (int32_t IX = 1; IX <= MAPDIMX; ++IX) {
      const uint32_t code = reader.Number(ParseUnsigned);
      if (code > 255) throw RunError(msg::kRangeCheck);
      HABITATMAP.at(IX, IY) = static_cast<uint8_t>(code);
    }
    reader.SkipLine();
  }
}

void Model::SetMap(const HabitatCodes& map) {
  if (map.codes.size() != static_cast<size_t>(map.columns) * static_cast<size_t>(map.rows)) {
    throw RunError(msg::kRangeCheck);
  }
  MAPDIMX = map.columns;
  MAPDIMY = map.rows;
  ResizeGrids(AddChecked(MAPDIMX, 1), AddChecked(MAPDIMY, 1));
  size_t i = 0;
  for (int32_t IY = 1; IY <= MAPDIMY; ++IY) {
    for (int32_t IX = 1; IX <= MAPDIMX; ++IX) HABITATMAP.at(IX, IY) = map.codes[i++];
  }
}

}  // namespace marlune
