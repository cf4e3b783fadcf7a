/*
 * Turns user text into message text and small numbers, and words the problems that go with them.
 * QuotedText keeps long input short, and ReadQuasi and SeedOfText use it when they report a bad
 * value. A refused text gives an empty result, except in SeedOfText, which throws, since its empty
 * result already means that no seed was given.
 */
#include "analysis/message_text.hpp"

#include <ostream>

#include "model/error.hpp"
#include "model/numtext.hpp"

namespace marlune {

std::string QuotedText(std::string_view text) {
  if (text.size() <= kQuotedBytes) return '"' + std::string(text) + '"';
  // The byte at the cut is the first one left out; it exists because the text is longer than the
  // limit. In UTF-8 a byte of the form 10xxxxxx continues a character.
  size_t cut = kQuotedBytes;
  // Back to the first byte of the character the cut would split.
  while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
  return '"' + std::string(text.substr(0, cut)) + "...\"";
}

std::optional<std::string> MapNameProblem(std::string_view name, const std::string& what) {
  if (name.size() <= kMaxMapName) return std::nullopt;
  return what + " is " + std::to_string(name.size()) + " characters long; a map name has at most " +
         std::to_string(kMaxMapName);
}

std::string FileSystemErrorText(const std::filesystem::filesystem_error& error) {
  const std::string path = error.path1().string();
  return (path.empty() ? std::string("the file system") : path) + ": " + error.code().message();
}

std::string SeedRule(uint64_t max) {
  return "the seed is a whole number from 0 to " + std::to_string(max);
}

std::optional<int32_t> ParseCount(std::string_view text) {
  // Checked before the conversion, which reads unsuitable text as 0 and would make it pass for a
  // real count of 0.
  if (!IsIntegerText(text)) return std::nullopt;
  const int32_t value = TextToInteger(text);
  if (value < 0) return std::nullopt;
  return value;
}

std::optional<int32_t> ReadQuasi(const std::string& text, const std::string& program,
                                 std::ostream& err) {
  const std::optional<int32_t> quasi = ParseCount(text);
  if (!quasi) {
    err << program << ": --quasi: " << QuotedText(text)
        << " is not a count (a whole number, 0 or more)\n";
  }
  return quasi;
}

std::vector<std::string_view> SplitText(std::string_view text, char separator) {
  std::vector<std::string_view> pieces;
  size_t start = 0;
  while (true) {
    const size_t end = text.find(separator, start);
    // The pieces are views into the caller's text, which must outlive them. Empty pieces are kept:
    // "a,,b" gives three, and an empty text gives one empty piece.
    pieces.push_back(text.substr(start, end == std::string_view::npos ? end : end - start));
    if (end == std::string_view::npos) return pieces;
    start = end + 1;
  }
}

std::optional<uint64_t> SeedOfText(const std::string& text, uint64_t max) {
  if (text.empty()) return std::nullopt;
  const std::optional<uint64_t> seed = ParseSeed(text, max);
  if (!seed) {
    throw RunError("seed: " + QuotedText(text) + " is not a whole number from 0 to " +
                   std::to_string(max));
  }
  return seed;
}

}  // namespace marlune
