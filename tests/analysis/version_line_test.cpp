#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>

#include "analysis/report.hpp"
#include "analysis/version_line.hpp"
#include "model/version.hpp"

namespace marlune {
namespace {

// The version line and the report's program name the same build: its version and, from a
// checkout, its revision; without one the line has no brackets and the report no key.
TEST(VersionLine, LineAndReportNameTheSameBuild) {
  const std::string revision = Revision();
  const std::string expected =
      std::string("marlune-cli ") + kVersion + (revision.empty() ? "" : " (git " + revision + ")");
  EXPECT_EQ(VersionLine("marlune-cli"), expected);
  EXPECT_EQ(VersionLine("marlune"), "marlune " + VersionText());

  nlohmann::ordered_json program = {{"name", "marlune"}, {"version", kVersion}};
  if (!revision.empty()) program["revision"] = revision;
  const BatchSummary summary = Summarize({{5, 0}, {4, 3}}, 0, 2);
  EXPECT_EQ(ReportJson(summary, nullptr)["program"], program);
}

}  // namespace
}  // namespace marlune
