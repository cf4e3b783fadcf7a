#include "analysis/message_text.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <system_error>

#include "analysis/report.hpp"
#include "common/temp_dir.hpp"
#include "model/batch.hpp"
#include "model/numtext.hpp"

namespace marlune {
namespace {

TEST(QuotedText, CutsLongTextsBetweenCharacters) {
  const std::string e_acute = "\xc3\xa9";
  const std::pair<std::string, std::string> cases[] = {
      {"", "\"\""},
      {std::string(60, 'a'), "\"" + std::string(60, 'a') + "\""},
      {std::string(61, 'a'), "\"" + std::string(60, 'a') + "...\""},
      // The cut would fall inside the two bytes of a character: it goes before it.
      {std::string(59, 'a') + e_acute + "b", "\"" + std::string(59, 'a') + "...\""},
      {std::string(58, 'a') + e_acute + "bc", "\"" + std::string(58, 'a') + e_acute + "...\""},
      {std::string(50 << 20, 'x'), "\"" + std::string(60, 'x') + "...\""},
  };
  for (const auto& [text, quoted] : cases) EXPECT_EQ(QuotedText(text), quoted);
}

TEST(MapNameProblem, NamesTheLengthBeyondWhatTheModelReads) {
  EXPECT_EQ(MapNameProblem(std::string(255, 'm'), "the name"), std::nullopt);
  EXPECT_EQ(MapNameProblem(std::string(256, 'm'), "the name"),
            "the name is 256 characters long; a map name has at most 255");
}

TEST(FileSystemErrorText, IsThePathAndTheReason) {
  const std::error_code loop(ELOOP, std::generic_category());
  EXPECT_EQ(FileSystemErrorText(
                std::filesystem::filesystem_error("directory iterator cannot open", "out/a", loop)),
            "out/a: Too many levels of symbolic links");
  EXPECT_EQ(FileSystemErrorText(std::filesystem::filesystem_error("status", loop)),
            "the file system: Too many levels of symbolic links");
}

TEST(ParseSeed, DecimalDigitsUpToTheLargestSeed) {
  struct Case {
    const char* text;
    uint64_t max;
    std::optional<uint64_t> seed;
  };
  const Case cases[] = {
      {"0", kMaxBatchSeed, 0},
      {"010", kMaxBatchSeed, 10},
      {"4294967295", kMaxBatchSeed, 4294967295u},
      {"00000000000000000000004294967295", kMaxBatchSeed, 4294967295u},
      {"4294967296", kMaxBatchSeed, std::nullopt},
      {"18446744073709551615", kMaxSweepSeed, kMaxSweepSeed},
      {"18446744073709551616", kMaxSweepSeed, std::nullopt},
      {"99999999999999999999", kMaxSweepSeed, std::nullopt},
      {"-1", kMaxSweepSeed, std::nullopt},
      {"+1", kMaxSweepSeed, std::nullopt},
      {" 1", kMaxSweepSeed, std::nullopt},
      {"1 ", kMaxSweepSeed, std::nullopt},
      {"0x10", kMaxSweepSeed, std::nullopt},
      {"$10", kMaxSweepSeed, std::nullopt},
      {"", kMaxSweepSeed, std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(ParseSeed(c.text, c.max), c.seed) << c.text;
}

TEST(CsvCell, QuotesOnlyWhatAReaderWouldSplitOrTrim) {
  struct Case {
    const char* text;
    const char* cell;
  };
  const Case cases[] = {
      {"", ""},
      {"map.txt", "map.txt"},
      {"b c", "b c"},      // a space inside stays bare
      {"\tx", "\tx"},      // a tab is not trimmed
      {"a,b", "\"a,b\""},  // a comma, a quote, a line end: quoted
      {"say \"hi\"", "\"say \"\"hi\"\"\""},
      {"a\nb", "\"a\nb\""},
      {"a\rb", "\"a\rb\""},
      {" 3", "\" 3\""},  // a space at either end: quoted, so that it is kept
      {"3 ", "\"3 \""},
      {" ", "\" \""},
  };
  for (const Case& c : cases) EXPECT_EQ(CsvCell(c.text), c.cell) << c.text;
}

// The window lets the model cut a long map name; the report then tells the file that was
// read, never the size or checksum of the file the whole name would have named.
TEST(ReportOrigin, TellsTheFileTheModelRead) {
  TempDir dir;
  const std::string folder(250, 'f');
  std::filesystem::create_directory(folder);
  const std::string read = folder + "/abcd";  // 255 characters
  const std::string named = read + "ef.txt";
  WriteFile(read, "3 2\n1 1 1\n1 1 1\n");
  WriteFile(named, "2 2\n2 2\n2 2\n");
  Batch model;
  model.landscape().READMAP(named);
  ParameterTexts texts;
  texts.MAPNAME = named;
  const BatchOrigin origin = OriginOf(model, texts, 1);
  EXPECT_EQ(origin.map.file, read);
  EXPECT_EQ(origin.map.bytes, 16u);
  EXPECT_EQ(origin.map.columns, 3);
}

}  // namespace
}  // namespace marlune
