/*
 * Fills a BatchEvents by hand and checks how it appears in the JSON report, in the report's text
 * and in the short printed report. The summary beside it comes from two runs of two years,
 * matching the four yearly records, and the totals are set by hand to agree with those records.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "analysis/report.hpp"

namespace marlune {
namespace {

BatchEvents SomeEvents() {
  BatchEvents events;
  events.texts = {{"harvest", "3@2-9/2"}, {"catastrophe", "0.1:0.5:1"}};
  events.options.HARVEST = Harvest{3, -1, {2, 9, 2}, 0, 0};
  events.options.CATASTROPHES = {{0.1, 0.5, 1}};
  events.seed = 77;
  events.totals.harvested = 6;
  events.totals.catastrophe_years = 1;
  events.totals.extinct_struck = WilsonProportion(1, 1);
  events.totals.extinct_never_struck = WilsonProportion(0, 1);
  // Each record starts with its run and year. The harvests of 3 in year 2 of both runs make the
  // total of 6. The sum 0.1 + 0.2 is not the double 0.3, so it needs all 17 digits to read back
  // equal, and 1e-300 needs its exponent.
  events.years = {{1, 1, 0.1 + 0.2, 0.8, 0, 0, 0},
                  {1, 2, 1e-300, 0.5, 1, 3, 0},
                  {2, 1, 0.95, 0.8, 0, 0, 0},
                  {2, 2, 0.95, 0.8, 0, 3, 0}};
  return events;
}

// The report's text writes each year's events itself, one line each; read back, it is the
// report as JSON, records and all.
TEST(ReportEvents, TextReadsBackAsTheJson) {
  const BatchSummary summary = Summarize({{5, 0}, {4, 3}}, 0, 2);
  BatchOrigin origin;
  origin.events = SomeEvents();
  const std::string text = ReportText(summary, &origin);
  EXPECT_EQ(nlohmann::ordered_json::parse(text), ReportJson(summary, &origin));
  // Parsing ignores line breaks, so the layout of one record per line is checked in the raw text.
  EXPECT_NE(
      text.find("\n      [1,1,0.30000000000000004,0.8,0,0,0],\n      [1,2,1e-300,0.5,1,3,0],"),
      std::string::npos)
      << text;
  const nlohmann::ordered_json events = ReportJson(summary, &origin)["events"];
  EXPECT_EQ(events["options"]["harvest"]["text"], "3@2-9/2");
  EXPECT_EQ(events["options"]["catastrophe"]["text"], nlohmann::ordered_json::array({"0.1:0.5:1"}));
  // An option not given still has its key: empty lists where it can be repeated, otherwise a null
  // text and its value in force.
  EXPECT_EQ(events["options"]["supplement"],
            nlohmann::ordered_json::parse(R"({"text": [], "value": []})"));
  EXPECT_EQ(events["options"]["ev-surv"],
            nlohmann::ordered_json::parse(R"({"text": null, "value": 0})"));

  // No records: an empty list. Without events, no key.
  origin.events->years.clear();
  EXPECT_EQ(nlohmann::ordered_json::parse(ReportText(summary, &origin)),
            ReportJson(summary, &origin));
  origin.events.reset();
  EXPECT_FALSE(ReportJson(summary, &origin).contains("events"));
}

// The short report tells what the options in force did, before its last line.
TEST(ReportEvents, ShortReportTellsTheEventsInForce) {
  const BatchSummary summary = Summarize({{5, 0}, {4, 3}}, 0, 2);
  BatchEvents events = SomeEvents();
  const std::string plain = HumanReport(summary);
  const std::string last = "extinction probability: 0.50\n";
  // Checked first, because the subtraction below is only right if the report ends with this line.
  ASSERT_TRUE(plain.ends_with(last));
  const std::string head = plain.substr(0, plain.size() - last.size());
  EXPECT_EQ(HumanReport(summary, &events),
            head +
                "animals harvested: 6\n"
                "years with a catastrophe: 1 of 4 run-years\n"
                "extinct among runs struck by a catastrophe: 1 of 1 runs (1.0000, 95% CI 0.2065 "
                "to 1.0000)\n"
                "extinct among runs never struck: 0 of 1 runs (0.0000, 95% CI 0.0000 to 0.7935)\n" +
                last);
  // The totals for harvest and catastrophes stay set, yet their lines must go: the options decide
  // which lines appear, not the totals.
  events.options.CATASTROPHES.clear();
  events.options.HARVEST.reset();
  events.options.SUPPLEMENTS = {Supplement{2, 1, 1, {}}};
  events.totals.added = 4;
  EXPECT_EQ(HumanReport(summary, &events), head + "animals added: 4\n" + last);
}

}  // namespace
}  // namespace marlune
