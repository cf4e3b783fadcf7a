// The map reader against a plain reading of the map text: any input, read by the model from a
// file, gives the same size, codes, grids and message as a token-by-token reading of the same
// bytes held in memory. Inputs whose first byte is odd are read over an earlier map, so that
// the cells an input does not write show whether the reader cleared them.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/world.hpp"
#include "fuzz_support.hpp"
#include "model/numtext.hpp"

namespace marlune::fuzz {
namespace {

// Larger grids are left alone: they would only measure the harness's memory.
constexpr uint64_t kMaxCells = uint64_t{1} << 22;

// The map text as defined: white space is every byte up to 32, a number at most 255 other
// bytes, and the data end at the first Ctrl-Z.
class PlainText {
 public:
  explicit PlainText(std::string_view data) : data_(data.substr(0, data.find('\x1a'))) {}

  std::string_view Token() {
    while (pos_ < data_.size() && static_cast<unsigned char>(data_[pos_]) <= 32) ++pos_;
    const size_t start = pos_;
    while (pos_ < data_.size() && static_cast<unsigned char>(data_[pos_]) > 32 &&
           pos_ - start < 255) {
      ++pos_;
    }
    return data_.substr(start, pos_ - start);
  }

  template <typename T>
  T Number(std::optional<T> (*parse)(std::string_view)) {
    const std::string_view token = Token();
    if (token.empty()) return 0;
    const std::optional<T> value = parse(token);
    if (!value) throw RunError(msg::kInvalidInput);
    return *value;
  }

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

// A grid of codes as plain as it gets: column after column, every cell.
struct Codes {
  int32_t columns = 0;
  int32_t rows = 0;
  std::vector<uint8_t> cells;
  uint8_t& at(int32_t x, int32_t y) { return cells[static_cast<size_t>(x) * rows + y]; }
};

struct Outcome {
  int32_t MAPDIMX = 0;
  int32_t MAPDIMY = 0;
  Codes habitat;
  std::string error;
};

// Reads the data over the grid `before` as the model is defined to.
Outcome ReadPlain(std::string_view data, const Outcome& before) {
  Outcome out = before;
  PlainText text(data);
  try {
    out.MAPDIMX = text.Number(ParseSigned);
    out.MAPDIMY = text.Number(ParseSigned);
    text.SkipLine();
    int32_t columns = AddChecked(out.MAPDIMX, 1);
    int32_t rows = AddChecked(out.MAPDIMY, 1);
    if (columns < 0 || (columns > 0 && rows < 0)) throw RunError(msg::kRangeCheck);
    if (columns == 0 && rows < 0) rows = 0;
    // A new shape keeps the cells inside both shapes.
    Codes grid{columns, rows, std::vector<uint8_t>(static_cast<size_t>(columns) * rows, 0)};
    for (int32_t x = 0; x < columns && x < before.habitat.columns; ++x) {
      for (int32_t y = 0; y < rows && y < before.habitat.rows; ++y) {
        grid.at(x, y) = before.habitat.cells[static_cast<size_t>(x) * before.habitat.rows + y];
      }
    }
    out.habitat = grid;
    for (int32_t IY = 1; IY <= out.MAPDIMY; ++IY) {
      for (int32_t IX = 1; IX <= out.MAPDIMX; ++IX) {
        const uint32_t code = text.Number(ParseUnsigned);
        if (code > 255) throw RunError(msg::kRangeCheck);
        out.habitat.at(IX, IY) = static_cast<uint8_t>(code);
      }
      text.SkipLine();
    }
  } catch (const RunError& error) {
    out.error = error.what();
  }
  return out;
}

Outcome ReadByModel(World& model) {
  Outcome out;
  try {
    model.READMAP(ScratchFile());
  } catch (const RunError& error) {
    out.error = error.what();
  }
  out.MAPDIMX = model.MAPDIMX();
  out.MAPDIMY = model.MAPDIMY();
  const Grid<uint8_t>& grid = model.HABITATMAP();
  out.habitat.columns = grid.columns();
  out.habitat.rows = grid.rows();
  for (int32_t x = 0; x < grid.columns(); ++x) {
    for (int32_t y = 0; y < grid.rows(); ++y) out.habitat.cells.push_back(grid.at(x, y));
  }
  if (!grid.SameShape(model.MALESMAP()) || !grid.SameShape(model.ABUNDANCEMAP())) {
    Finding("the grids' shapes differ after a read");
  }
  return out;
}

const std::string kEarlierMap =
    "12 15\n"
    "3 3 3 3 3 3 3 3 3 3 3 3\n3 3 3 3 3 3 3 3 3 3 3 3\n3 3 3 3 3 3 3 3 3 3 3 3\n"
    "3 3 3 3 3 3 3 3 3 3 3 3\n3 3 3 3 3 3 3 3 3 3 3 3\n3 3 3 3 3 3 3 3 3 3 3 3\n"
    "3 3 3 3 3 3 3 3 3 3 3 3\n3 3 3 3 3 3 3 3 3 3 3 3\n3 3 3 3 3 3 3 3 3 3 3 3\n"
    "3 3 3 3 3 3 3 3 3 3 3 3\n3 3 3 3 3 3 3 3 3 3 3 3\n3 3 3 3 3 3 3 3 3 3 3 3\n"
    "3 3 3 3 3 3 3 3 3 3 3 3\n3 3 3 3 3 3 3 3 3 3 3 3\n3 3 3 3 3 3 3 3 3 3 3 3\n";

}  // namespace
}  // namespace marlune::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace marlune;
  using namespace marlune::fuzz;
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  if (const auto cells = MapHeaderCells(bytes); cells && *cells > kMaxCells) return 0;

  World model;
  Outcome before;
  if (size > 0 && (data[0] & 1) != 0) {
    WriteScratch(reinterpret_cast<const uint8_t*>(kEarlierMap.data()), kEarlierMap.size());
    before = ReadByModel(model);
    if (!before.error.empty()) Finding("the earlier map did not read: " + before.error);
  }
  const Outcome expected = ReadPlain(bytes, before);
  WriteScratch(data, size);
  const Outcome got = ReadByModel(model);

  if (got.error != expected.error) {
    Finding("message \"" + got.error + "\", expected \"" + expected.error + "\"");
  }
  if (got.MAPDIMX != expected.MAPDIMX || got.MAPDIMY != expected.MAPDIMY) {
    Finding("map size " + std::to_string(got.MAPDIMX) + " x " + std::to_string(got.MAPDIMY) +
            ", expected " + std::to_string(expected.MAPDIMX) + " x " +
            std::to_string(expected.MAPDIMY));
  }
  if (got.habitat.columns != expected.habitat.columns ||
      got.habitat.rows != expected.habitat.rows) {
    Finding("grid shape differs");
  }
  for (size_t i = 0; i < got.habitat.cells.size(); ++i) {
    if (got.habitat.cells[i] != expected.habitat.cells[i]) {
      Finding("code at storage position " + std::to_string(i) + " is " +
              std::to_string(got.habitat.cells[i]) + ", expected " +
              std::to_string(expected.habitat.cells[i]));
    }
  }
  return 0;
}
