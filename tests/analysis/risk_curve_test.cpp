#include "analysis/risk_curve.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "analysis/report.hpp"
#include "common/expect_error.hpp"

namespace marlune {
namespace {

// Three runs of five years, worked by hand: their smallest counts are 4, 0 and 10 over the
// horizon, and 4, 7 and 11 over years 1 and 2. The largest count is 15.
const std::vector<YearCounts> kThree = {{10, 4, 6, 8, 9}, {7, 7, 0, 0, 0}, {12, 11, 10, 13, 15}};

TEST(MinimumAbundance, MeanOfEachRunsSmallestCount) {
  const MinimumAbundance m = Summarize(kThree, 0, 5).minimum;
  EXPECT_EQ(m.runs, 3);
  EXPECT_DOUBLE_EQ(m.mean, 14.0 / 3);
  EXPECT_DOUBLE_EQ(m.sd, std::sqrt(76.0 / 3));
  const double half = kWilsonZ * std::sqrt(76.0 / 3) / std::sqrt(3.0);
  EXPECT_DOUBLE_EQ(m.lower, 14.0 / 3 - half);
  EXPECT_DOUBLE_EQ(m.upper, 14.0 / 3 + half);
}

TEST(MinimumAbundance, EdgeCases) {
  // Every run extinct from year 1: a minimum of 0 with no spread.
  const MinimumAbundance extinct = Summarize({{0, 0, 0}, {0, 0, 0}}, 0, 3).minimum;
  EXPECT_EQ(extinct.mean, 0);
  EXPECT_EQ(extinct.sd, 0);
  EXPECT_EQ(extinct.lower, 0);
  EXPECT_EQ(extinct.upper, 0);
  // One run: its minimum, without a spread or an interval.
  const MinimumAbundance one = Summarize({{5, 3, 8}}, 0, 3).minimum;
  EXPECT_EQ(one.runs, 1);
  EXPECT_EQ(one.mean, 3);
  EXPECT_TRUE(std::isnan(one.sd) && std::isnan(one.lower) && std::isnan(one.upper));
  // No run: no figure.
  EXPECT_TRUE(std::isnan(Summarize({}, 0, 3).minimum.mean));
}

TEST(RiskCurve, RunsBelowEachThresholdByEachYear) {
  const RiskCurve risk = Summarize(kThree, 0, 5, {2, 2}).risk;
  EXPECT_EQ(risk.largest_count, 15);
  ASSERT_EQ(risk.thresholds.size(), 16u);
  EXPECT_EQ(risk.thresholds.front(), 0);
  EXPECT_EQ(risk.thresholds.back(), 15);
  ASSERT_EQ(risk.curves.size(), 2u);
  EXPECT_EQ(risk.curves[0].year, 2);
  EXPECT_EQ(risk.curves[1].year, 5);
  // A run counts at threshold T once a count of it was under T, as for --quasi.
  const struct {
    size_t curve;
    int32_t threshold, below;
  } cases[] = {{1, 0, 0}, {1, 1, 1}, {1, 4, 1}, {1, 5, 2}, {1, 10, 2}, {1, 11, 3}, {1, 15, 3},
               {0, 0, 0}, {0, 4, 0}, {0, 5, 1}, {0, 7, 1}, {0, 8, 2},  {0, 11, 2}, {0, 12, 3}};
  for (const auto& c : cases) {
    const Proportion& p = risk.curves[c.curve].below[static_cast<size_t>(c.threshold)];
    EXPECT_EQ(p.k, c.below) << "year " << risk.curves[c.curve].year << ", T " << c.threshold;
    EXPECT_EQ(p.n, 3);
  }
  // Every threshold of a batch whose runs all died out at once: only 0, below which no run is.
  const RiskCurve extinct = Summarize({{0, 0}, {0, 0}, {0, 0}}, 0, 2).risk;
  EXPECT_EQ(extinct.thresholds, std::vector<int32_t>{0});
  EXPECT_EQ(extinct.curves.at(0).below.at(0).k, 0);
  // Runs that die out later are all below 1, with the interval's upper bound exactly 1.
  const RiskCurve later = Summarize({{5, 0}, {3, 0}}, 0, 2).risk;
  EXPECT_EQ(later.curves.at(0).below.at(1).k, 2);
  EXPECT_EQ(later.curves.at(0).below.at(1).upper, 1);
  // One run: a share of 0 or 1.
  const RiskCurve one = Summarize({{4, 2, 6}}, 0, 3).risk;
  EXPECT_EQ(one.curves.at(0).below.at(2).p, 0);
  EXPECT_EQ(one.curves.at(0).below.at(3).p, 1);
}

TEST(RiskCurve, ThresholdsThinnedAboveOneHundred) {
  EXPECT_EQ(RiskThresholds(0), std::vector<int32_t>{0});
  EXPECT_EQ(RiskThresholds(100).size(), 101u);
  const std::vector<int32_t> wide = RiskThresholds(1000);
  ASSERT_EQ(wide.size(), 201u);
  EXPECT_EQ(wide[100], 100);
  EXPECT_EQ(wide[101], 109);
  EXPECT_EQ(wide.back(), 1000);
  // Steps shorter than 1 are kept once: 101..150 follow 100.
  const std::vector<int32_t> narrow = RiskThresholds(150);
  ASSERT_EQ(narrow.size(), 151u);
  EXPECT_EQ(narrow.back(), 150);
  EXPECT_EQ(RiskThresholds(INT32_MAX).back(), INT32_MAX);
}

TEST(RiskCurve, YearOutsideTheHorizonIsRefused) {
  EXPECT_RUN_ERROR(Summarize(kThree, 0, 5, {6}), "year 6 lies outside the years 1..5 of the runs");
  EXPECT_RUN_ERROR(Summarize(kThree, 0, 5, {0}), "year 0 lies outside the years 1..5 of the runs");
}

TEST(RiskCurve, YearListsRead) {
  const struct {
    const char* text;
    bool read;
    std::vector<int32_t> years;
  } cases[] = {
      {"10,50", true, {10, 50}}, {"", true, {}},      {"7", true, {7}},          {"0", false, {}},
      {"10,", false, {}},        {"1,,2", false, {}}, {" 10", false, {}},        {"-1", false, {}},
      {"1.5", false, {}},        {"a", false, {}},    {"99999999999", false, {}}};
  for (const auto& c : cases) {
    std::vector<int32_t> years;
    EXPECT_EQ(ParseRiskYears(c.text, years), c.read) << c.text;
    if (c.read) {
      EXPECT_EQ(years, c.years) << c.text;
    }
  }
}

TEST(RiskCsv, CurvesAndTheTimeToQuasiExtinction) {
  // Without a quasi threshold: the rows of the curves of years 2 and 5.
  const std::string plain = RiskCsv(Summarize(kThree, 0, 5, {2}));
  EXPECT_EQ(plain.rfind(kRiskCsvHeader, 0), 0u);
  EXPECT_EQ(std::count(plain.begin(), plain.end(), '\n'), 1 + 2 * 16);
  EXPECT_NE(plain.find("\n5,5,2,0.6666666666666666,"), std::string::npos) << plain;
  // With --quasi 5 the runs below 5 by every year join them, each (threshold, year) once, in
  // order of year and threshold.
  const std::string quasi = RiskCsv(Summarize(kThree, 5, 5, {2}));
  EXPECT_EQ(std::count(quasi.begin(), quasi.end(), '\n'), 1 + 2 * 16 + 3);
  std::string rows;
  for (size_t at = quasi.find('\n'); at + 1 < quasi.size(); at = quasi.find('\n', at + 1)) {
    const std::string row = quasi.substr(at + 1, quasi.find('\n', at + 1) - at - 1);
    const size_t k = row.find(',', row.find(',') + 1);
    if (row.rfind("5,", 0) == 0) rows += row.substr(0, row.find(',', k + 1)) + ' ';
  }
  EXPECT_EQ(rows, "5,1,0 5,2,1 5,3,2 5,4,2 5,5,2 ");
  EXPECT_NE(quasi.find("\n4,2,0,0,0,"), std::string::npos);
  EXPECT_NE(quasi.find("\n5,1,0,0,0,0.5614970317550454\n"), std::string::npos) << quasi;
}

TEST(RiskReport, FiguresInTheReportAndThePrintedSummary) {
  const BatchSummary s = Summarize(kThree, 0, 5, {2});
  const nlohmann::ordered_json report = ReportJson(s, nullptr);
  const auto& m = report["expected_minimum_abundance"];
  EXPECT_EQ(m["runs"], 3);
  EXPECT_EQ(m["mean"].get<double>(), s.minimum.mean);
  EXPECT_EQ(m["ci95_upper"].get<double>(), s.minimum.upper);
  const auto& risk = report["risk_curve"];
  EXPECT_EQ(risk["largest_count"], 15);
  EXPECT_EQ(risk["thresholds"].size(), 16u);
  EXPECT_EQ(risk["curves"][0]["year"], 2);
  EXPECT_EQ(risk["curves"][1]["runs_below"][11], 3);
  EXPECT_EQ(risk["curves"][1]["probability"][5].get<double>(), 2.0 / 3);
  EXPECT_NE(HumanReport(s).find("expected minimum abundance: 4.667 (95% CI -1.029 to 10.36, 3 "
                                "runs)\n"),
            std::string::npos)
      << HumanReport(s);
  EXPECT_NE(
      HumanReport(Summarize({{5, 3, 8}}, 0, 3)).find("expected minimum abundance: 3 (1 run)\n"),
      std::string::npos);
}

TEST(RiskSvg, OneCurveAndBandPerYearWithTitlesAndCaption) {
  const BatchSummary s = Summarize(kThree, 0, 5, {2});
  const std::string svg = RiskSvg(s.risk, s.runs, "42");
  const auto count = [&](const std::string& part) {
    size_t n = 0;
    for (size_t at = svg.find(part); at != std::string::npos; at = svg.find(part, at + 1)) ++n;
    return n;
  };
  EXPECT_EQ(svg.rfind("<svg xmlns=\"http://www.w3.org/2000/svg\"", 0), 0u);
  EXPECT_EQ(svg.substr(svg.size() - 7), "</svg>\n");
  EXPECT_EQ(count("<polyline class=\"curve\""), 2u);
  EXPECT_EQ(count("<polygon class=\"interval\""), 2u);
  EXPECT_EQ(count(">by year 2</text>"), 1u);
  EXPECT_EQ(count(">by year 5</text>"), 1u);
  EXPECT_EQ(count("class=\"axis-title\""), 2u);
  EXPECT_EQ(count(">threshold (animals)</text>"), 1u);
  EXPECT_EQ(count("3 runs, seed 42</text>"), 1u);
  // The horizon's curve starts at 0 at threshold 0 and ends at 1 at 15: the plot's corners.
  EXPECT_NE(svg.find("points=\"70.00,390.00 "), std::string::npos);
  EXPECT_NE(svg.find(" 560.00,46.00\" fill=\"none\""), std::string::npos);
  EXPECT_EQ(count("read from an output file"), 0u);
  EXPECT_NE(RiskSvg(s.risk, 1, "").find("1 run, read from an output file</text>"),
            std::string::npos);
}

}  // namespace
}  // namespace marlune
