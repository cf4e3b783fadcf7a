/*
 * Checks batch summaries against figures worked out by hand. A table of cases pairs runs and a
 * threshold with expected figures; the runs are written as an output file's text, parsed back and
 * summarized, and a lookup by key picks each figure out of the summary. A figure that does not
 * exist for a batch is expected as NaN. Further tests pin down the last fall to 0, the exact
 * double of a growth rate, the ends of the Wilson interval, and a batch without runs.
 */
#include "analysis/batch_summary.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <map>
#include <string>
#include <vector>

#include "analysis/fixtures.hpp"
#include "analysis/output_reader.hpp"
#include "common/expect_error.hpp"

namespace marlune {
namespace {

// Marks a figure that must be undefined, such as the SD of one value. NaN is unequal to itself, so
// the test loop has to ask isnan instead of comparing.
constexpr double NA = std::numeric_limits<double>::quiet_NaN();

// The figures a case checks, by name; "y<year>.<figure>" for a year's figures.
double Figure(const BatchSummary& s, const std::string& key) {
  // The lookups use at(), which throws on a name that is not in the table, so a misspelt key in a
  // case fails the test instead of passing unseen.
  const std::map<std::string, std::function<double(const Proportion&)>> proportion = {
      {"k", [](const Proportion& p) { return p.k; }},
      {"p", [](const Proportion& p) { return p.p; }},
      {"se", [](const Proportion& p) { return p.se; }},
      {"lower", [](const Proportion& p) { return p.lower; }},
      {"upper", [](const Proportion& p) { return p.upper; }}};
  const std::map<std::string, std::function<double(const PassageTimes&)>> passage = {
      {"runs", [](const PassageTimes& t) { return t.runs; }},
      {"mean", [](const PassageTimes& t) { return t.mean; }},
      {"median", [](const PassageTimes& t) { return t.median; }},
      {"min", [](const PassageTimes& t) { return t.min; }},
      {"max", [](const PassageTimes& t) { return t.max; }}};
  // The first dot parts the key: "ext_time.mean" gives the group "ext_time" and the name "mean",
  // "y100.p95" gives "y100" and "p95".
  const size_t dot = key.find('.');
  const std::string group = key.substr(0, dot), name = key.substr(dot + 1);
  if (group == "ext") return proportion.at(name)(s.extinction);
  if (group == "quasi") return proportion.at(name)(s.quasi);
  if (group == "ext_time") return passage.at(name)(s.extinction_time);
  if (group == "quasi_time") return passage.at(name)(s.quasi_time);
  if (group == "r") {
    return std::map<std::string, double>{{"pairs", static_cast<double>(s.growth.pairs)},
                                         {"mean", s.growth.mean},
                                         {"sd", s.growth.sd},
                                         {"se", s.growth.se}}
        .at(name);
  }
  // What is left is a year: "y100" loses its "y", and 100 - 1 = 99 is its index, as years count
  // from 1 and the vector from 0.
  const YearFigures& y = s.years.at(std::stoi(group.substr(1)) - 1);
  const std::map<std::string, double> year = {
      {"mean", y.mean},           {"sd", y.sd},
      {"extant", y.extant},       {"extant_mean", y.extant_mean},
      {"extant_sd", y.extant_sd}, {"p05", y.percentiles[0]},
      {"p25", y.percentiles[1]},  {"p50", y.percentiles[2]},
      {"p75", y.percentiles[3]},  {"p95", y.percentiles[4]},
      {"extinct", y.extinct.k},   {"extinct_upper", y.extinct.upper},
      {"quasi", y.quasi.k}};
  return year.at(name);
}

// One batch and what is expected of it. The figures are a list of chosen keys, not a full summary,
// so a figure left out is simply not checked.
struct Case {
  const char* name;
  std::vector<YearCounts> runs;
  int32_t quasi;
  std::vector<std::pair<std::string, double>> figures;  // worked out by hand
};

const std::vector<Case>& Cases() {
  // The last count given to RunOf holds to year 100: {10} and {20} give 2 * 99 = 198 year pairs
  // and a mean of 15 in year 100. A pair with a 0 in it gives no growth rate, so {5, 3, 0} has one
  // pair. With threshold 5, {10, 4, 8} falls below it in year 2 and {3, 0} in year 1, hence
  // quasi_time.mean 1.5, while {10, 6} never does.
  static const std::vector<Case> cases = {
      {"all extinct",
       {RunOf({5, 3, 0}), RunOf({2, 0}), RunOf({4, 4, 1, 0})},
       0,
       {{"ext.k", 3},
        {"ext.p", 1},
        {"ext.se", 0},
        // k = n: the lower bound is n / (n + z^2), the upper exactly 1.
        {"ext.lower", 0.4385029682449546},
        {"ext.upper", 1},
        {"ext_time.runs", 3},
        {"ext_time.mean", 3},
        {"ext_time.median", 3},
        {"ext_time.min", 2},
        {"ext_time.max", 4},
        {"y1.mean", 11.0 / 3},
        {"y1.sd", 1.5275252316519468},
        {"y1.extant", 3},
        // Sorted 2, 4, 5: positions 1.1, 1.5, 2, 2.5 and 2.9.
        {"y1.p05", 2.2},
        {"y1.p25", 3},
        {"y1.p50", 4},
        {"y1.p75", 4.5},
        {"y1.p95", 4.9},
        {"y2.extant", 2},
        {"y2.extant_mean", 3.5},
        {"y2.extant_sd", 0.7071067811865476},
        {"y1.extinct", 0},
        {"y2.extinct", 1},
        {"y3.extinct", 2},
        {"y4.extinct", 3},
        {"y100.mean", 0},
        {"y100.sd", 0},
        {"y100.extant", 0},
        {"y100.extant_mean", NA},
        {"y100.extant_sd", NA},
        {"y100.p95", 0},
        // ln(3/5), ln(4/4), ln(1/4).
        {"r.pairs", 3},
        {"r.mean", -0.6323733282952938},
        {"r.sd", 0.7010944282159561},
        {"r.se", 0.40477705685782905}}},
      {"none extinct",
       {RunOf({10}), RunOf({20})},
       0,
       {{"ext.k", 0},
        {"ext.p", 0},
        {"ext.se", 0},
        // k = 0: the lower bound is exactly 0, the upper z^2 / (n + z^2).
        {"ext.lower", 0},
        {"ext.upper", 0.6576197724933469},
        {"ext_time.runs", 0},
        {"ext_time.mean", NA},
        {"ext_time.median", NA},
        {"y100.mean", 15},
        {"y100.sd", 7.0710678118654755},
        {"y100.extant_mean", 15},
        {"y100.extant_sd", 7.0710678118654755},
        {"y100.p05", 10.5},
        {"y100.p95", 19.5},
        {"y100.extinct", 0},
        {"y100.extinct_upper", 0.6576197724933469},
        {"r.pairs", 198},
        {"r.mean", 0},
        {"r.sd", 0},
        {"r.se", 0}}},
      {"one extinct in year 1",
       {RunOf({0}), RunOf({7})},
       0,
       {{"ext.k", 1},
        {"ext.p", 0.5},
        {"ext.se", 0.3535533905932738},
        {"ext.lower", 0.09453120573423074},
        {"ext.upper", 0.9054687942657693},
        {"ext_time.runs", 1},
        {"ext_time.mean", 1},
        {"ext_time.median", 1},
        {"ext_time.min", 1},
        {"ext_time.max", 1},
        {"y1.extinct", 1},
        {"y1.mean", 3.5},
        {"y1.extant", 1},
        {"y1.extant_mean", 7},
        {"y1.extant_sd", NA},
        {"y1.p25", 1.75},
        {"r.pairs", 99}}},
      {"runs that recover above the quasi threshold",
       {RunOf({10, 4, 8}), RunOf({10, 6}), RunOf({3, 0})},
       5,
       {{"quasi.k", 2},
        {"quasi.p", 2.0 / 3},
        {"quasi.lower", 0.2076596008020477},
        {"quasi.upper", 0.9385080552796037},
        {"quasi.se", 0.2721655269759087},
        {"quasi_time.runs", 2},
        {"quasi_time.mean", 1.5},
        {"quasi_time.median", 1.5},
        {"quasi_time.min", 1},
        {"quasi_time.max", 2},
        {"y1.quasi", 1},
        {"y2.quasi", 2},
        {"y100.quasi", 2},
        {"ext.k", 1},
        {"ext.lower", 0.06149194472039621},
        {"ext.upper", 0.7923403991979522},
        {"ext_time.mean", 2},
        {"y3.mean", 14.0 / 3},
        {"y3.extant", 2},
        {"y3.extant_mean", 7}}},
      {"a single run",
       {RunOf({12, 14, 0})},
       0,
       {{"ext.k", 1},
        {"ext.lower", 0.20654931437723745},
        {"ext.upper", 1},
        {"ext_time.median", 3},
        {"y1.mean", 12},
        {"y1.sd", NA},
        {"y1.p05", 12},
        {"y1.p95", 12},
        {"y1.extant_sd", NA},
        {"r.pairs", 1},
        {"r.mean", 0.15415067982725836},
        {"r.sd", NA},
        {"r.se", NA}}},
  };
  return cases;
}

// Each case is read back from the output file a batch with its runs writes, as summarize does.
TEST(BatchSummary, HandWorkedBatches) {
  for (const Case& c : Cases()) {
    const std::vector<YearCounts> runs = ParseOutputText(OutputText(c.runs), "output.txt");
    // Stops the test if writing and parsing changed a count, because the figures below would then
    // belong to other runs.
    ASSERT_EQ(runs, c.runs) << c.name;
    const BatchSummary s = Summarize(runs, c.quasi);
    EXPECT_EQ(s.runs, static_cast<int32_t>(c.runs.size())) << c.name;
    // EXPECT_DOUBLE_EQ allows a few units in the last place, which hand-worked decimals need. It
    // fails for two NaNs, so undefined figures take the other branch.
    for (const auto& [key, expected] : c.figures) {
      const double actual = Figure(s, key);
      if (std::isnan(expected)) {
        EXPECT_TRUE(std::isnan(actual)) << c.name << ": " << key << " = " << actual;
      } else {
        EXPECT_DOUBLE_EQ(actual, expected) << c.name << ": " << key;
      }
    }
  }
}

// Animals added to a run that died out bring it back: its extinction is its last fall to 0, and
// until then it is not counted extinct.
TEST(BatchSummary, ARunBroughtBackEndsAtItsLastFall) {
  // The first run is at 0 in year 2, has 3 animals in year 3 and falls again in year 4, so its
  // time is 4. The second is at 0 in year 2 as well but ends with 2 animals and is never extinct.
  const BatchSummary s = Summarize({RunOf({5, 0, 3, 0}), RunOf({4, 0, 2})}, 1);
  EXPECT_EQ(s.extinction.k, 1);
  EXPECT_EQ(s.extinction_time.min, 4);
  EXPECT_EQ(s.extinction_time.max, 4);
  // Index 1 is year 2: both runs stand at 0 there, yet neither counts as extinct, since both come
  // back.
  EXPECT_EQ(s.years[1].extinct.k, 0);
  EXPECT_EQ(s.years[3].extinct.k, 1);
  // Falling below the threshold is a first passage, as before.
  EXPECT_EQ(s.quasi_time.min, 2);
  // Below 1 means 0, which both runs reach in year 2. Recovery does not undo a first passage, so
  // both are counted.
  EXPECT_EQ(s.quasi.k, 2);
}

// The growth rate of one year pair is the same double on every platform: the model's ln of the
// quotient, rounded to a double. For these quotients some C libraries' log is a unit in the last
// place off the correctly rounded value; the last case is one where the model's ln, rounded
// twice, is one unit off it too, alike everywhere.
TEST(BatchSummary, GrowthRateIsTheSameDoubleEverywhere) {
  // The rates are hexadecimal literals, which name a double exactly, and are compared with
  // EXPECT_EQ, so one unit in the last place is a failure.
  struct Pair {
    int32_t from, to;
    double rate;
  };
  const Pair pairs[] = {
      {1, 2, 0x1.62e42fefa39efp-1},     {35, 41, 0x1.440af27eb8887p-3},
      {61, 126, 0x1.7368aed7f9a61p-1},  {65, 197, 0x1.1bdb653bfe92ep+0},
      {106, 89, -0x1.65fef883b539fp-3}, {142, 33, -0x1.7595f66650679p+0},
      {13, 69, 0x1.ab4de1fed5248p+0},
  };
  for (const Pair& p : pairs) {
    // The closing 0 leaves exactly one pair above 0, so the mean is the rate itself. Without it
    // the count would hold to year 100 and 98 rates of 0 would be averaged in.
    const BatchSummary s = Summarize({RunOf({p.from, p.to, 0})}, 0);
    ASSERT_EQ(s.growth.pairs, 1);
    EXPECT_EQ(s.growth.mean, p.rate) << p.from << " to " << p.to;
  }
}

TEST(BatchSummary, WilsonBoundsAreExactAtTheEnds) {
  // At k = 0 the centre and the half-width of the interval are equal in theory, but computed apart
  // they can differ by a rounding error. Exact equality is asked up to the largest int32_t, where
  // such errors show most easily.
  for (const int32_t n : {1, 2, 7, 1000, 2147483647}) {
    EXPECT_EQ(WilsonProportion(0, n).lower, 0.0) << n;
    EXPECT_EQ(WilsonProportion(n, n).upper, 1.0) << n;
    EXPECT_GT(WilsonProportion(0, n).upper, 0.0) << n;
    EXPECT_LT(WilsonProportion(n, n).lower, 1.0) << n;
  }
  // Zero runs give no proportion: 0 / 0 must come out as NaN, not as 0 or a failure.
  const Proportion none = WilsonProportion(0, 0);
  EXPECT_TRUE(std::isnan(none.p) && std::isnan(none.lower) && std::isnan(none.upper));
}

TEST(BatchSummary, NoRunsAndBadThreshold) {
  // An empty batch still has an entry for each of the MAX_YEARS years, so code that walks the
  // years needs no special case; the figures in them are NaN.
  const BatchSummary s = Summarize({}, 0);
  EXPECT_EQ(s.runs, 0);
  EXPECT_EQ(s.years.size(), static_cast<size_t>(MAX_YEARS));
  EXPECT_TRUE(std::isnan(s.extinction.p));
  EXPECT_TRUE(std::isnan(s.years[0].mean));
  EXPECT_TRUE(std::isnan(s.years[0].percentiles[2]));
  EXPECT_RUN_ERROR(Summarize({RunOf({1})}, -1), "the quasi-extinction threshold must be 0 or more");
}

}  // namespace
}  // namespace marlune
