#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "analysis/event_options.hpp"
#include "model/parameters.hpp"

namespace marlune {

// How the text of an option is read.
enum class OptionKind {
  kParameter,     // one of the fourteen parameter texts, read as the window reads its edit box
  kMap,           // the habitat map: a file name, not empty
  kSeed,          // the generator's seed, 0..4294967295 in decimal digits
  kStart,         // a start cell "COL,ROW"
  kStartGrid,     // a grid of counts: a file name
  kYears,         // the horizon: decimal digits, 1..MAX_HORIZON
  kLandscape,     // a change of landscape "YEAR:FILE"
  kSchedule,      // a landscape schedule: a CSV file name
  kTargetWidth,   // the target width of the extinction probability's interval
  kMaxSim,        // the most runs of a batch with a target width
  kMaxAnimals,    // the most animals a run holds: decimal digits, 1..2147483647
  kMaxCells,      // the most cells of a map or grid: decimal digits, 1 or more
  kEvent,         // an event or management option, read by ReadEventOption
  kHabitatTable,  // a habitat table: a CSV file name
  kAgeRates,      // rates by age and sex: a CSV file name
};

// Where an option may be given besides the command line of a batch.
enum OptionPlace : unsigned {
  kCommandLine = 1,  // an option of marlune-cli's batch
  kTableColumn = 2,  // a column of a scenario table (and so of --set in a design)
  kDesign = 4,       // a factor a design may vary (--vary)
  kPackage = 8,      // an argument of the R and Python batch functions
};

// One option of a batch: everything every front end needs to take it, check it and report it.
// Names are spelled with dashes on the command line and in tables ("start-grid"), with
// underscores in R and Python ("start_grid"); the one is the other with each '-' turned into
// '_'. A few columns were first spelled with underscores; tables may still spell any column
// either way.
struct OptionInfo {
  const char* name;  // "n-ini", "start-grid", "ev-surv"
  OptionKind kind;
  const char* syntax;  // what a text of the option is, as the messages and the docs say it
  const char* help;
  bool repeatable;  // given several times (a table cell: texts separated by ";")
  bool integer;     // a numeric option whose values are whole numbers (a design rounds)
  unsigned places;  // OptionPlace bits
  // The key of the option in a sweep's scenario record, where that differs from the name: the
  // records of sweeps made before the names were unified must still match.
  const char* record_key;
  const ParameterInfo* parameter;  // kParameter rows
  const EventOptionInfo* event;    // kEvent rows
  // A text of the option that a batch on the bundled map takes, for the docs and the tests that
  // give every option to every front end. A file it names is one the docs' example folder has.
  const char* example;
};

// The rows: the fourteen parameters in the window's order, the map, the seed, the batch's
// options, its limits, the event and management options and the tables of the rates.
inline constexpr size_t kBatchOptionCount = kParameters.size() + 11 + kEventOptions.size() + 2;
extern const std::array<OptionInfo, kBatchOptionCount> kBatchOptions;

// The option of that name, spelled with dashes or underscores; nullptr for any other.
const OptionInfo* FindOption(std::string_view name);

// The name with each '_' turned into '-' ("start_grid" -> "start-grid").
std::string DashedName(std::string_view name);
// The name as R and Python spell it: each '-' turned into '_'.
std::string PackageName(std::string_view name);

// The name among `names` nearest to `name` (fewest edits, after dashes and underscores are
// made alike), when it is near enough to be a likely typing error; empty otherwise.
std::optional<std::string> NearestName(std::string_view name,
                                       const std::vector<std::string>& names);
// The names of the options given at `place`, as spelled there (underscores for kPackage).
std::vector<std::string> OptionNames(OptionPlace place);
// "unknown WHAT \"NAME\"", followed by "; did you mean \"NEAR\"?" when an option of `place` is
// near. E.g. UnknownOptionText("column", "start-grdi", kTableColumn).
std::string UnknownOptionText(std::string_view what, std::string_view name, OptionPlace place);

// What is wrong with a text of the option, as far as the text alone tells: its syntax and the
// ranges that do not depend on the map or the parameters (a harvest of 150 %, a catastrophe of
// probability 2). Empty when nothing is. A parameter text is never wrong here: the model reads
// every text, and WarningFor tells what it makes of one. A file is not opened.
std::optional<std::string> OptionProblem(const OptionInfo& option, std::string_view text);

// The kind as the JSON of the table and the packages name it: "parameter", "start-grid", ...
const char* OptionKindName(OptionKind kind);
// The option's column in a scenario table ("landscape" for the schedule); nullptr for an option
// that is no column.
const char* TableColumnName(const OptionInfo& option);

// The limits of a batch as every front end takes them: decimal digits, 1 or more; at most
// 2147483647 animals. Empty for any other text.
std::optional<int32_t> ParseMaxAnimals(std::string_view text);
std::optional<uint64_t> ParseMaxCells(std::string_view text);

// A change of landscape "YEAR:FILE": a year of the horizon's range in decimal digits, a colon
// and a file name that is not empty.
std::optional<std::pair<int32_t, std::string>> ParseLandscapeChange(std::string_view text);

// The table as JSON, for programs that build their forms from it: a list of the options with
// their names (command line and packages), kind, syntax, help, default, whether they repeat,
// whether they are whole numbers, and where they may be given.
std::string OptionsJson();

}  // namespace marlune
