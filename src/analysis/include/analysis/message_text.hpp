#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace marlune {

// Pieces of the messages the front ends print about what they were given: a text echoed in
// quotes, and the checks on seeds, counts and map names that every command makes the same way.

// The text in double quotes, cut after kQuotedBytes bytes (never inside a UTF-8 character)
// and then marked by "..." after the cut, so that a huge cell or option does not flood the
// terminal.
inline constexpr size_t kQuotedBytes = 60;
std::string QuotedText(std::string_view text);

// The pieces of a text between the separators, empty ones included ("a,,b" has three).
std::vector<std::string_view> SplitText(std::string_view text, char separator);

// The model cuts a map name after this many characters, and would then read another file.
inline constexpr size_t kMaxMapName = 255;

// "WHAT is N characters long; a map name has at most 255" for a name the model would cut;
// empty for a name it reads in full.
std::optional<std::string> MapNameProblem(std::string_view name, const std::string& what);

// "PATH: REASON" for a failed query or change of the file system, in place of the library's
// wording ("filesystem error: ... [PATH]").
std::string FileSystemErrorText(const std::filesystem::filesystem_error& error);

// "the seed is a whole number from 0 to MAX".
std::string SeedRule(uint64_t max);

// The seed given to a package as a text: empty for "" (no seed), else the seed; throws RunError
// "seed: "TEXT" is not a whole number from 0 to MAX" for a text that is not one.
std::optional<uint64_t> SeedOfText(const std::string& text, uint64_t max);

// A count as an option takes it (the threshold of --quasi, the years of --every): a whole
// number, 0 or more, in the integer syntax of the parameters. Empty otherwise.
std::optional<int32_t> ParseCount(std::string_view text);

// The quasi-extinction threshold of a --quasi option, read by ParseCount. Empty, with the
// message "PROGRAM: --quasi: "TEXT" is not a count (a whole number, 0 or more)" on `err`, when
// the text is not one.
std::optional<int32_t> ReadQuasi(const std::string& text, const std::string& program,
                                 std::ostream& err);

}  // namespace marlune
