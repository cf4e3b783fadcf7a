/*
 * Checks how the bytes of a map text become the grids of a World, and which error, with which
 * words, a text or file name that cannot be read ends in. Each test makes a TempDir before it
 * writes files under relative names. The usual path runs from a text through Read and READMAP to
 * Codes, which copies the cells out for comparison with nested vectors. LargeMap generates one big
 * text together with its expected codes, for the cases where the reader has to refill its block of
 * bytes. The last tests cover the stand-alone readers of codes and counts, and the clamping of
 * coordinates onto the map.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <tuple>
#include <vector>

#include "common/expect_error.hpp"
#include "common/temp_dir.hpp"
#include "common/world.hpp"

namespace marlune {
namespace {

// The words behind the two sizes belong to the test: the rest of the header line has to be
// skipped, or "five" would be taken for the first code and refused.
const std::string kExample =
    "5 3 five columns, three rows\n"
    "0 1 1 2 2\n"
    "0 1 2 2 2\n"
    "0 0 2 2 1\n";

// The codes of the map cells, row by row.
std::vector<std::vector<int>> Codes(const World& model) {
  // Index 0 is the border column or row of the grid, so both loops start at 1 and the border is
  // left out. A map with rows but no columns gives that many empty vectors, and one without rows
  // gives none.
  std::vector<std::vector<int>> rows;
  for (int y = 1; y <= model.MAPDIMY(); ++y) {
    rows.emplace_back();
    for (int x = 1; x <= model.MAPDIMX(); ++x) rows.back().push_back(model.HABITATMAP().at(x, y));
  }
  return rows;
}

// The outer index is the row, while at() takes the column first: kExampleCodes[2][4] is the cell
// at(5, 3), which holds 1.
const std::vector<std::vector<int>> kExampleCodes = {
    {0, 1, 1, 2, 2}, {0, 1, 2, 2, 2}, {0, 0, 2, 2, 1}};

// Each call overwrites map.txt and reads it into a new World, so nothing carries over from an
// earlier map. An error of READMAP leaves through here, which is why the tests of faulty texts,
// and those that read twice into one model, call READMAP themselves.
World Read(const std::string& bytes) {
  WriteFile("map.txt", bytes);
  World model;
  model.READMAP("map.txt");
  return model;
}

TEST(ReadMap, ExampleMapAndItsGrids) {
  TempDir dir;
  const World model = Read(kExample);
  EXPECT_EQ(model.MAPDIMX(), 5);
  EXPECT_EQ(model.MAPDIMY(), 3);
  EXPECT_EQ(Codes(model), kExampleCodes);
  // These cells tell columns from rows: with x and y exchanged, (1, 3) would give the 1 that
  // stands in row 1, column 3, instead of 0.
  EXPECT_EQ(model.HABITATMAP().at(2, 1), 1);
  EXPECT_EQ(model.HABITATMAP().at(5, 3), 1);
  EXPECT_EQ(model.HABITATMAP().at(1, 3), 0);
  // A map of 5 by 3 gives grids of 6 by 4, since indices run from 0 to the map's size and the
  // border at 0 is stored too.
  for (const auto* grid : {&model.HABITATMAP(), &model.MALESMAP()}) {
    EXPECT_EQ(grid->columns(), 6);
    EXPECT_EQ(grid->rows(), 4);
  }
  EXPECT_EQ(model.ABUNDANCEMAP().columns(), 6);
  EXPECT_EQ(model.ABUNDANCEMAP().rows(), 4);
  // The border is part of the grid and may be read; it holds 0 after a read, whatever codes lie
  // beside it.
  for (int x = 0; x <= 5; ++x) EXPECT_EQ(model.HABITATMAP().at(x, 0), 0);
  for (int y = 0; y <= 3; ++y) EXPECT_EQ(model.HABITATMAP().at(0, y), 0);
  // One step past the last column, one past the last row and one below the border are each
  // refused, so a wrong index cannot quietly land in a neighbouring row.
  EXPECT_RUN_ERROR(model.HABITATMAP().at(6, 1), "Range check error");
  EXPECT_RUN_ERROR(model.HABITATMAP().at(1, 4), "Range check error");
  EXPECT_RUN_ERROR(model.ABUNDANCEMAP().at(-1, 1), "Range check error");
}

TEST(ReadMap, LayoutVariantsReadTheSameMap) {
  // A row takes as many numbers as there are columns, running over line ends if it must, and then
  // drops the rest of the line it stopped on. In "0 1\n1 2 2 8 8" the row 0 1 1 2 2 is complete
  // after the second line's third number, so 8 8 is dropped. Behind the Ctrl-Z stand a word and a
  // -1 that would both be errors if they were read.
  const std::pair<const char*, std::string> variants[] = {
      {"CR LF line ends", "5 3\r\n0 1 1 2 2\r\n0 1 2 2 2\r\n0 0 2 2 1\r\n"},
      {"CR line ends", "5 3\r0 1 1 2 2\r0 1 2 2 2\r0 0 2 2 1\r"},
      {"no final line end", "5 3\n0 1 1 2 2\n0 1 2 2 2\n0 0 2 2 1"},
      {"trailing blanks, tabs and surplus values",
       "5 3 extra words\n0 1 1 2 2 \t\n0\t1 2 2 2 9 9 9\n0 0 2 2 1 7\n"},
      {"blank lines before rows", "5 3\n\n\n0 1 1 2 2\n\n0 1 2 2 2\n0 0 2 2 1\n"},
      {"a row over two lines", "5 3\n0 1\n1 2 2 8 8\n0 1 2 2 2\n0 0 2 2 1\n"},
      {"Ctrl-Z ends the data",
       "5 3\n0 1 1 2 2\n0 1 2 2 2\n0 0 2 2 1\n\x1a"
       "garbage -1 x"},
      {"number syntax", "+5 $3\n0 +1 &1 0x2 %10\n000 1 X2 $02 2\n+0 0 2 2 1\n"},
  };
  TempDir dir;
  for (const auto& [name, bytes] : variants) {
    const World model = Read(bytes);
    EXPECT_EQ(model.MAPDIMX(), 5) << name;
    EXPECT_EQ(model.MAPDIMY(), 3) << name;
    EXPECT_EQ(Codes(model), kExampleCodes) << name;
  }
}

TEST(ReadMap, CodeSyntax) {
  TempDir dir;
  // In order: a plus sign, leading zeros that do not mean octal, two ways to write hexadecimal,
  // binary and octal. %101 is 4 + 1 = 5 and &17 is 8 + 7 = 15.
  const World model = Read("6 1\n+7 007 $FF 0x1F %101 &17\n");
  EXPECT_EQ(Codes(model), (std::vector<std::vector<int>>{{7, 7, 255, 31, 5, 15}}));
}

TEST(ReadMap, MissingDataReadsAsZero) {
  TempDir dir;
  // The data end after two of the six codes. The third cell of row 1 and the whole of row 2 read
  // as 0, without an error.
  World model = Read("3 2\n1 2\n");
  EXPECT_EQ(Codes(model), (std::vector<std::vector<int>>{{1, 2, 0}, {0, 0, 0}}));
  // An empty file gives 0 for both sizes, and the grids shrink to the single border cell: 0 + 1
  // columns and 0 + 1 rows.
  model = Read("");
  EXPECT_EQ(model.MAPDIMX(), 0);
  EXPECT_EQ(model.MAPDIMY(), 0);
  EXPECT_EQ(model.HABITATMAP().columns(), 1);
  EXPECT_EQ(model.HABITATMAP().rows(), 1);
  // The Ctrl-Z ends the number before it as well as the data: 4 is read as the columns, and the
  // rows come out as 0 although another 4 follows.
  model = Read("4\x1a 4\n");
  EXPECT_EQ(model.MAPDIMX(), 4);
  EXPECT_EQ(model.MAPDIMY(), 0);
}

TEST(ReadMap, RowLoopSkipsALineEvenWithoutColumns) {
  TempDir dir;
  // With no columns each row still consumes one line.
  const World model = Read("0 2\n1 2 3\n4 5 6\n");
  EXPECT_EQ(model.MAPDIMX(), 0);
  EXPECT_EQ(model.HABITATMAP().columns(), 1);
  // Two rows and the border row; the sizes from the header hold even though no code is stored.
  EXPECT_EQ(model.HABITATMAP().rows(), 3);
}

TEST(ReadMap, LongNumbersAreCutAt255Characters) {
  TempDir dir;
  // 255 zeros make the first code; the 256th character starts the second.
  const World model = Read("2 1\n" + std::string(255, '0') + "7\n");
  // If the number were not cut, the 256 characters would be one code of value 7 and the second
  // cell would be missing, giving 7, 0 instead of 0, 7.
  EXPECT_EQ(Codes(model), (std::vector<std::vector<int>>{{0, 7}}));
}

TEST(ReadMap, FormatErrors) {
  // The message shows which step refuses the number. 256 is a valid 32-bit number that fails the
  // check for 0 to 255, while 4294967296 is 2 to the 32nd and already fails as a number. Codes
  // take no minus sign, not even in -0, but sizes do, so -2 is read and fails later. 2147483647
  // overflows when the border is added. The byte order mark is a literal of its own because a 1
  // right behind \xBF would be read as part of the escape.
  const std::pair<std::string, const char*> cases[] = {
      {"2 1\n1 256\n", "Range check error"},
      {"1 1\n4294967295\n", "Range check error"},
      {"1 1\n4294967296\n", "Invalid input"},
      {"1 1\n-1\n", "Invalid input"},
      {"1 1\n-0\n", "Invalid input"},
      {"1 1\n1.0\n", "Invalid input"},
      {"1 1\n1,2\n", "Invalid input"},
      {"\xEF\xBB\xBF"
       "1 1\n1\n",
       "Invalid input"},
      {"five 3\n", "Invalid input"},
      {"5 3x\n", "Invalid input"},
      {"2147483648 1\n", "Invalid input"},
      {"-2 3\n", "Range check error"},
      {"3 -2\n", "Range check error"},
      {"2147483647 1\n", "Arithmetic overflow"},
      {"1 2147483647\n", "Arithmetic overflow"},
      {"2000000000 2000000000\n", "Out of memory"},
  };
  TempDir dir;
  for (const auto& [bytes, message] : cases) {
    WriteFile("map.txt", bytes);
    World model;
    // No limit of cells: the memory free is the last guard.
    model.LIMITS.cells = UINT64_MAX;
    EXPECT_RUN_ERROR(model.READMAP("map.txt"), message);
  }
}

// Every fault of a map text, described by the file, the line the number begins on (lines end
// with LF, CR LF or CR alone), the cell it was to be and the text; the window's message follows.
TEST(ReadMap, ErrorsNameTheFileTheLineAndTheText) {
  const std::pair<std::string, std::string> cases[] = {
      {"sixty 40\n", "bad.txt line 1: \"sixty\" is not a number (Invalid input)"},
      {"\n\n  5\n 3x\n", "bad.txt line 4: \"3x\" is not a number (Invalid input)"},
      {"\xEF\xBB\xBF"
       "1 1\n1\n",
       "bad.txt line 1: \"\\xEF\\xBB\\xBF1\" is not a number (Invalid input)"},
      {"2147483648 1\n",
       "bad.txt line 1: \"2147483648\" is out of range (a whole number from -2147483648 to "
       "2147483647) (Invalid input)"},
      {"2 1\n1 256\n",
       "bad.txt line 2, column 2 of row 1: \"256\" is not a habitat code from 0 to 255 (Range "
       "check error)"},
      {"2 2\r\n1 1\r\n2\r\n1.5 1\r\n",
       "bad.txt line 4, column 2 of row 2: \"1.5\" is not a whole number (Invalid input)"},
      {"2 2\r1 1\r\r-1 1\r",
       "bad.txt line 4, column 1 of row 2: \"-1\" is not a habitat code from 0 to 255 (Invalid "
       "input)"},
      {"1 1\n4294967296\n",
       "bad.txt line 2, column 1 of row 1: \"4294967296\" is not a habitat code from 0 to 255 "
       "(Invalid input)"},
      {"1 1\n\"a\\b\"\n",
       "bad.txt line 2, column 1 of row 1: \"\\\"a\\\\b\\\"\" is not a number (Invalid input)"},
      {"1 1\n" + std::string(300, '7') + "\n",
       "bad.txt line 2, column 1 of row 1: \"" + std::string(40, '7') +
           "...\" is not a habitat code from 0 to 255 (Invalid input)"},
      {"-2 3\n", "bad.txt line 1: a map cannot have -2 columns (Range check error)"},
      {"3\n-2\n", "bad.txt line 2: a map cannot have -2 rows (Range check error)"},
      {"2147483647 1\n",
       "bad.txt line 1: a map cannot have 2147483647 columns (Arithmetic overflow)"},
      {"1 2147483647\n", "bad.txt line 1: a map cannot have 2147483647 rows (Arithmetic overflow)"},
      {"2000000000 2000000000\n",
       "bad.txt: a map of 2000000000 columns and 2000000000 rows does not fit in memory (Out of "
       "memory)"},
  };
  TempDir dir;
  for (const auto& [bytes, description] : cases) {
    WriteFile("bad.txt", bytes);
    World model;
    // Two billion columns and rows make about 4 * 10^18 cells, less than the 1.8 * 10^19 of
    // UINT64_MAX. The limit therefore lets the size pass, and the refusal has to come from the
    // memory.
    model.LIMITS.cells = UINT64_MAX;
    EXPECT_RUN_ERROR_DESCRIBED(model.READMAP("bad.txt"), description);
  }

  std::filesystem::create_directory("folder");
  WriteFile("locked.txt", "1 1\n2\n");
  chmod("locked.txt", 0);
  // A missing folder is told apart from a missing file in a folder that exists. Root may open a
  // file whose mode is 0, so under that user the last case expects no error at all.
  const std::pair<std::string, const char*> files[] = {
      {"missing.txt", "missing.txt: File not found"},
      {"nofolder/map.txt",
       "nofolder/map.txt: Invalid filename (a folder on the path does not exist)"},
      {"", "the map file name is empty (File not found)"},
      {"folder", "folder: is a folder, not a file (Unknown Run-Time error : 021)"},
      {"locked.txt", geteuid() != 0 ? "locked.txt: Access denied" : "<no error>"},
  };
  for (const auto& [name, description] : files) {
    World model;
    EXPECT_RUN_ERROR_DESCRIBED(model.READMAP(name), description);
  }
}

// A map larger than the reader's block of bytes, its codes written in every syntax the reader
// accepts and spaced in every way, read with the header padded by 0 to 15 blanks so that the
// ends of the blocks fall on every part of a number in turn.
class LargeMap {
 public:
  // 211 by 157 gives 33127 codes, enough for a text of more than two blocks, which the test below
  // asserts.
  static constexpr int kColumns = 211;
  static constexpr int kRows = 157;
  // 31 is odd and a row has fewer than 256 cells, so no code occurs twice within a row, and a
  // number that is lost or read twice shifts the rest of its row visibly. Cell (1, 1) has 31 + 17
  // = 48.
  static int Code(int x, int y) { return (x * 31 + y * 17) % 256; }

  // The padding goes between the header's numbers and its line end, so it moves every later byte
  // by the same amount without changing a value. The row_end is used for the rows alone; the
  // header keeps LF.
  static std::string Text(int padding, const std::string& row_end = "\n") {
    std::string text = std::to_string(kColumns) + " " + std::to_string(kRows);
    text += std::string(static_cast<size_t>(padding), ' ') + "\n";
    for (int y = 1; y <= kRows; ++y) {
      for (int x = 1; x <= kColumns; ++x) {
        // The tab is tested first, so a cell where x + y is divisible by both 7 and 11 gets a tab,
        // not three blanks. The first cell of a row has no separator.
        text += x == 1 ? "" : (x + y) % 7 == 0 ? "\t" : (x + y) % 11 == 0 ? "   " : " ";
        // The syntax moves on by one from column to column and by two from row to row, so
        // neighbours are written differently. Cell (1, 1) gets syntax 3 and its 48 becomes 0x30.
        text += Written(Code(x, y), (x + 2 * y) % 10);
      }
      // Every fifth row ends in text that would fail if it were read: 999 is too large for a code
      // and "surplus" is no number. The reader must skip it and still find the next row.
      text += y % 5 == 0 ? " 999 surplus" + row_end : row_end;
    }
    return text;
  }

  // Syntaxes 7, 8 and 9 fall to the default, so three values in ten are plain decimals. The
  // longest result has 10 characters, well within the buffer.
  static std::string Written(int code, int syntax) {
    char buffer[64];
    switch (syntax) {
      case 0:
        std::snprintf(buffer, sizeof buffer, "00%d", code);
        break;
      case 1:
        std::snprintf(buffer, sizeof buffer, "+%d", code);
        break;
      case 2:
        std::snprintf(buffer, sizeof buffer, "$%X", code);
        break;
      case 3:
        std::snprintf(buffer, sizeof buffer, "0x%x", code);
        break;
      case 4:
        std::snprintf(buffer, sizeof buffer, "&%o", code);
        break;
      case 5: {
        std::string bits = "%";
        // From the highest bit down, with leading zeros kept: 5 becomes %00000101.
        for (int bit = 7; bit >= 0; --bit) bits += (code >> bit) & 1 ? '1' : '0';
        return bits;
      }
      case 6:
        std::snprintf(buffer, sizeof buffer, "0000000%03d", code);
        break;
      default:
        std::snprintf(buffer, sizeof buffer, "%d", code);
        break;
    }
    return buffer;
  }

  // The rows 1..last read, the rest 0.
  static std::vector<std::vector<int>> Expected(int last = kRows) {
    // The shape is the full map whatever last is, because the sizes come from the header.
    // Expected(119) has 157 rows, of which rows 120 to 157 are 0.
    std::vector<std::vector<int>> rows;
    for (int y = 1; y <= kRows; ++y) {
      rows.emplace_back();
      for (int x = 1; x <= kColumns; ++x) rows.back().push_back(y <= last ? Code(x, y) : 0);
    }
    return rows;
  }
};

TEST(ReadMap, LargeMapsReadTheSameWhereverTheBlocksEnd) {
  TempDir dir;
  // With more than twice 65536 bytes, at least two block ends lie inside the text. If this fails
  // after a change to the generator, the loops below no longer test what they are meant to.
  ASSERT_GT(LargeMap::Text(0).size(), 2u * 65536u);
  // The longest number has 10 characters, so 16 shifts by one byte carry a block end across all of
  // it and the blanks beside it. With three line ends this makes 48 reads.
  for (int padding = 0; padding < 16; ++padding) {
    for (const char* row_end : {"\n", "\r\n", "\r"}) {
      const World model = Read(LargeMap::Text(padding, row_end));
      // ASSERT rather than EXPECT: the first map that differs ends the test instead of printing up
      // to 48 large grids.
      ASSERT_EQ(model.MAPDIMX(), LargeMap::kColumns);
      ASSERT_EQ(Codes(model), LargeMap::Expected()) << "padding " << padding;
    }
  }
}

TEST(ReadMap, LargeMapEndsAndErrorsBeyondTheFirstBlock) {
  TempDir dir;
  const std::string text = LargeMap::Text(3);
  // The start of row 120, well into the second block of bytes.
  size_t row_120 = 0;
  for (int line = 0; line < 120; ++line) row_120 = text.find('\n', row_120) + 1;
  ASSERT_GT(row_120, 65536u);

  World model = Read(text.substr(0, row_120) + "\x1a" + text.substr(row_120));
  EXPECT_EQ(Codes(model), LargeMap::Expected(119));  // nothing after a Ctrl-Z is read
  model = Read(text.substr(0, row_120));
  EXPECT_EQ(Codes(model), LargeMap::Expected(119));  // nor after the end of the file

  // Each fault ends in a blank, so it becomes a number of its own in front of row 120 and the
  // codes behind it stay intact.
  const std::pair<std::string, const char*> faults[] = {{"1x ", "Invalid input"},
                                                        {"256 ", "Range check error"},
                                                        {"4294967296 ", "Invalid input"},
                                                        {"99999999999999 ", "Invalid input"}};
  for (const auto& [fault, message] : faults) {
    WriteFile("map.txt", text.substr(0, row_120) + fault + text.substr(row_120));
    World faulty;
    EXPECT_RUN_ERROR(faulty.READMAP("map.txt"), message);
    // Lines are counted across the ends of the blocks too.
    try {
      faulty.READMAP("map.txt");
    } catch (const RunError& e) {
      // rfind with start 0 finds the text at the very beginning or not at all, so this compares
      // the start of the message and leaves out the quoted fault, which differs from case to case.
      EXPECT_EQ(e.Describe().rfind("map.txt line 121, column 1 of row 120: \"", 0), 0u)
          << e.Describe();
    }
    // The sizes are set before the codes are read, and they stay set when a code fails.
    EXPECT_EQ(faulty.MAPDIMY(), LargeMap::kRows);
    // The rows before the fault were read; the map stops at the failing code.
    EXPECT_EQ(faulty.HABITATMAP().at(LargeMap::kColumns, 119),
              LargeMap::Code(LargeMap::kColumns, 119));
    // Without the fault this cell would hold (31 + 120 * 17) % 256 = 23. The 0 shows that the
    // failing number was not stored.
    EXPECT_EQ(faulty.HABITATMAP().at(1, 120), 0);
  }
}

TEST(ReadMap, CodesNotInTheFileReadAsZeroOverAnEarlierMap) {
  TempDir dir;
  World model = Read(kExample);
  // The same shape: the grid is kept, and every code the file lacks must still read as 0.
  WriteFile("map.txt", "5 3\n2 2\n");
  model.READMAP("map.txt");
  // The file ends inside row 1. The example had 1 and 2 in the next cells of that row, so codes
  // left over from it would show here.
  EXPECT_EQ(Codes(model),
            (std::vector<std::vector<int>>{{2, 2, 0, 0, 0}, {0, 0, 0, 0, 0}, {0, 0, 0, 0, 0}}));
  WriteFile("map.txt", "5 3\n2 2 2 2 2\n");
  model.READMAP("map.txt");
  // This time the data end exactly with a row, so rows 2 and 3 are missing as a whole.
  EXPECT_EQ(Codes(model),
            (std::vector<std::vector<int>>{{2, 2, 2, 2, 2}, {0, 0, 0, 0, 0}, {0, 0, 0, 0, 0}}));
}

TEST(ReadMap, HeadersOfEmptyMapsOfAnySize) {
  TempDir dir;
  // One column (the border) and rows without end: no cell of the map to read or to hold.
  World model = Read("0 300000000\n");
  EXPECT_EQ(model.MAPDIMX(), 0);
  EXPECT_EQ(model.MAPDIMY(), 300000000);
  EXPECT_EQ(model.HABITATMAP().columns(), 1);
  EXPECT_EQ(model.ABUNDANCEMAP().rows(), 300000001);
  EXPECT_EQ(model.HABITATMAP().at(0, 300000000), 0);
  // A header alone, with rows of nothing.
  model = Read("30 20000");
  // The last of 600000 cells, none of which is in the file; the header does not even have a line
  // end.
  EXPECT_EQ(model.HABITATMAP().at(30, 20000), 0);
  EXPECT_EQ(model.ABUNDANCEMAP().at(15, 10000), 0);
}

TEST(ReadMap, NegativeSizesThatLeaveNoColumns) {
  TempDir dir;
  // -1 columns and the border make 0 columns. With no column to hold, -5 rows are accepted too,
  // although "3 -2" is a range error in FormatErrors.
  for (const char* header : {"-1 3\n", "-1 -5\n"}) {
    const World model = Read(header);
    EXPECT_EQ(model.MAPDIMX(), -1);
    EXPECT_EQ(model.HABITATMAP().columns(), 0);
  }
}

TEST(ReadMap, FileErrors) {
  TempDir dir;
  std::filesystem::create_directory("folder");
  World model;
  EXPECT_RUN_ERROR(model.READMAP("missing.txt"), "File not found");
  EXPECT_RUN_ERROR(model.READMAP("folder/missing.txt"), "File not found");
  EXPECT_RUN_ERROR(model.READMAP("nofolder/map.txt"), "Invalid filename");
  EXPECT_RUN_ERROR(model.READMAP(""), "File not found");
  EXPECT_RUN_ERROR(model.READMAP("folder"), "Unknown Run-Time error : 021");
  WriteFile("locked.txt", "1 1\n2\n");
  chmod("locked.txt", 0);
  if (geteuid() != 0) EXPECT_RUN_ERROR(model.READMAP("locked.txt"), "Access denied");
}

// Reading a device or a pipe may never end (/dev/zero is blanks without end, a pipe waits for a
// writer): only files are maps, and the others are refused as a file the model may not read.
TEST(ReadMap, DevicesAndPipesAreRefusedAtOnce) {
  TempDir dir;
  // Nothing opens this pipe for writing, so a plain open for reading would wait and the test would
  // hang. It has to be recognised before it is opened in that way.
  ASSERT_EQ(mkfifo("pipe.txt", 0600), 0);
  std::filesystem::create_symlink("pipe.txt", "link.txt");
  World model;
  for (const char* name : {"/dev/zero", "/dev/null", "pipe.txt", "link.txt"}) {
    EXPECT_RUN_ERROR(model.READMAP(name), "Access denied");
  }
  WriteFile("real.txt", kExample);
  // A link is judged by what it leads to: the one to the pipe is refused above, while this one to
  // a file is read as a map.
  std::filesystem::create_symlink("real.txt", "map.txt");
  model.READMAP("map.txt");
  EXPECT_EQ(model.MAPDIMX(), 5);
}

TEST(ReadMap, NameIsUsedAsTypedAndCutAt255Characters) {
  TempDir dir;
  const std::string name(255, 'm');
  WriteFile(name, kExample);
  World model;
  // The name has 262 characters. After the cut to 255 it is the file written above, and the
  // surplus is no error.
  model.READMAP(name + "ignored");
  EXPECT_EQ(Codes(model), kExampleCodes);
  WriteFile(" map.txt", kExample);
  // Asked first while " map.txt" is the near match: the leading blank counts, so the two names are
  // different files.
  EXPECT_RUN_ERROR(model.READMAP("map.txt"), "File not found");
  model.READMAP(" map.txt");
  EXPECT_EQ(model.MAPDIMX(), 5);
}

TEST(ReadMap, DerivedGridsKeepOverlappingCellsAcrossReads) {
  TempDir dir;
  World model = Read(kExample);
  // READMAP does not fill these grids from the file, so the values set here show what a later read
  // keeps. Each must stay with its column and row as the width changes from 5 to 6 and then to 2.
  model.ABUNDANCEMAP().at(5, 3) = 7;
  model.MALESMAP().at(2, 2) = 1;
  model.ABUNDANCEMAP().at(1, 1) = 4;

  WriteFile("map.txt", kExample);
  model.READMAP("map.txt");
  EXPECT_EQ(model.ABUNDANCEMAP().at(5, 3), 7);
  EXPECT_EQ(model.MALESMAP().at(2, 2), 1);

  WriteFile("map.txt", "6 4\n");
  model.READMAP("map.txt");
  EXPECT_EQ(model.ABUNDANCEMAP().at(5, 3), 7);
  // A cell that the larger map adds starts at 0.
  EXPECT_EQ(model.ABUNDANCEMAP().at(6, 4), 0);
  EXPECT_EQ(model.HABITATMAP().at(2, 1), 0);  // every map cell is read anew

  WriteFile("map.txt", "2 2\n");
  model.READMAP("map.txt");
  EXPECT_EQ(model.ABUNDANCEMAP().at(1, 1), 4);
  EXPECT_EQ(model.MALESMAP().at(2, 2), 1);
  // A cell outside the smaller map is gone, not just hidden: the index is refused.
  EXPECT_RUN_ERROR(model.ABUNDANCEMAP().at(5, 3), "Range check error");
}

// A map read on its own gives the codes a batch's map read gives, row 1 first.
TEST(ReadHabitatCodes, GivesTheCodesOfTheMapRead) {
  TempDir dir;
  WriteFile("map.txt", kExample);
  // The codes come without the border, so column x of row y is at (y - 1) * columns + x - 1. Cell
  // (5, 3) is at 2 * 5 + 4 = 14, the last one.
  const HabitatCodes map = ReadHabitatCodes("map.txt", nullptr);
  EXPECT_EQ(std::tuple(map.columns, map.rows), std::tuple(5, 3));
  EXPECT_EQ(map.codes, (std::vector<uint8_t>{0, 1, 1, 2, 2, 0, 1, 2, 2, 2, 0, 0, 2, 2, 1}));
  WriteFile("bad.txt", "2 1\n1 256\n");
  EXPECT_RUN_ERROR_DESCRIBED(
      ReadHabitatCodes("bad.txt", nullptr),
      "bad.txt line 2, column 2 of row 1: \"256\" is not a habitat code from 0 to 255 (Range "
      "check error)");
}

// A grid of counts takes the map's layout with numbers up to the integer range; missing rows
// hold no animals.
TEST(ReadCountGrid, CountsInTheMapLayout) {
  TempDir dir;
  // 300 would be too large for a habitat code, and 2147483647 is the highest count. The second row
  // is missing and reads as zeros.
  WriteFile("grid.txt", "3 2 columns, rows\n0 300 2147483647\n");
  const CountGrid grid = ReadCountGrid("grid.txt", nullptr);
  EXPECT_EQ(std::tuple(grid.columns, grid.rows), std::tuple(3, 2));
  EXPECT_EQ(grid.counts, (std::vector<int32_t>{0, 300, 2147483647, 0, 0, 0}));
  // The limits are stricter than those of READMAP: a size of 0 columns is refused here, while a
  // habitat map may have it. One count above the highest is already invalid as a number.
  const std::pair<std::string, std::string> refused[] = {
      {"2 1\n1 2147483648\n",
       "grid.txt line 2, column 2 of row 1: \"2147483648\" is not a count from 0 to 2147483647 "
       "(Invalid input)"},
      {"2 1\n1 -1\n",
       "grid.txt line 2, column 2 of row 1: \"-1\" is not a count from 0 to 2147483647 (Invalid "
       "input)"},
      {"2 1\n1 x\n", "grid.txt line 2, column 2 of row 1: \"x\" is not a number (Invalid input)"},
      {"0 4\n", "grid.txt line 1: a grid cannot have 0 columns (Invalid input)"},
      {"3\n-2\n", "grid.txt line 2: a grid cannot have -2 rows (Invalid input)"},
  };
  for (const auto& [bytes, description] : refused) {
    WriteFile("grid.txt", bytes);
    EXPECT_RUN_ERROR_DESCRIBED(ReadCountGrid("grid.txt", nullptr), description);
  }
  EXPECT_RUN_ERROR_DESCRIBED(ReadCountGrid("", nullptr),
                             "the grid file name is empty (File not found)");
}

TEST(Range, ClampsOntoTheMap) {
  TempDir dir;
  const World model = Read(kExample);
  // Values on the map come back unchanged; -7 and 0 go to the first column and 6 to the last.
  const std::pair<int, int> xs[] = {{0, 1}, {-7, 1}, {1, 1}, {3, 3}, {5, 5}, {6, 5}};
  for (const auto& [x, clamped] : xs) EXPECT_EQ(model.RANGEX(x), clamped) << x;
  const std::pair<int, int> ys[] = {{0, 1}, {1, 1}, {3, 3}, {4, 3}};
  for (const auto& [y, clamped] : ys) EXPECT_EQ(model.RANGEY(y), clamped) << y;
  World empty;  // below one column the upper test decides
  empty.MAPDIMX() = -1;
  // 0 is below 1 but also above -1, and the result follows the upper bound. It is no column of a
  // map, so the clamp gives a usable cell only on a map that has one.
  EXPECT_EQ(empty.RANGEX(0), -1);
  EXPECT_EQ(empty.RANGEY(5), 0);
}

}  // namespace
}  // namespace marlune
