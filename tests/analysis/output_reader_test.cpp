/*
 * Builds a correct output text from two runs, damages it by one line or one cut at a time, and
 * checks that ParseOutputText names the line and the reason. The correct text has 300 lines: 100
 * years of run 1, 100 of run 2, then 100 mean rows, and the line numbers expected below rest on
 * that layout. ReadOutputFile is checked last, on a missing file and a good one.
 */
#include "analysis/output_reader.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "analysis/fixtures.hpp"
#include "common/expect_error.hpp"
#include "common/temp_dir.hpp"

namespace marlune {
namespace {

// Two runs: the first ends extinct in year 3, the second stays at 4.
std::string TwoRuns() {
  // The last count given holds for the remaining years up to 100, so the mean of year 3 is (0 + 4)
  // / 2 = 2.
  return OutputText({RunOf({2, 1, 0}), RunOf({4})});
}

// Replaces the whole line `number` (1-based) of a text with CR LF line ends.
std::string WithLine(std::string text, int number, const std::string& line) {
  // The text must have at least `number` lines, each closed by CR LF. The line end itself is kept,
  // so the lines after it keep their numbers.
  size_t begin = 0;
  for (int i = 1; i < number; ++i) begin = text.find("\r\n", begin) + 2;
  const size_t end = text.find("\r\n", begin);
  return text.replace(begin, end - begin, line);
}

TEST(OutputReader, ReadsRunsWithEitherLineEnd) {
  std::string lf = TwoRuns();
  for (size_t at; (at = lf.find("\r\n")) != std::string::npos;) lf.erase(at, 1);
  for (const std::string& text : {TwoRuns(), lf}) {
    const std::vector<YearCounts> runs = ParseOutputText(text, "out.txt");
    ASSERT_EQ(runs.size(), 2u);
    // Index 0 is year 1, so [1] is year 2 and [99] is year 100.
    EXPECT_EQ(runs[0][1], 1);
    EXPECT_EQ(runs[0][99], 0);
    EXPECT_EQ(runs[1][99], 4);
  }
}

TEST(OutputReader, MalformedFilesNameTheLine) {
  const std::string good = TwoRuns();
  // The cuts fall at the start of a line, leaving 50, 200 and 202 whole lines; the error names the
  // next line, the first one lacking.
  const std::string cut_mid_run = good.substr(0, good.find("1 51 0\r\n"));
  const std::string cut_after_runs = good.substr(0, good.find("avg 1 "));
  const std::string cut_in_means = good.substr(0, good.find("avg 3 "));
  const std::pair<std::string, std::string> cases[] = {
      {"", "out.txt: the file is empty"},
      {good.substr(0, good.size() - 2), "out.txt line 300: the file ends inside this line"},
      {cut_mid_run, "out.txt line 51: the file ends inside run 1, after year 50"},
      {cut_after_runs, "out.txt line 201: the file ends before the mean rows"},
      {cut_in_means, "out.txt line 203: the file ends after the mean row of year 2"},
      {WithLine(good, 7, "1 7 x"),
       "out.txt line 7: \"1 7 x\" is neither a run row \"RUN YEAR COUNT\" nor a mean row "
       "\"avg YEAR MEAN\""},
      {WithLine(good, 7, "1 7 -3"),
       "out.txt line 7: \"1 7 -3\" is neither a run row \"RUN YEAR COUNT\" nor a mean row "
       "\"avg YEAR MEAN\""},
      {WithLine(good, 7, "1  7 3"),
       "out.txt line 7: \"1  7 3\" is neither a run row \"RUN YEAR COUNT\" nor a mean row "
       "\"avg YEAR MEAN\""},
      {WithLine(good, 7, "1 8 0"), "out.txt line 7: expected run 1, year 7; found run 1, year 8"},
      {WithLine(good, 101, "3 1 4"),
       "out.txt line 101: expected run 2, year 1; found run 3, year 1"},
      {WithLine(good, 150, "avg 1  0.0000000000000000E+0000"),
       "out.txt line 150: expected run 2, year 50; found a mean row"},
      {"avg 1  0.0000000000000000E+0000\r\n", "out.txt line 1: a mean row before any run row"},
      {WithLine(good, 4, "1 4 7"),
       "out.txt line 4: run 1 has a count of 7 in year 4 after dying out"},
      {WithLine(good, 205, "avg 6  2.0000000000000000E+0000"),
       "out.txt line 205: expected the mean row of year 5, found year 6"},
      {WithLine(good, 203, "avg 3  2.0000000000000001E+0000"),
       "out.txt line 203: the mean of year 3 reads \" 2.0000000000000001E+0000\", but the runs "
       "above give \" 2.0000000000000000E+0000\""},
      {WithLine(good, 203, "1 3 0"),
       "out.txt line 203: expected the mean row of year 3, found a run row"},
      {good + "3 1 4\r\n", "out.txt line 301: text after the mean rows: \"3 1 4\""},
  };
  for (const auto& [text, message] : cases) {
    EXPECT_RUN_ERROR(ParseOutputText(text, "out.txt"), message);
  }
}

// A supplement can bring back a run that had died out; only a reader told so takes its rows.
TEST(OutputReader, RunsBroughtBackBySupplementsReadWhenAllowed) {
  const std::string text = OutputText({RunOf({3, 0, 0, 10}), RunOf({4})});
  EXPECT_RUN_ERROR(ParseOutputText(text, "out.txt"),
                   "out.txt line 4: run 1 has a count of 10 in year 4 after dying out");
  // MAX_YEARS is spelled out only to reach the last argument, which lets a count follow a 0.
  const std::vector<YearCounts> runs = ParseOutputText(text, "out.txt", MAX_YEARS, true);
  ASSERT_EQ(runs.size(), 2u);
  EXPECT_EQ(runs[0][2], 0);
  EXPECT_EQ(runs[0][3], 10);
  EXPECT_EQ(runs[0][99], 10);
}

TEST(OutputReader, FileErrorsNameTheFile) {
  TempDir dir;
  EXPECT_RUN_ERROR(ReadOutputFile("missing.txt"), "missing.txt: File not found");
  WriteFile("out.txt", TwoRuns());
  EXPECT_EQ(ReadOutputFile("out.txt").size(), 2u);
}

}  // namespace
}  // namespace marlune
