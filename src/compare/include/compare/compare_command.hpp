#pragma once

#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

namespace marlune {

// The options of the "compare" command, which sets scenarios of a finished sweep side by side.
// Exactly one of three questions: two scenarios A and B (B - A), every scenario against a
// baseline, or the extinction probability against a varied parameter.
struct CompareOptions {
  std::string dir;                     // the sweep's folder
  std::vector<std::string> scenarios;  // A and B
  std::optional<std::string> baseline;
  std::optional<std::string> plot_by;  // a parameter or option the scenarios vary
  std::optional<std::string> group;    // with plot_by: one line per value of this one
  std::optional<std::string> csv, json, svg, png;
};

// The options as R and Python pass them: every text, "" for one not given; a single scenario
// is kept, for the command's refusal. The table goes to `csv`.
CompareOptions PackageCompareOptions(const std::string& dir, const std::string& a,
                                     const std::string& b, const std::string& baseline,
                                     const std::string& plot_by, const std::string& group,
                                     const std::string& csv, const std::string& svg);

// The measures compared, as the CSV and JSON name them.
inline constexpr const char* kCompareMeasures[] = {"extinction_probability", "ema", "final_mean"};

// Runs the comparison: returns the table the command prints and writes the files asked for,
// each whole or not at all. Throws RunError with the message the command prints after
// "error: ".
std::string CompareScenarios(const CompareOptions& options);

// CompareScenarios for the command line: the table on `out`, exit status 0; or "error: " and
// the message on `err`, exit status 1.
int RunCompare(const CompareOptions& options, std::ostream& out, std::ostream& err);

}  // namespace marlune
