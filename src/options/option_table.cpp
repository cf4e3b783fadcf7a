/*
 * Builds the single table of batch options and derives from it the lookups, messages, checks and
 * JSON that front ends need. The table is filled once and then read only, so the functions here
 * share no state that changes. Names are compared in their dashed spelling, which is how
 * underscored spellings find the same row. A row's kind selects the check made on a text, and its
 * places bits decide in which lists of names it appears. A mistyped name goes through OptionNames
 * and NearestName to become a message with a hint. OptionsJson writes the same rows out, so a row
 * added to the table reaches the JSON without further code.
 */
#include "options/option_table.hpp"

#include <algorithm>
#include <nlohmann/json.hpp>

#include "analysis/message_text.hpp"
#include "analysis/parameters.hpp"
#include "model/error.hpp"
#include "model/numtext.hpp"

namespace marlune {

namespace {

// The four place bits together, 1 + 2 + 4 + 8 = 15. A row that lacks one place masks it out:
// kEverywhere & ~kDesign is 11, the same value as naming the other three.
constexpr unsigned kEverywhere = kCommandLine | kTableColumn | kDesign | kPackage;

// A set integer pointer marks a parameter of whole numbers. The row's syntax text and its integer
// flag both come from this test, so the two cannot disagree.
constexpr bool IsIntegerParameter(const ParameterInfo& p) {
  return p.integer != nullptr;
}

// An example text of each parameter, in the order of kParameters: a value near the default.
constexpr std::array<const char*, kParameters.size()> kParameterExamples = {
    "30",     "0.7", "0.9", "8",    "2",   "0.002", "1.4",
    "0.0002", "2.5", "0.9", "0.02", "1.5", "5",     "0.5"};

// An example text of each event option, in the order of kEventOptions.
constexpr std::array<const char*, kEventOptions.size()> kEventExamples = {
    "0.02",
    "0.03",
    "0.5",
    "0.3",
    "0.1:0.5:0.8",
    "2@5-20",
    "2",
    "3@10,12@5-10/5",
    "0.01",
    "step-cost.csv",
    "f",
    "25",
    "surv-prob=normal(0.02)",
    "5@8,10-12,14->30,20@2-20/2"};

}  // namespace

// The lambda fills the rows through one running index, so their order in the source is their order
// in lists, hints and the JSON. kBatchOptionCount counts the 11 rows between the parameters and
// the event options and the 2 after them by hand. A row added without raising the count writes
// past the array; a count too high leaves a blank row whose null name FindOption would compare.
const std::array<OptionInfo, kBatchOptionCount> kBatchOptions = [] {
  std::array<OptionInfo, kBatchOptionCount> rows{};
  size_t i = 0;
  // The loop must take each element by reference: the row keeps &p, which has to point into
  // kParameters and not at a copy that ends with the iteration.
  for (const ParameterInfo& p : kParameters) {
    // The parameters come first, so here i is also the position in kParameters and picks the
    // matching example. An example list shorter than kParameters would still compile and leave
    // null pointers at its end.
    const char* example = kParameterExamples[i];
    rows[i++] = {p.name,
                 OptionKind::kParameter,
                 IsIntegerParameter(p) ? "an integer" : "a number",
                 p.help,
                 false,
                 IsIntegerParameter(p),
                 kEverywhere,
                 nullptr,
                 &p,
                 nullptr,
                 example};
  }
  // The map's levels are file names: a design lists them, never spaces them.
  rows[i++] = {"map",
               OptionKind::kMap,
               "a file name",
               "habitat map file",
               false,
               false,
               kEverywhere & ~kDesign,
               nullptr,
               nullptr,
               nullptr,
               "map.txt"};
  // No kDesign bit although the values are whole numbers: the integer flag alone does not make an
  // option a factor of a design.
  rows[i++] = {"seed",
               OptionKind::kSeed,
               "a whole number from 0 to 4294967295",
               "seed of the generator; default: the clock (a sweep: derived from the sweep's seed)",
               false,
               true,
               kCommandLine | kTableColumn | kPackage,
               nullptr,
               nullptr,
               nullptr,
               "42"};
  rows[i++] = {"start",
               OptionKind::kStart,
               "a cell COL,ROW (two whole numbers, 1 or more)",
               "start cell of every run: COL,ROW (1-based, on the map)",
               false,
               false,
               kCommandLine | kTableColumn | kPackage,
               nullptr,
               nullptr,
               nullptr,
               "10,12"};
  rows[i++] = {"start-grid",
               OptionKind::kStartGrid,
               "a file name",
               "grid of the number of animals on every cell at the start of each run (map text "
               "or raster of the map's size); replaces n-ini and start",
               false,
               false,
               kCommandLine | kTableColumn | kPackage,
               "start_grid",
               nullptr,
               nullptr,
               "start-grid.txt"};
  rows[i++] = {"years",
               OptionKind::kYears,
               "a number of years (a whole number from 1 to 10000)",
               "years each run lasts (1..10000)",
               false,
               true,
               kEverywhere,
               nullptr,
               nullptr,
               nullptr,
               "30"};
  // This row has no kTableColumn bit because a table's "landscape" column belongs to the schedule
  // row below. With the bit set, OptionNames would list "landscape" twice for a table.
  rows[i++] = {"landscape",
               OptionKind::kLandscape,
               "YEAR:FILE (a year from 1 to 10000, a colon, a map file)",
               "YEAR:FILE: from the start of year YEAR the habitat codes come from map FILE "
               "(repeatable, years rising)",
               true,
               false,
               kCommandLine | kPackage,
               nullptr,
               nullptr,
               nullptr,
               "20:map.txt"};
  // In a table the column "landscape" names a schedule, as --landscape-schedule does.
  rows[i++] = {"landscape-schedule",
               OptionKind::kSchedule,
               "a file name",
               "CSV file of the landscape's changes: columns year,map (map names relative to "
               "the file)",
               false,
               false,
               kCommandLine | kTableColumn,
               "landscape",
               nullptr,
               nullptr,
               "schedule.csv"};
  rows[i++] = {"target-width",
               OptionKind::kTargetWidth,
               "a width (a number above 0, at most 1)",
               "after n-sim runs, go on until the 95 % interval of the extinction probability is "
               "at most this wide (above 0, at most 1); needs max-sim",
               false,
               false,
               kEverywhere,
               "target_width",
               nullptr,
               nullptr,
               "0.5"};
  rows[i++] = {"max-sim",
               OptionKind::kMaxSim,
               "a number of runs (a whole number, 1 or more)",
               "the most runs a batch with target-width makes (n-sim or more)",
               false,
               true,
               kEverywhere,
               "max_sim",
               nullptr,
               nullptr,
               "4"};
  // The limits are options of the command line alone: a sweep's rows and the packages' batches
  // run under the defaults.
  rows[i++] = {"max-animals",
               OptionKind::kMaxAnimals,
               "a number of animals (a whole number from 1 to 2147483647)",
               "the most animals a run holds (default 100000000, about 2 GB at 20 bytes an "
               "animal, beyond any realistic study): a larger start population or supplement is "
               "refused before the batch, a population growing past it stops the run "
               "(Out of memory)",
               false,
               true,
               kCommandLine,
               nullptr,
               nullptr,
               nullptr,
               "1000000"};
  rows[i++] = {"max-cells",
               OptionKind::kMaxCells,
               "a number of cells (a whole number, 1 or more)",
               "the most cells (columns times rows) a map or start grid may have (default "
               "400000000, about 2.4 GB at 6 bytes a cell, beyond any realistic study): a larger "
               "one is refused from its header, before its cells are read (Out of memory)",
               false,
               true,
               kCommandLine,
               nullptr,
               nullptr,
               nullptr,
               "10000"};
  for (const EventOptionInfo& e : kEventOptions) {
    // By now i has moved past the earlier rows, so the example's position is worked out from the
    // element's address. This too relies on e being a reference into kEventOptions.
    const char* example = kEventExamples[static_cast<size_t>(&e - kEventOptions.data())];
    // Whole-number event options are told by name, so a new one has to be added to the comparison
    // below or its integer flag stays false. An event option that is not numeric loses only the
    // kDesign bit.
    rows[i++] = {
        e.name,
        OptionKind::kEvent,
        e.syntax,
        e.help,
        e.repeatable,
        std::string_view(e.name) == "harvest" || std::string_view(e.name) == "harvest-min-age",
        e.numeric ? kEverywhere : kEverywhere & ~kDesign,
        nullptr,
        nullptr,
        &e,
        example};
  }
  // The tables that scale the rates: by habitat code, and by the age and sex of an animal.
  rows[i++] = {"habitat-table",
               OptionKind::kHabitatTable,
               "a file name",
               "CSV file of the habitat codes' qualities: columns code,rep,surv,sett (multipliers "
               "of the maxima, 0 or more) and optionally capacity (the most animals a cell may "
               "hold for one more to settle); unlisted codes keep the model's rule",
               false,
               false,
               kCommandLine | kTableColumn | kPackage,
               nullptr,
               nullptr,
               nullptr,
               "habitat.csv"};
  rows[i++] = {"age-rates",
               OptionKind::kAgeRates,
               "a file name",
               "CSV file of multipliers of the reproduction and survival maxima by age and sex: "
               "columns age,sex,rep,surv (sex f, m or both); unlisted ages keep 1",
               false,
               false,
               kCommandLine | kTableColumn | kPackage,
               nullptr,
               nullptr,
               nullptr,
               "age-rates.csv"};
  return rows;
}();

// The kind's value is the index into the list, so the names must stand in the order of OptionKind.
// A kind inserted in the middle of the enum needs its name at the same position, otherwise the
// later kinds are misnamed.
const char* OptionKindName(OptionKind kind) {
  static constexpr const char* kKinds[] = {
      "parameter",   "map",       "seed",     "start",         "start-grid",
      "years",       "landscape", "schedule", "target-width",  "max-sim",
      "max-animals", "max-cells", "event",    "habitat-table", "age-rates"};
  return kKinds[static_cast<size_t>(kind)];
}

// The result can differ from option.name, so a caller that writes or matches table headers has to
// use this function. The null result must be tested before it is made into a string.
const char* TableColumnName(const OptionInfo& option) {
  if ((option.places & kTableColumn) == 0) return nullptr;
  // A table's "landscape" column is the schedule's.
  return option.kind == OptionKind::kSchedule ? "landscape" : option.name;
}

std::string DashedName(std::string_view name) {
  std::string dashed(name);
  std::replace(dashed.begin(), dashed.end(), '_', '-');
  return dashed;
}

std::string PackageName(std::string_view name) {
  std::string underscored(name);
  std::replace(underscored.begin(), underscored.end(), '-', '_');
  return underscored;
}

// The search ignores where an option may be given, so the caller checks the places bits itself. It
// matches row names, not column names: "landscape" finds the YEAR:FILE option, while the schedule
// is found as "landscape-schedule". The pointer leads into kBatchOptions, so it stays valid after
// the call and is not to be freed.
const OptionInfo* FindOption(std::string_view name) {
  const std::string dashed = DashedName(name);
  for (const OptionInfo& option : kBatchOptions) {
    if (dashed == option.name) return &option;
  }
  return nullptr;
}

// Pass a single place, not a combination: the bit test would accept several, but the spelling is
// chosen by comparing the whole value.
std::vector<std::string> OptionNames(OptionPlace place) {
  std::vector<std::string> names;
  for (const OptionInfo& option : kBatchOptions) {
    if ((option.places & place) == 0) continue;
    if (place == kTableColumn) {
      // The bit test above has already dropped options that are no column, so TableColumnName
      // cannot return null here.
      names.emplace_back(TableColumnName(option));
    } else {
      names.push_back(place == kPackage ? PackageName(option.name) : option.name);
    }
  }
  return names;
}

std::optional<std::string> NearestName(std::string_view name,
                                       const std::vector<std::string>& names) {
  // Levenshtein distance of the dashed spellings; a near name is at most a third of the typed
  // one away (at least one edit, at most three).
  const std::string typed = DashedName(name);
  // Keeps a single row of the edit table instead of the whole of it: row[j] is the distance
  // between the part of a read so far and the first j characters of b.
  const auto distance = [](const std::string& a, const std::string& b) {
    std::vector<size_t> row(b.size() + 1);
    // Before any character of a is read, reaching j characters of b takes j insertions.
    for (size_t j = 0; j <= b.size(); ++j) row[j] = j;
    for (size_t i = 1; i <= a.size(); ++i) {
      size_t diagonal = row[0];
      row[0] = i;
      for (size_t j = 1; j <= b.size(); ++j) {
        // The old row[j] is saved before it is overwritten, because it is the diagonal value for
        // the next column.
        const size_t above = row[j];
        // The three choices are dropping a character of a, inserting one of b, and replacing one
        // by the other, which is free when they are equal. Two swapped letters therefore cost two
        // edits.
        row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
        diagonal = above;
      }
    }
    return row[b.size()];
  };
  // Up to 5 typed characters allow one edit, 6 to 8 allow two, and 9 or more allow three. So
  // "yers" is near "years" (distance 1, limit 1), but "yeras" is not (distance 2, limit 1).
  const size_t limit = std::clamp<size_t>(typed.size() / 3, 1, 3);
  std::optional<std::string> best;
  // Starting one above the limit lets the single comparison in the loop do both jobs: it rejects
  // names beyond the limit and keeps the nearest. Being strict, it leaves the earlier name in
  // place on a tie.
  size_t best_distance = limit + 1;
  for (const std::string& candidate : names) {
    const size_t d = distance(typed, DashedName(candidate));
    if (d < best_distance) {
      best_distance = d;
      // The candidate is kept in its own spelling, not the dashed one used for measuring, so a
      // hint for R or Python shows underscores.
      best = candidate;
    }
  }
  return best;
}

// Only names of the given place are offered, in that place's spelling. For "start-grdi" as a
// column the limit is 3 and "start-grid" is 2 edits away, so it qualifies as a hint.
std::string UnknownOptionText(std::string_view what, std::string_view name, OptionPlace place) {
  std::string text = "unknown " + std::string(what) + " " + QuotedText(name);
  if (const auto near = NearestName(name, OptionNames(place))) {
    text += "; did you mean " + QuotedText(*near) + "?";
  }
  return text;
}

// An engaged result is the message itself. The switch has no default label, so compilers that warn
// about unhandled enumerators can point out a kind added without a case; such a kind would
// otherwise pass as having no problem.
std::optional<std::string> OptionProblem(const OptionInfo& option, std::string_view text) {
  // Builds the message from the row's syntax text, which therefore has to read well after "is
  // not", as in "is not a file name".
  const auto not_a = [&] { return QuotedText(text) + " is not " + option.syntax; };
  switch (option.kind) {
    case OptionKind::kParameter:
      return std::nullopt;
    case OptionKind::kMap:
    case OptionKind::kStartGrid:
    case OptionKind::kSchedule:
    case OptionKind::kHabitatTable:
    case OptionKind::kAgeRates:
      if (text.empty()) return "the file name is empty";
      return std::nullopt;
    case OptionKind::kSeed:
      if (!ParseSeed(text, kMaxBatchSeed)) return not_a();
      return std::nullopt;
    case OptionKind::kStart:
      if (!ParseStartCell(text)) return not_a();
      return std::nullopt;
    case OptionKind::kYears: {
      const std::optional<uint64_t> years = ParseDecimal(text, MAX_HORIZON);
      // ParseDecimal is given only the upper bound, so a year count of 0 has to be refused here.
      if (!years || *years < 1) return not_a();
      return std::nullopt;
    }
    case OptionKind::kLandscape:
      if (!ParseLandscapeChange(text)) return not_a();
      return std::nullopt;
    case OptionKind::kTargetWidth:
      // This kind and kMaxSim take their wording from a function of their own instead of the row's
      // syntax text.
      if (!ParseTargetWidth(text)) return TargetWidthProblem(text);
      return std::nullopt;
    case OptionKind::kMaxSim:
      if (!ParseMaxSim(text)) return MaxSimProblem(text);
      return std::nullopt;
    case OptionKind::kMaxAnimals:
      if (!ParseMaxAnimals(text)) return not_a();
      return std::nullopt;
    case OptionKind::kMaxCells:
      if (!ParseMaxCells(text)) return not_a();
      return std::nullopt;
    case OptionKind::kEvent: {
      // A fresh object holds just this one text, so the range check below cannot report a problem
      // that comes from another option.
      EventOptions events;
      // The syntax is read first, and a text that fails it returns at once; the ranges are checked
      // only on values that were read.
      if (auto problem = ReadEventOption(option.name, text, events)) return problem;
      std::string problem = EventRangeProblem(events);
      if (problem.empty()) return std::nullopt;
      // The range messages name the kind of event; the option names it already.
      const std::string own = std::string(option.name) + ": ";
      // The prefix is cut only when it is the full option name with its colon and space. For the
      // option harvest, "harvest: " is removed, while a message that starts in another way is kept
      // whole.
      if (problem.starts_with(own)) problem.erase(0, own.size());
      return problem;
    }
  }
  return std::nullopt;
}

// The upper bound handed to ParseDecimal is what makes the narrowing cast below lossless; raising
// it would need a wider result type.
std::optional<int32_t> ParseMaxAnimals(std::string_view text) {
  const std::optional<uint64_t> animals = ParseDecimal(text, INT32_MAX);
  if (!animals || *animals < 1) return std::nullopt;
  return static_cast<int32_t>(*animals);
}

// The bound is the largest value of the type, so apart from the refusal of 0 this function sets no
// limit of its own.
std::optional<uint64_t> ParseMaxCells(std::string_view text) {
  const std::optional<uint64_t> cells = ParseDecimal(text, UINT64_MAX);
  if (!cells || *cells < 1) return std::nullopt;
  return cells;
}

// The text is split at its first colon, so the file name may hold more of them: "20:C:/maps/a.txt"
// gives year 20 and "C:/maps/a.txt". "20:" is refused because nothing follows the colon, and so is
// a text with no colon.
std::optional<std::pair<int32_t, std::string>> ParseLandscapeChange(std::string_view text) {
  const size_t colon = text.find(':');
  if (colon == std::string_view::npos || colon + 1 == text.size()) return std::nullopt;
  const std::optional<uint64_t> year = ParseDecimal(text.substr(0, colon), MAX_HORIZON);
  if (!year || *year < 1) return std::nullopt;
  return std::pair{static_cast<int32_t>(*year), std::string(text.substr(colon + 1))};
}

// An ordered_json keeps its keys in the order they are assigned, so the order of the lines below
// is the order in the output.
std::string OptionsJson() {
  using json = nlohmann::ordered_json;
  const ParameterTexts defaults;
  json list = json::array();
  for (const OptionInfo& option : kBatchOptions) {
    json row;
    row["name"] = option.name;
    row["package_name"] = PackageName(option.name);
    row["kind"] = OptionKindName(option.kind);
    row["syntax"] = option.syntax;
    row["help"] = option.help;
    if (option.parameter != nullptr) {
      // The parameter's text is a pointer to a member of ParameterTexts. The arrow binds tighter
      // than .*, so the member is fetched first and then applied to the defaults.
      row["default"] = defaults.*option.parameter->text;
    } else if (option.kind == OptionKind::kMap) {
      row["default"] = defaults.MAPNAME;
    } else if (option.kind == OptionKind::kStart) {
      row["default"] = std::to_string(START_X) + "," + std::to_string(START_Y);
    } else if (option.kind == OptionKind::kYears) {
      row["default"] = std::to_string(MAX_YEARS);
    } else if (option.kind == OptionKind::kMaxAnimals) {
      row["default"] = std::to_string(kDefaultMaxAnimals);
    } else if (option.kind == OptionKind::kMaxCells) {
      row["default"] = std::to_string(kDefaultMaxCells);
    } else {
      // The key is still written, as null, so that each row has the same keys. The seed is one
      // such option: its default is no fixed text.
      row["default"] = nullptr;
    }
    row["example"] = option.example;
    row["repeatable"] = option.repeatable;
    // Numeric is read from the kDesign bit and so equals "design" below; giving an option that bit
    // also declares it numeric to the programs that read this.
    row["numeric"] = (option.places & kDesign) != 0;
    row["integer"] = option.integer;
    row["command_line"] = (option.places & kCommandLine) != 0;
    row["table_column"] =
        TableColumnName(option) != nullptr ? json(TableColumnName(option)) : json(nullptr);
    row["design"] = (option.places & kDesign) != 0;
    row["package"] = (option.places & kPackage) != 0;
    list.push_back(row);
  }
  // The indent is two spaces. dump throws on a string that is not valid UTF-8, so the texts in the
  // table have to be UTF-8.
  return list.dump(2) + '\n';
}

}  // namespace marlune
