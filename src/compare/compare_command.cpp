/*
 * Compares the scenarios of a sweep, either in pairs or as extinction probability plotted against
 * one parameter, and renders the result as a text table, CSV, JSON, SVG and PNG. RunCompare turns
 * refusals into an exit code, CompareScenarios checks the options, and PlotBy or ComparePairs then
 * does the work. Both open the folder through SweepRows, read the runs, build their results in
 * memory and hand the rendered texts to WriteFiles before they return the table. Refusals travel
 * as RunError, so bad input found while reading stops the command before an output file is opened.
 */
#include "compare/compare_command.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <ostream>

#include "analysis/atomic_file.hpp"
#include "analysis/csv_records.hpp"
#include "analysis/output_reader.hpp"
#include "analysis/report.hpp"
#include "compare/compare_svg.hpp"
#include "compare/differences.hpp"
#include "figures/png.hpp"
#include "model/doubletext.hpp"
#include "model/error.hpp"
#include "model/parameters.hpp"
#include "model/proportion.hpp"
#include "sweep/sweep_folder.hpp"

namespace marlune {

namespace {

namespace fs = std::filesystem;
using json = nlohmann::ordered_json;

// One finished scenario of the sweep: its record and the counts of its runs.
struct ScenarioRuns {
  std::string name;
  std::string folder;
  json record;
  uint64_t seed = 0;
  // Stays at this default when the record has no "years"; Read overwrites it otherwise.
  int32_t years = MAX_YEARS;
  std::vector<YearCounts> runs;
};

// The sweep as the comparison sees it: the table's rows, each done, failed or unfinished.
class SweepRows {
 public:
  explicit SweepRows(const std::string& dir) : dir_(dir) {
    std::error_code ec;
    if (!fs::is_directory(dir, ec)) throw RunError(dir + " is not a folder");
    // The folder is surveyed once, here; rows(), Row and Read work from this snapshot of the row
    // states.
    study_ = SurveySweep({dir});
    if (study_.rows.empty()) throw RunError(dir + ": the sweep's table has no rows");
  }

  const std::vector<RowStatus>& rows() const { return study_.rows; }

  // Finds a row by its exact scenario name, the first match winning. The reference points into
  // study_, so it must not outlive this object.
  const RowStatus& Row(const std::string& name) const {
    for (const RowStatus& row : study_.rows) {
      if (row.scenario == name) return row;
    }
    throw RunError(dir_ + ": the sweep has no scenario " + QuotedCell(name));
  }

  // The runs of a done scenario; a refusal naming it for any other.
  ScenarioRuns Read(const RowStatus& row) const {
    // This path serves the two refusals below; the results themselves are read from the folder
    // that study_ gives for the row.
    const std::string folder = (fs::path(dir_) / row.scenario).string();
    if (row.state == RowState::kPartial || row.state == RowState::kMissing) {
      throw RunError(folder +
                     " has no results yet; run the sweep to the end first (marlune-cli "
                     "status " +
                     dir_ + " lists the unfinished rows)");
    }
    if (row.state == RowState::kFailed) {
      throw RunError(folder + " failed (" + row.error + "): it has no runs to compare");
    }
    ScenarioRuns s;
    s.name = row.scenario;
    s.folder = study_.Folder(row);
    // A record that cannot be had becomes a JSON null, which fails the is_object test below and so
    // ends in the "has no seed" refusal.
    s.record = ReadScenarioRecord(s.folder).value_or(json());
    const std::string record_file = (fs::path(s.folder) / kScenarioRecordFile).string();
    // The order of the tests matters: contains must come before the [] lookup, which would
    // otherwise add a null "seed" to the record. Being unsigned is required because the seed is
    // read as uint64_t, so -3, 1.5 and the string "7" are all refused.
    if (!s.record.is_object() || !s.record.contains("seed") ||
        !s.record["seed"].is_number_unsigned()) {
      throw RunError(record_file + " has no seed");
    }
    s.seed = s.record["seed"].get<uint64_t>();
    // A row without a "years" option runs the model's horizon.
    if (s.record.contains("years")) {
      // The horizon may be stored as text or as a number; both become text so that one strict
      // parse serves them. The number 50 dumps as 50 and passes, while 50.0 stops the parse at the
      // point and is refused.
      const std::string text = s.record["years"].is_string() ? s.record["years"].get<std::string>()
                                                             : s.record["years"].dump();
      int32_t years = 0;
      const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), years);
      // A value too large for int32_t sets ec, and trailing characters leave end short of the
      // text's end: "12x" parses 12 but stops at the x. The range test comes last, since years
      // holds a parsed value only when the first two pass.
      if (ec != std::errc() || end != text.data() + text.size() || years < 1 ||
          years > MAX_HORIZON) {
        throw RunError(record_file + ": \"years\" is " + QuotedCell(text) +
                       ", not a horizon of 1 to " + std::to_string(MAX_HORIZON) + " years");
      }
      s.years = years;
    }
    // The sweep wrote the file; a row with supplements may bring a run back from 0.
    s.runs = ReadOutputFile((fs::path(s.folder) / "output.txt").string(), s.years,
                            s.record.contains("supplement"));
    // Later steps count on at least one run, for example as the number of trials in PlotBy's
    // proportion.
    if (s.runs.empty()) throw RunError(s.folder + "/output.txt holds no runs to compare");
    return s;
  }

 private:
  std::string dir_;
  StudyStatus study_;
};

// For the CSV files: a missing figure is carried as NaN through the comparison and written as NA.
std::string NumberText(double value) {
  if (std::isnan(value)) return "NA";
  return DoubleText(value);
}

// JSON has no NaN, so a missing figure becomes null.
json NumberJson(double value) {
  return std::isnan(value) ? json() : json(value);
}

// A figure for the printed table: four significant digits.
std::string Shown(double value) {
  // Zero is handled apart because negative zero compares equal to 0 but would print as "-0". Other
  // values go through %.4g, so 0.0123456 shows as 0.01235; the longest such text is far shorter
  // than the buffer.
  if (std::isnan(value)) return "NA";
  if (value == 0) return "0";
  char text[32];
  std::snprintf(text, sizeof text, "%.4g", value);
  return text;
}

// Tests the lower end alone: the two ends of an interval are taken to be missing together.
std::string IntervalShown(double lower, double upper) {
  if (std::isnan(lower)) return "NA";
  return "[" + Shown(lower) + ", " + Shown(upper) + "]";
}

// Fills with spaces up to width, counted in bytes. A text already that long is returned whole,
// with nothing cut and no space added, so it runs into the next column.
std::string Padded(std::string text, size_t width) {
  if (text.size() < width) text.append(width - text.size(), ' ');
  return text;
}

// A comparison of two scenarios, with what the reader needs to know about its pairing.
struct Comparison {
  // The names, the paired flag and the differences; this part alone is passed on to the SVG
  // drawing.
  ComparedPair pair;
  size_t runs_a = 0, runs_b = 0;
  int32_t years = 0;
  std::string note;  // why the runs are not paired; empty when they are
};

// Builds one comparison with a as the reference, so differences read as b minus a. The horizon and
// run counts are checked before any figure is computed, because runs of different length, or pairs
// without a counterpart, cannot be compared.
Comparison CompareRuns(const ScenarioRuns& a, const ScenarioRuns& b) {
  if (a.years != b.years) {
    throw RunError(a.folder + " runs " + std::to_string(a.years) + " years and " + b.folder + " " +
                   std::to_string(b.years) +
                   ": scenarios are compared at one horizon, so both need the same");
  }
  Comparison c;
  c.pair.a = a.name;
  c.pair.b = b.name;
  c.runs_a = a.runs.size();
  c.runs_b = b.runs.size();
  c.years = a.years;
  // Runs of the same seed share their random stream until the scenarios make them differ, so
  // run i of one is the counterpart of run i of the other; runs of different seeds are not.
  c.pair.paired = a.seed == b.seed;
  // The counts matter only for paired runs: 100 runs against 80 of the same seed are refused,
  // while with different seeds they go through as two independent samples.
  if (c.pair.paired && c.runs_a != c.runs_b) {
    throw RunError(a.folder + " has " + std::to_string(c.runs_a) + " runs and " + b.folder + " " +
                   std::to_string(c.runs_b) +
                   ": runs of one seed are paired by their number, so both need the same");
  }
  // The note is the one place where the reader learns why the paired interval is missing. The
  // table and the JSON print it; the CSV shows just paired as false.
  if (!c.pair.paired) {
    c.note = "the seeds differ (" + std::to_string(a.seed) + " and " + std::to_string(b.seed) +
             "): the runs are not paired, so only the unpaired intervals are given";
  }
  // The flag goes along so that the paired interval is worked out only for runs that have
  // counterparts.
  c.pair.differences = Compare(FiguresOf(a.runs), FiguresOf(b.runs), c.pair.paired);
  return c;
}

// Picks a measure by its index in kCompareMeasures: 0 is extinction, 1 minimum and anything else
// final. The writers below print kCompareMeasures[m] beside this result, so reordering that list
// without this function would put figures under the wrong names. The reference points into d.
const Difference& MeasureOf(const Differences& d, size_t m) {
  return m == 0 ? d.extinction : m == 1 ? d.minimum : d.final;
}

// Long format, one row per comparison and measure, so 4 comparisons of 3 measures give 12 rows
// under the header. The header and the row expression are kept in step by hand: a new column has
// to go into both at the same position.
std::string ComparisonsCsv(const std::vector<Comparison>& comparisons) {
  std::string csv =
      "a,b,measure,runs_a,runs_b,years,paired,a_value,b_value,difference,paired_lower,"
      "paired_upper,unpaired_lower,unpaired_upper\n";
  for (const Comparison& c : comparisons) {
    for (size_t m = 0; m < std::size(kCompareMeasures); ++m) {
      const Difference& d = MeasureOf(c.pair.differences, m);
      // Scenario names pass through CsvCell since they may hold commas or quotes; the measure
      // names are fixed words and go in as they are.
      csv += CsvCell(c.pair.a) + ',' + CsvCell(c.pair.b) + ',' + kCompareMeasures[m] + ',' +
             std::to_string(c.runs_a) + ',' + std::to_string(c.runs_b) + ',' +
             std::to_string(c.years) + ',' + (c.pair.paired ? "true" : "false") + ',' +
             NumberText(d.a) + ',' + NumberText(d.b) + ',' + NumberText(d.difference) + ',' +
             NumberText(d.paired_lower) + ',' + NumberText(d.paired_upper) + ',' +
             NumberText(d.unpaired_lower) + ',' + NumberText(d.unpaired_upper) + '\n';
    }
  }
  return csv;
}

// The same figures as the CSV, nested by comparison and then by measure. The keys come out in the
// order they are added, because json here is the ordered variant.
std::string ComparisonsJson(const std::string& dir, const std::vector<Comparison>& comparisons) {
  json list = json::array();
  for (const Comparison& c : comparisons) {
    json entry = {{"a", c.pair.a},      {"b", c.pair.b},    {"runs_a", c.runs_a},
                  {"runs_b", c.runs_b}, {"years", c.years}, {"paired", c.pair.paired}};
    // The key is left out, not written empty, when the runs are paired.
    if (!c.note.empty()) entry["note"] = c.note;
    for (size_t m = 0; m < std::size(kCompareMeasures); ++m) {
      const Difference& d = MeasureOf(c.pair.differences, m);
      json measure = {
          {"a", NumberJson(d.a)}, {"b", NumberJson(d.b)}, {"difference", NumberJson(d.difference)}};
      // Within a measure "paired" is an interval or null, whereas the entry's own "paired" is a
      // true or false flag. An interval is written as a [lower, upper] array.
      measure["paired"] =
          std::isnan(d.paired_lower) ? json() : json::array({d.paired_lower, d.paired_upper});
      measure["unpaired"] =
          std::isnan(d.unpaired_lower) ? json() : json::array({d.unpaired_lower, d.unpaired_upper});
      entry[kCompareMeasures[m]] = measure;
    }
    list.push_back(std::move(entry));
  }
  json document = {{"dir", dir}, {"comparisons", std::move(list)}};
  // With the replace handler, bytes that are not valid UTF-8, as a folder name may hold, become
  // replacement characters; the default handler would throw instead. The false leaves non-ASCII
  // letters unescaped.
  return document.dump(2, ' ', false, json::error_handler_t::replace) + '\n';
}

// The heading names B first to match the sign of the figures: a positive difference means that B
// has the larger value. The column widths in the heading and in the rows must stay equal for the
// table to line up.
std::string ComparisonsTable(const std::vector<Comparison>& comparisons) {
  std::string text;
  for (const Comparison& c : comparisons) {
    text += c.pair.b + " - " + c.pair.a + ": " + std::to_string(c.runs_b) + " and " +
            std::to_string(c.runs_a) + " runs of " + std::to_string(c.years) + " years, " +
            (c.pair.paired ? "paired by run" : "not paired") + '\n';
    if (!c.note.empty()) text += "  " + c.note + '\n';
    text += "  " + Padded("measure", 24) + Padded("A", 11) + Padded("B", 11) + Padded("B - A", 11) +
            Padded("paired 95 %", 24) + "unpaired 95 %\n";
    for (size_t m = 0; m < std::size(kCompareMeasures); ++m) {
      const Difference& d = MeasureOf(c.pair.differences, m);
      text += "  " + Padded(kCompareMeasures[m], 24) + Padded(Shown(d.a), 11) +
              Padded(Shown(d.b), 11) + Padded(Shown(d.difference), 11) +
              Padded(IntervalShown(d.paired_lower, d.paired_upper), 24) +
              IntervalShown(d.unpaired_lower, d.unpaired_upper) + '\n';
    }
  }
  return text;
}

// The value a scenario's record gives a parameter or an option: a parameter's text, an
// option's text (the record spells some options with "_" for the table's "-"), or nothing.
std::optional<std::string> RecordValue(const json& record, const std::string& name) {
  // A record without "parameters" yields a null here, which the is_object test in the loop skips.
  // The conditional produces a temporary, and binding it to the const reference keeps it alive
  // until the function returns, so the pointer taken below stays valid.
  const json& parameters = record.contains("parameters") ? record["parameters"] : json();
  std::vector<std::string> spellings = {name};
  std::string other = name;
  // The second respelling starts from the first, so mixed names become uniform: "a-b_c" is tried
  // as "a-b_c", then "a_b_c", then "a-b-c".
  std::replace(other.begin(), other.end(), '-', '_');
  spellings.push_back(other);
  std::replace(other.begin(), other.end(), '_', '-');
  spellings.push_back(other);
  // Spelling outranks place: the name exactly as given is looked for in the parameters and in the
  // record before any respelling is tried. Within one spelling a parameter wins over an option.
  for (const std::string& key : spellings) {
    for (const json* object : {&parameters, &record}) {
      if (!object->is_object() || !object->contains(key)) continue;
      const json& value = (*object)[key];
      // Numbers and other values come back as their JSON text, so 0.5 gives "0.5"; PlotBy parses
      // that text itself.
      return value.is_string() ? value.get<std::string>() : value.dump();
    }
  }
  return std::nullopt;
}

// Refuses a file asked for in the sweep's own folder: a sweep's folder holds its scenarios and
// the study's files only, and takes anything else for a stranger (status, merge and the sweep
// itself would then refuse the folder).
void CheckOutsideSweep(const CompareOptions& options) {
  std::error_code ec;
  // Both sides are resolved to canonical form, so "sweep", "./sweep" and a symbolic link to it
  // compare equal. The weak form also accepts a path that does not exist yet.
  const fs::path dir = fs::weakly_canonical(options.dir, ec);
  for (const std::optional<std::string>* file :
       {&options.csv, &options.json, &options.svg, &options.png}) {
    if (!*file) continue;
    // The path is made absolute first because a bare "out.csv" has an empty parent; made absolute,
    // its parent is the current folder, which may be the sweep's own.
    const fs::path folder = fs::weakly_canonical(fs::absolute(**file).parent_path(), ec);
    if (!ec && folder == dir) {
      throw RunError(**file + " would be written into the sweep's folder " + options.dir +
                     ", which holds the sweep's own files only; write it elsewhere");
    }
  }
}

// The files asked for, each opened before any is written so that a path that cannot take one
// leaves the others unwritten too.
void WriteFiles(const CompareOptions& options, const std::string& csv, const std::string& json,
                const std::string& svg) {
  // The PNG is drawn before any file is made, so that a picture that cannot be drawn leaves
  // none.
  const std::string png = options.png ? PngOfSvg(svg) : std::string();
  // An optional stays empty for a file that was not asked for, and the commits below test the same
  // optionals. Keep the two groups apart: moving a commit up beside its open would break the rule
  // above.
  std::optional<AtomicFile> csv_file, json_file, svg_file, png_file;
  if (options.csv) csv_file.emplace(*options.csv);
  if (options.json) json_file.emplace(*options.json);
  if (options.svg) svg_file.emplace(*options.svg);
  if (options.png) png_file.emplace(*options.png);
  if (csv_file) csv_file->Commit(csv);
  if (json_file) json_file->Commit(json);
  if (svg_file) svg_file->Commit(svg);
  if (png_file) png_file->Commit(png);
}

}  // namespace

// Builds the options from plain strings in which empty stands for not given. If just one of a and
// b is filled, the list holds a single name and CompareScenarios refuses it.
CompareOptions PackageCompareOptions(const std::string& dir, const std::string& a,
                                     const std::string& b, const std::string& baseline,
                                     const std::string& plot_by, const std::string& group,
                                     const std::string& csv, const std::string& svg) {
  CompareOptions options;
  options.dir = dir;
  for (const std::string& name : {a, b}) {
    if (!name.empty()) options.scenarios.push_back(name);
  }
  if (!baseline.empty()) options.baseline = baseline;
  if (!plot_by.empty()) options.plot_by = plot_by;
  if (!group.empty()) options.group = group;
  // Set without the empty test of its neighbours, so a CSV always counts as asked for on this
  // path.
  options.csv = csv;
  if (!svg.empty()) options.svg = svg;
  return options;
}

namespace {

// Compares the baseline with each other row in table order, or the two named scenarios.
// CompareScenarios has already made sure that without a baseline there are exactly two names,
// which the indexing below relies on. Since Read refuses failed and unfinished rows, one such row
// stops a whole baseline comparison; PlotBy, in contrast, skips the failed ones.
std::string ComparePairs(const CompareOptions& options) {
  const SweepRows sweep(options.dir);
  std::vector<Comparison> comparisons;
  if (options.baseline) {
    // The baseline's runs are read once and reused for every comparison.
    const ScenarioRuns a = sweep.Read(sweep.Row(*options.baseline));
    for (const RowStatus& row : sweep.rows()) {
      if (row.scenario == a.name) continue;
      comparisons.push_back(CompareRuns(a, sweep.Read(row)));
    }
    if (comparisons.empty()) {
      throw RunError(options.dir + ": the sweep has no scenario besides " + QuotedCell(a.name));
    }
  } else {
    if (options.scenarios[0] == options.scenarios[1]) {
      throw RunError("compare takes two different scenarios; both are " +
                     QuotedCell(options.scenarios[0]));
    }
    // Both names are looked up before any runs are read, so a misspelt second name is reported
    // without loading the first scenario.
    const RowStatus& row_a = sweep.Row(options.scenarios[0]);
    const RowStatus& row_b = sweep.Row(options.scenarios[1]);
    comparisons.push_back(CompareRuns(sweep.Read(row_a), sweep.Read(row_b)));
  }
  std::vector<ComparedPair> pairs;
  for (const Comparison& c : comparisons) pairs.push_back(c.pair);
  // The SVG is also needed when only a PNG is wanted, because WriteFiles draws the PNG from it.
  // The arguments are complete before WriteFiles starts, so a failure in rendering leaves no files
  // behind.
  WriteFiles(options, ComparisonsCsv(comparisons), ComparisonsJson(options.dir, comparisons),
             options.svg || options.png ? DifferencesSvg(pairs) : std::string());
  return ComparisonsTable(comparisons);
}

// Turns each scenario that did not fail into one point, its x the parameter's recorded value and
// its y the share of runs that went extinct. The points are then sorted into lines, and the CSV,
// JSON, table and figure are written from that one sorted list.
std::string PlotBy(const CompareOptions& options) {
  const SweepRows sweep(options.dir);
  const std::string& parameter = *options.plot_by;
  const std::string group_by = options.group.value_or("");
  std::vector<StudyPoint> points;
  std::vector<int> failed;
  for (const RowStatus& row : sweep.rows()) {
    // A failed row (a run stopped by the model) has no probability; the others still make the
    // figure, and the table says which rows are missing from it.
    if (row.state == RowState::kFailed) {
      failed.push_back(row.row);
      continue;
    }
    // Throws for an unfinished row, so the figure is never drawn from a sweep that is still
    // running.
    const ScenarioRuns s = sweep.Read(row);
    const std::optional<std::string> text = RecordValue(s.record, parameter);
    const std::string record_file = (fs::path(s.folder) / kScenarioRecordFile).string();
    if (!text) throw RunError(record_file + " has no parameter or option \"" + parameter + "\"");
    StudyPoint point;
    const std::optional<double> value = ParseDouble(*text);
    if (value) point.value = *value;
    // Text that parses to an infinity or NaN is refused as well, since it has no place on the axis
    // or in the sort.
    if (!value || !std::isfinite(point.value)) {
      throw RunError(record_file + ": " + parameter + " is " + QuotedCell(*text) +
                     ", not a number to plot against");
    }
    point.scenario = s.name;
    // A row without the grouping option is kept, on a line of its own named "(not set)"; a missing
    // plot parameter is refused above. Without --group the field is left as it is, so the points
    // form one line.
    if (options.group) point.group = RecordValue(s.record, group_by).value_or("(not set)");
    const RunFigures figures = FiguresOf(s.runs);
    int32_t extinct = 0;
    // The per-run entries are added up as a count, 1 for an extinct run and 0 for the others: 3
    // ones among 20 runs give 3 out of 20.
    for (const int32_t e : figures.extinct) extinct += e;
    const Proportion p = WilsonProportion(extinct, static_cast<int32_t>(s.runs.size()));
    point.p = p.p;
    point.lower = p.lower;
    point.upper = p.upper;
    points.push_back(point);
  }
  if (points.empty()) throw RunError(options.dir + ": every scenario of the sweep failed");
  // Lines in the order their groups first appear, points along each by their x value.
  std::vector<std::string> groups;
  for (const StudyPoint& p : points) {
    if (std::find(groups.begin(), groups.end(), p.group) == groups.end()) groups.push_back(p.group);
  }
  // Groups rank by position in the list, not by name: if "low" is met before "high", its points
  // come first. The stable sort keeps points of equal group and x in table order.
  std::stable_sort(points.begin(), points.end(), [&](const StudyPoint& x, const StudyPoint& y) {
    const auto gx = std::find(groups.begin(), groups.end(), x.group);
    const auto gy = std::find(groups.begin(), groups.end(), y.group);
    return gx != gy ? gx < gy : x.value < y.value;
  });

  // The group column is written even without --group, so the CSV has the same columns in both
  // cases.
  std::string csv = "group,value,scenario,extinction_probability,lower,upper\n";
  json list = json::array();
  std::string table = "extinction probability by " + parameter +
                      (options.group ? ", one line per " + group_by : std::string()) + '\n';
  if (!failed.empty()) table += "  rows " + RowList(failed) + " failed and are left out\n";
  table += "  " + (options.group ? Padded(group_by, 16) : std::string()) + Padded(parameter, 12) +
           Padded("scenario", 20) + Padded("extinction", 12) + "95 %\n";
  for (const StudyPoint& p : points) {
    csv += CsvCell(p.group) + ',' + NumberText(p.value) + ',' + CsvCell(p.scenario) + ',' +
           NumberText(p.p) + ',' + NumberText(p.lower) + ',' + NumberText(p.upper) + '\n';
    list.push_back({{"group", p.group},
                    {"value", p.value},
                    {"scenario", p.scenario},
                    {"extinction_probability", p.p},
                    {"lower", p.lower},
                    {"upper", p.upper}});
    table += "  " + (options.group ? Padded(p.group, 16) : std::string()) +
             Padded(Shown(p.value), 12) + Padded(p.scenario, 20) + Padded(Shown(p.p), 12) +
             IntervalShown(p.lower, p.upper) + '\n';
  }
  json document = {{"dir", options.dir}, {"plot_by", parameter}};
  // Names the grouping option at the top level, just when one was given; the points carry their
  // own group value either way.
  if (options.group) document["group"] = group_by;
  document["points"] = std::move(list);
  WriteFiles(options, csv, document.dump(2, ' ', false, json::error_handler_t::replace) + '\n',
             options.svg || options.png ? StudySvg(points, parameter, group_by) : std::string());
  return table;
}

}  // namespace

// Checks the options, does the comparison, writes the files and returns the printed table. Bad
// option combinations and output paths are refused before the sweep is read.
std::string CompareScenarios(const CompareOptions& options) {
  // Two names count as one question: A B gives 1, A B with --baseline gives 2 and is refused, and
  // no option at all gives 0. A lone name also gives 1, which is why the size is tested
  // separately.
  const int questions =
      (options.scenarios.empty() ? 0 : 1) + (options.baseline ? 1 : 0) + (options.plot_by ? 1 : 0);
  if (questions != 1 || (!options.scenarios.empty() && options.scenarios.size() != 2)) {
    throw RunError(
        "compare takes two scenarios A B, or --baseline A, or --plot-by PARAMETER, one of them");
  }
  if (options.group && !options.plot_by) {
    throw RunError("--group draws one line per value in the figure of --plot-by; give both");
  }
  CheckOutsideSweep(options);
  return options.plot_by ? PlotBy(options) : ComparePairs(options);
}

// Returns 0 with the table on out, or 1 with the message on err. The table is returned after the
// files are written, so a refusal prints nothing to out. Exceptions other than RunError pass
// through to the caller.
int RunCompare(const CompareOptions& options, std::ostream& out, std::ostream& err) {
  try {
    out << CompareScenarios(options);
    return 0;
  } catch (const RunError& e) {
    err << "error: " << e.what() << '\n';
    return 1;
  }
}

}  // namespace marlune
