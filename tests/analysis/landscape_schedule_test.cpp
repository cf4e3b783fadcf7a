/*
 * Writes small CSV schedules and map files, has ReadLandscapeSchedule read them, and checks either
 * the maps it returns or the exact error text. A good file comes first, then faults of the
 * schedule's own text, then files that cannot be read and maps that fail. A TempDir opens each
 * test before any file is written, because the relative paths used after it lie in that folder.
 */
#include "analysis/landscape_schedule.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "common/expect_error.hpp"
#include "common/temp_dir.hpp"

namespace marlune {
namespace {

// The first line gives columns and rows, the next the codes, so this is a map of 2 columns and 1
// row with codes 1 and 2.
const std::string kMapA = "2 1\n1 2\n";
const std::string kMapB = "2 1\n0 3\n";

// Any text other than kMapA gets kMapB's codes; a third map needs a branch of its own here.
std::vector<uint8_t> Codes(const std::string& text) {
  return text == kMapA ? std::vector<uint8_t>{1, 2} : std::vector<uint8_t>{0, 3};
}

// Columns in either order, padded names, a byte order mark, CRLF, a quoted map name, blank
// lines at the end; relative names from the schedule's folder, absolute ones as they are; a map
// named twice read the same.
TEST(LandscapeSchedule, ReadsTheChangesInOrder) {
  const TempDir dir;
  std::filesystem::create_directory("s");
  WriteFile("s/a.txt", kMapA);
  WriteFile("b map.txt", kMapB);
  const std::string absolute = (dir.path() / "b map.txt").string();
  // The spaces around both header names are dropped. The year 007 reads as 7, and the empty line
  // and the line of two spaces at the end add no change.
  WriteFile("s/sched.csv", "\xEF\xBB\xBF map , year\r\na.txt,5\r\n\"" + absolute +
                               "\",007\r\na.txt,10000\r\n\r\n  \r\n");
  const std::vector<ScheduledMap> schedule = ReadLandscapeSchedule("s/sched.csv", nullptr);
  ASSERT_EQ(schedule.size(), 3u);
  // The name kept is the joined path, not the cell's text: a.txt in s/sched.csv becomes s/a.txt.
  const std::vector<std::pair<int32_t, std::string>> expected = {
      {5, "s/a.txt"}, {7, absolute}, {10000, "s/a.txt"}};
  for (size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(schedule[i].year, expected[i].first);
    EXPECT_EQ(schedule[i].name, expected[i].second);
    EXPECT_EQ(schedule[i].codes.columns, 2);
    EXPECT_EQ(schedule[i].codes.rows, 1);
    // Only the middle change names map B; a.txt must give the same codes both times.
    EXPECT_EQ(schedule[i].codes.codes, Codes(i == 1 ? kMapB : kMapA)) << i;
  }
}

// Every fault of the file itself is found before any map is read: the maps named here do not
// exist.
TEST(LandscapeSchedule, RefusesFaultsOfTheFileWithTheirPlace) {
  const TempDir dir;
  const std::string no_map = "year,map\n10,missing.txt\n";
  // Blank lines count by their place: at the end they are ignored, as the first line they are an
  // empty header, and between rows they are a row of 1 cell. Header names are trimmed but year
  // cells are not, so " year" is a known column while " 10" is no year. A year cell split over two
  // lines is reported at the line where it starts. Equal years are refused like falling ones, as
  // 40 after 40 shows.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"", "sched.csv: the schedule is empty"},
      {"\xEF\xBB\xBF", "sched.csv: the schedule is empty"},
      {"year,map\n", "sched.csv: the schedule has no changes"},
      {"year,map\n\n \n", "sched.csv: the schedule has no changes"},
      {"\nyear,map\n", "sched.csv line 1: the header is empty"},
      {"year,,map\n", "sched.csv line 1, column 2: the column name is empty"},
      {"year,map,note\n",
       "sched.csv line 1, column 3: unknown column \"note\" (a schedule has the columns year and "
       "map)"},
      {"Year,map\n",
       "sched.csv line 1, column 1: unknown column \"Year\" (a schedule has the columns year and "
       "map)"},
      {"year,map, year\n", "sched.csv line 1, column 3: column \"year\" is already column 1"},
      {"map\nx.txt\n", "sched.csv line 1: the header has no column \"year\""},
      {"year\n10\n", "sched.csv line 1: the header has no column \"map\""},
      {"year,map\n10\n", "sched.csv line 2: the row has 1 cell where the header has 2"},
      {"year,map\n10,a.txt\n\n20,b.txt\n",
       "sched.csv line 3: the row has 1 cell where the header has 2"},
      {"year,map\n10,a.txt,c\n", "sched.csv line 2: the row has 3 cells where the header has 2"},
      {"year,map\n10,\"a.txt\n", "sched.csv line 2, column 2 (map): the quoted cell is not closed"},
      {"year,map\n10,\"a\"b\n", "sched.csv line 2, column 2 (map): text after the closing quote"},
      {"year,map\n1\"0,a.txt\n",
       "sched.csv line 2, column 1 (year): a quote inside an unquoted cell"},
      {std::string("year,map\n10,a\0.txt\n", 20),
       "sched.csv line 2, column 2 (map): the cell \"a\\x00.txt\" holds a NUL byte"},
      {"year,map\n10,\xE9t\xE9.txt\n",
       "sched.csv line 2, column 2 (map): the cell is not UTF-8 text"},
      {"year,map\n10,\n", "sched.csv line 2, column 2 (map): the file name is empty"},
      {"map,year\na.txt,0\n",
       "sched.csv line 2, column 2 (year): \"0\" is not a year (a whole number from 1 to 10000)"},
      {"year,map\n10001,a.txt\n",
       "sched.csv line 2, column 1 (year): \"10001\" is not a year (a whole number from 1 to "
       "10000)"},
      {"year,map\n 10,a.txt\n",
       "sched.csv line 2, column 1 (year): \" 10\" is not a year (a whole number from 1 to 10000)"},
      {"year,map\n+10,a.txt\n",
       "sched.csv line 2, column 1 (year): \"+10\" is not a year (a whole number from 1 to 10000)"},
      {"year,map\n1e3,a.txt\n",
       "sched.csv line 2, column 1 (year): \"1e3\" is not a year (a whole number from 1 to 10000)"},
      {"year,map\n99999999999,a.txt\n",
       "sched.csv line 2, column 1 (year): \"99999999999\" is not a year (a whole number from 1 "
       "to 10000)"},
      {"year,map\n40,a.txt\n30,b.txt\n",
       "sched.csv line 3, column 1 (year): \"30\" comes after year 40; the years must rise"},
      {"year,map\n40,a.txt\n\"4\n0\",b.txt\n",
       "sched.csv line 3, column 1 (year): \"4\n0\" is not a year (a whole number from 1 to "
       "10000)"},
      {"year,map\n40,a.txt\n40,b.txt\n",
       "sched.csv line 3, column 1 (year): \"40\" comes after year 40; the years must rise"},
  };
  for (const auto& [text, message] : cases) {
    SCOPED_TRACE(text);
    // Each case overwrites the same file, since the expected messages all begin with sched.csv.
    WriteFile("sched.csv", text);
    EXPECT_RUN_ERROR(ReadLandscapeSchedule("sched.csv", nullptr), message);
  }
  // The folder counts towards the length of the path the model reads.
  std::filesystem::create_directory("f");
  // The name alone has 254 characters and would pass; with f/ in front it has 256, one over the
  // limit.
  WriteFile("f/sched.csv", "year,map\n1," + std::string(254, 'm') + "\n");
  EXPECT_RUN_ERROR(ReadLandscapeSchedule("f/sched.csv", nullptr),
                   "f/sched.csv line 2, column 2 (map): the map's path is 256 characters long; a "
                   "map name has at most 255");
}

TEST(LandscapeSchedule, MapErrorsNameTheScheduleCell) {
  const TempDir dir;
  EXPECT_RUN_ERROR(ReadLandscapeSchedule("none.csv", nullptr),
                   "cannot read none.csv: No such file or directory");
  // On Linux a directory opens for reading and only the read fails, so a reader that checked the
  // open alone would miss this.
  std::filesystem::create_directory("folder.csv");
  EXPECT_RUN_ERROR(ReadLandscapeSchedule("folder.csv", nullptr),
                   "cannot read folder.csv: Is a directory");
  WriteFile("sched.csv", "year,map\n10,a.txt\n20,missing.txt\n");
  WriteFile("a.txt", kMapA);
  // The map's own error comes after the schedule's line and cell that named the map.
  EXPECT_RUN_ERROR_DESCRIBED(ReadLandscapeSchedule("sched.csv", nullptr),
                             "sched.csv line 3, column 2 (map): missing.txt: File not found");
  WriteFile("a.txt", "2 1\n1 x\n");
  EXPECT_RUN_ERROR_DESCRIBED(
      ReadLandscapeSchedule("sched.csv", nullptr),
      "sched.csv line 2, column 2 (map): a.txt line 2, column 2 of row 1: \"x\" is not a number "
      "(Invalid input)");
}

}  // namespace
}  // namespace marlune
