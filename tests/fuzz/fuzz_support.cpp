/*
 * Hands fuzz inputs to code that reads from a path, through one temporary file overwritten for
 * each input, and works out a map's grid size from its header so that callers can skip large ones.
 * A finding prints its message and aborts.
 */
#include "fuzz_support.hpp"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "model/numtext.hpp"

namespace marlune::fuzz {

namespace {

// Removes the scratch file when the process ends normally.
class ScratchPath {
 public:
  ScratchPath() {
    std::string pattern = (std::filesystem::temp_directory_path() / "marlune-fuzz-XXXXXX").string();
    // Creates the file and fills in the X's in place; only the name is kept, since writers reopen
    // it.
    const int fd = mkstemp(pattern.data());
    if (fd < 0) Finding("cannot make a scratch file");
    close(fd);
    path_ = pattern;
  }
  ~ScratchPath() { std::remove(path_.c_str()); }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

}  // namespace

const std::string& ScratchFile() {
  static const ScratchPath scratch;
  return scratch.path();
}

void WriteScratch(const uint8_t* data, size_t size) {
  std::ofstream(ScratchFile(), std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
}

std::optional<uint64_t> MapHeaderCells(std::string_view text) {
  // The text ends at the first 0x1A byte, or runs to its end without one.
  text = text.substr(0, text.find('\x1a'));
  int64_t size[2] = {0, 0};
  size_t pos = 0;
  for (int64_t& value : size) {
    while (pos < text.size() && static_cast<unsigned char>(text[pos]) <= 32) ++pos;
    const size_t start = pos;
    while (pos < text.size() && static_cast<unsigned char>(text[pos]) > 32 && pos - start < 255) {
      ++pos;
    }
    if (pos == start) continue;  // no more data: the number reads as 0
    const std::optional<int32_t> number = ParseSigned(text.substr(start, pos - start));
    if (!number) return std::nullopt;
    value = *number;
  }
  // A header of 10 and 5 gives 11 * 6 = 66 cells, and -1 gives 0. The 64-bit type keeps 2147483647
  // + 1 from overflowing.
  if (size[0] + 1 <= 0 || size[1] + 1 <= 0) return 0;
  return static_cast<uint64_t>(size[0] + 1) * static_cast<uint64_t>(size[1] + 1);
}

void Finding(const std::string& message) {
  std::fprintf(stderr, "finding: %s\n", message.c_str());
  std::abort();
}

}  // namespace marlune::fuzz
