/*
 * Reads a batch's output text back into counts per run and year, and checks it against itself on
 * the way. ParseOutputText goes through the lines once: run rows come first, run by run with the
 * years rising, then one mean row for each year, compared with the mean of the counts just read.
 * The next expected year and a flag for having reached the mean rows carry the whole state between
 * lines. The first departure throws a RunError, so a result is returned only for a complete file.
 */
#include "analysis/output_reader.hpp"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <optional>

#include "model/error.hpp"
#include "model/fileio.hpp"
#include "model/output_file.hpp"

namespace marlune {

namespace {

// A plain decimal field: digits only, within the 32-bit signed range.
std::optional<int32_t> Field(std::string_view text) {
  // Ten digits are enough for 2147483647, and keep the sum below within 64 bits. Leading zeros
  // count towards the ten.
  if (text.empty() || text.size() > 10) return std::nullopt;
  int64_t value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
  }
  if (value > INT32_MAX) return std::nullopt;
  return static_cast<int32_t>(value);
}

struct RunRow {
  int32_t run, year, count;
};

std::optional<RunRow> ParseRunRow(std::string_view line) {
  const size_t a = line.find(' ');
  if (a == std::string_view::npos) return std::nullopt;
  const size_t b = line.find(' ', a + 1);
  if (b == std::string_view::npos) return std::nullopt;
  const auto run = Field(line.substr(0, a));
  const auto year = Field(line.substr(a + 1, b - a - 1));
  // The last field takes the rest of the line, so a fourth field or a trailing blank makes it
  // fail: "1 2 3 4" leaves "3 4", which is not all digits.
  const auto count = Field(line.substr(b + 1));
  if (!run || !year || !count) return std::nullopt;
  return RunRow{*run, *year, *count};
}

// The year of a mean row "avg YEAR MEAN", with the mean's text after the blank that ends it.
std::optional<int32_t> ParseMeanRow(std::string_view line, std::string_view& mean) {
  if (line.substr(0, 4) != "avg ") return std::nullopt;
  const size_t a = line.find(' ', 4);
  if (a == std::string_view::npos) return std::nullopt;
  // Handed over unparsed, because the caller compares the mean as text. It is set even when the
  // year turns out to be unreadable.
  mean = line.substr(a + 1);
  return Field(line.substr(4, a - 4));
}

std::string Quoted(std::string_view text) {
  constexpr size_t kShown = 60;
  std::string shown(text.substr(0, kShown));
  for (char& c : shown) {
    // Control characters would break up the one-line message.
    if (static_cast<unsigned char>(c) < 0x20) c = '?';
  }
  return '"' + shown + (text.size() > kShown ? "...\"" : "\"");
}

}  // namespace

std::vector<YearCounts> ParseOutputText(std::string_view text, const std::string& name,
                                        int32_t years, bool revivals) {
  if (text.empty()) throw RunError(name + ": the file is empty");
  std::vector<YearCounts> runs;
  // 64 bits wide, since the counts of many runs can add up to more than an int32_t holds.
  std::vector<int64_t> sums(static_cast<size_t>(std::max(years, 0)), 0);
  int32_t year = 1;  // expected next year, of a run row or of a mean row
  bool means = false;
  int64_t line_number = 0;
  // Returns the error for the caller to throw. The line number is captured by reference, so the
  // message names the line being read at that moment.
  auto fail = [&](const std::string& what) -> RunError {
    return RunError(name + " line " + std::to_string(line_number) + ": " + what);
  };

  size_t pos = 0;
  while (pos < text.size()) {
    ++line_number;
    const size_t end = text.find('\n', pos);
    // The last line needs its newline too: a file cut off in the middle of a count could otherwise
    // pass with a shorter number, 12 for 123.
    if (end == std::string_view::npos) throw fail("the file ends inside this line");
    std::string_view line = text.substr(pos, end - pos);
    pos = end + 1;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);

    // After the last mean row year stands at years + 1, and any further line is refused, even a
    // blank one.
    if (means && year > years) throw fail("text after the mean rows: " + Quoted(line));
    std::string_view mean_text;
    if (const auto row = ParseRunRow(line)) {
      // Year 1 opens a new run, numbered one past those stored; a later year belongs to the last
      // one stored. With two runs stored, year 1 expects run 3 and year 5 expects run 2.
      const int32_t expected_run = static_cast<int32_t>(runs.size()) + (year == 1 ? 1 : 0);
      if (means || row->run != expected_run || row->year != year) {
        throw fail(means ? "expected the mean row of year " + std::to_string(year) +
                               ", found a run row"
                         : "expected run " + std::to_string(expected_run) + ", year " +
                               std::to_string(year) + "; found run " + std::to_string(row->run) +
                               ", year " + std::to_string(row->year));
      }
      if (year == 1) runs.emplace_back(static_cast<size_t>(years), 0);
      YearCounts& counts = runs.back();
      // Looking at the previous year alone is enough: once a count is 0, each later year has to be
      // 0 as well to get past this check.
      if (!revivals && year > 1 && counts[year - 2] == 0 && row->count > 0) {
        throw fail("run " + std::to_string(row->run) + " has a count of " +
                   std::to_string(row->count) + " in year " + std::to_string(year) +
                   " after dying out");
      }
      counts[year - 1] = row->count;
      sums[year - 1] += row->count;
      // Back at 1 after the last year, which is how the code below knows that a run is complete.
      year = year == years ? 1 : year + 1;
    } else if (const auto mean_year = ParseMeanRow(line, mean_text)) {
      if (!means) {
        if (runs.empty()) throw fail("a mean row before any run row");
        // Mean rows may start only after a complete run. Year is then 1, and goes on to count the
        // mean rows.
        if (year != 1) {
          throw fail("expected run " + std::to_string(runs.size()) + ", year " +
                     std::to_string(year) + "; found a mean row");
        }
        means = true;
      }
      if (*mean_year != year) {
        throw fail("expected the mean row of year " + std::to_string(year) + ", found year " +
                   std::to_string(*mean_year));
      }
      // For two runs with counts 3 and 4 this is 7 / 2 = 3.5. The comparison is of text, so an
      // equal number written differently is refused.
      const Extended quotient = Extended(sums[year - 1]) / Extended(runs.size());
      const std::string expected = FormatMean(quotient);
      if (mean_text != expected) {
        throw fail("the mean of year " + std::to_string(year) + " reads " + Quoted(mean_text) +
                   ", but the runs above give \"" + expected + '"');
      }
      ++year;
    } else {
      throw fail(Quoted(line) + " is neither a run row \"RUN YEAR COUNT\" nor a mean row " +
                 "\"avg YEAR MEAN\"");
    }
  }

  // Moves to the line after the last one read, where the missing row should have been.
  ++line_number;
  if (!means) {
    if (year != 1) {
      throw fail("the file ends inside run " + std::to_string(runs.size()) + ", after year " +
                 std::to_string(year - 1));
    }
    throw fail("the file ends before the mean rows");
  }
  if (year <= years) {
    throw fail("the file ends after the mean row of year " + std::to_string(year - 1));
  }
  return runs;
}

std::vector<YearCounts> ReadOutputFile(const std::string& path, int32_t years, bool revivals) {
  std::string text;
  try {
    text = ReadWholeFile(path);
  } catch (const RunError& e) {
    // Only reading errors get the path here; those of ParseOutputText already begin with it.
    throw RunError(path + ": " + e.what());
  }
  return ParseOutputText(text, path, years, revivals);
}

}  // namespace marlune
