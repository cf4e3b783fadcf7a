#include "cli/cli.hpp"

#include <CLI/CLI.hpp>
#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <new>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "analysis/atomic_file.hpp"
#include "analysis/event_options.hpp"
#include "analysis/event_records.hpp"
#include "analysis/landscape_schedule.hpp"
#include "analysis/message_text.hpp"
#include "analysis/output_reader.hpp"
#include "analysis/parameters.hpp"
#include "analysis/report.hpp"
#include "analysis/version_line.hpp"
#include "cli/command_options.hpp"
#include "cli/rates_command.hpp"
#include "gis/snapshots.hpp"
#include "model/batch.hpp"
#include "model/numtext.hpp"
#include "model/output_file.hpp"

#ifdef MARLUNE_HAVE_GDAL
#include "gis/raster_plugin.hpp"
#endif

namespace marlune {

namespace {

// What the command line follows of a batch: the counts of every run kept for the summary, and
// a progress report after each run.
class ConsoleProgress : public BatchRecorder {
 public:
  ConsoleProgress(std::ostream& err, bool terminal) : err_(err), terminal_(terminal) {}

  void Finish() const {
    if (terminal_ && !runs().empty()) err_ << '\n';
  }

  // A batch with a target width may end before its last planned run.
  void BatchStarted(const Batch& batch) override {
    of_ = batch.parameters().TARGET_WIDTH != 0 ? " of at most " : " of ";
  }

 private:
  void RunRecorded(const RunCounts& counts) override {
    const int32_t run = counts.run;
    const int32_t runs = counts.runs;
    if (!terminal_) {
      err_ << "run " << run << of_ << runs << '\n';
      return;
    }
    constexpr int kWidth = 30;
    const int filled = static_cast<int>(static_cast<int64_t>(run) * kWidth / runs);
    err_ << "\r[" << std::string(filled, '#') << std::string(kWidth - filled, ' ') << "] run "
         << run << of_ << runs << std::flush;
  }

  std::ostream& err_;
  bool terminal_;
  const char* of_ = " of ";
};

// The result files a batch or a summary may write, each created as a temporary file when the
// command starts, so that an unwritable path fails before the work, and put in place whole at
// the end.
struct ResultFiles {
  std::string report, table, summary;

  void AddOptions(CLI::App& app) {
    app.add_option("--report", report, "write the summary as JSON to this file");
    app.add_option("--table", table, "write every yearly count as CSV (run,year,N) to this file");
    app.add_option("--summary", summary, "write the per-year figures as CSV to this file");
  }
};

class ResultWriter {
 public:
  explicit ResultWriter(const ResultFiles& files) {
    if (!files.report.empty()) report_.emplace(files.report);
    if (!files.table.empty()) table_.emplace(files.table);
    if (!files.summary.empty()) summary_.emplace(files.summary);
  }

  void Write(const std::vector<YearCounts>& runs, const BatchSummary& summary,
             const BatchOrigin* origin) {
    if (report_) report_->Commit(ReportText(summary, origin));
    if (table_) table_->Commit(CountsCsv(runs));
    if (summary_) summary_->Commit(SummaryCsv(summary));
  }

 private:
  std::optional<AtomicFile> report_, table_, summary_;
};

// A number of years for --every: a whole number, 1 or more.
std::optional<int32_t> ParseInterval(const std::string& text) {
  const std::optional<int32_t> value = ParseCount(text);
  if (!value || *value < 1) return std::nullopt;
  return value;
}

// Creates a folder for files a batch writes, with its parents, before the batch starts. The
// queries take an error code: a name too long or a loop of links is a message, not a crash.
// Returns the folders it made, the outermost first.
std::vector<std::filesystem::path> CreateFolder(const std::string& folder) {
  std::vector<std::filesystem::path> made;
  std::error_code ec;
  for (std::filesystem::path p = folder; !p.empty() && !std::filesystem::exists(p, ec) && !ec;
       p = p.parent_path()) {
    made.insert(made.begin(), p);
    if (p == p.parent_path()) break;
  }
  std::filesystem::create_directories(folder, ec);
  std::error_code query;
  if (!std::filesystem::is_directory(folder, query)) {
    if (!ec) ec = query;
    throw RunError("cannot create the folder " + folder + ": " +
                   (ec ? ec.message() : std::string("a file has that name")));
  }
  return made;
}

// Takes back the folders CreateFolder made for a batch that failed, from the innermost, as
// long as they are empty: a batch refused before its first snapshot leaves no folder behind.
void RemoveEmptyFolders(const std::vector<std::filesystem::path>& made) {
  for (auto it = made.rbegin(); it != made.rend(); ++it) {
    std::error_code ec;
    if (!std::filesystem::remove(*it, ec)) break;
  }
}

// A change of landscape of --landscape: "YEAR:FILE", a year of the horizon's range in decimal
// digits, a colon and a file name that is not empty.
std::optional<std::pair<int32_t, std::string>> ParseLandscapeChange(const std::string& text) {
  const size_t colon = text.find(':');
  if (colon == std::string::npos || colon + 1 == text.size()) return std::nullopt;
  const std::optional<uint64_t> year =
      ParseDecimal(std::string_view(text).substr(0, colon), MAX_HORIZON);
  if (!year || *year < 1) return std::nullopt;
  return std::pair{static_cast<int32_t>(*year), text.substr(colon + 1)};
}

// What the model would do wrong with the map or the output file the options name, told
// before the batch: a map name it would cut (and so read another file), a map that is no file
// (a device or a pipe, which it refuses with a bare "Access denied"), an output name that is
// a folder (which it reports by number only).
std::optional<std::string> FileOptionProblem(const std::string& map, const std::string& output) {
  if (auto problem = MapNameProblem(map, "the name")) return "--map: " + *problem;
  std::error_code ec;
  const std::filesystem::file_status map_status = std::filesystem::status(map, ec);
  if (!ec && std::filesystem::exists(map_status) && !std::filesystem::is_regular_file(map_status) &&
      !std::filesystem::is_directory(map_status)) {
    return "--map: " + QuotedText(map) + " is not a file but a device, a pipe or a socket";
  }
  if (std::filesystem::is_directory(output, ec)) {
    return "--output: " + QuotedText(output) + " is a folder";
  }
  return std::nullopt;
}

// Runs the work of a command, turning the model's errors into a message and status 1.
template <typename Work>
int Guarded(std::ostream& err, Work work) {
  try {
    return work();
  } catch (const RunError& e) {
    err << "error: " << e.Describe() << '\n';
  } catch (const std::bad_alloc&) {
    err << "error: " << msg::kOutOfMemory << '\n';
  }
  return 1;
}

}  // namespace

int RunCommandLine(int argc, char** argv, std::ostream& out, std::ostream& err,
                   bool err_is_terminal, Interruption* interruption) {
  CLI::App app{"Runs one batch of the population model and writes the yearly counts to a file."};
  app.name("marlune-cli");
  app.set_version_flag("--version", VersionLine("marlune-cli"), "print the version and exit");
  std::optional<uint32_t> seed;
  Batch batch;
  std::string output_name = "output.txt";
  ParameterTexts texts;
  ResultFiles files;
  std::string quasi_text = "0";
  bool strict = false;
  std::string start_text;
  int32_t years = MAX_YEARS;
  const std::string years_rule =
      "the number of years is a whole number from 1 to " + std::to_string(MAX_HORIZON);
  app.add_option("--seed", seed, "seed of the generator (0..4294967295); default: the clock")
      ->transform(SeedOption(kMaxBatchSeed));
  app.add_option("--output", output_name, "output file")->capture_default_str();
  app.add_option("--map", texts.MAPNAME, "habitat map file")->capture_default_str();
  for (const ParameterInfo& p : kParameters) {
    app.add_option(std::string("--") + p.name, texts.*p.text, p.help)->capture_default_str();
  }
  CLI::Option* start_option =
      app.add_option("--start", start_text,
                     "start cell of every run: COL,ROW (1-based, on the map); default: " +
                         std::to_string(START_X) + ',' + std::to_string(START_Y));
  app.add_option("--years", years, "years each run lasts (1.." + std::to_string(MAX_HORIZON) + ")")
      ->transform(DecimalOption(1, MAX_HORIZON, years_rule))
      ->capture_default_str();
  std::string target_width_text, max_sim_text;
  CLI::Option* target_width_option = app.add_option(
      "--target-width", target_width_text,
      "after n-sim runs, go on until the 95 % interval of the extinction probability is at most "
      "this wide (above 0, at most 1); needs --max-sim");
  CLI::Option* max_sim_option = app.add_option(
      "--max-sim", max_sim_text, "the most runs a batch with --target-width makes (n-sim or more)");
  std::string start_grid_name;
  CLI::Option* start_grid_option = app.add_option(
      "--start-grid", start_grid_name,
      "grid of the number of animals on every cell at the start of each run (map text or "
      "raster of the map's size); replaces --n-ini and --start");
  start_grid_option->excludes(start_option);
  std::vector<std::string> landscape_texts;
  CLI::Option* landscape_option = app.add_option(
      "--landscape", landscape_texts,
      "YEAR:FILE: from the start of year YEAR the habitat codes come from map FILE (repeatable, "
      "years rising)");
  landscape_option->allow_extra_args(false);
  std::string schedule_name;
  CLI::Option* schedule_option = app.add_option(
      "--landscape-schedule", schedule_name,
      "CSV file of the landscape's changes: columns year,map (map names relative to the file)");
  schedule_option->excludes(landscape_option);
  files.AddOptions(app);
  // The event options, each text kept as typed for the report; a repeatable one collects every
  // text given, another is refused twice, as the parameters are.
  std::array<std::vector<std::string>, kEventOptions.size()> event_texts;
  std::array<std::string, kEventOptions.size()> event_text;
  std::array<CLI::Option*, kEventOptions.size()> event_options{};
  for (size_t i = 0; i < kEventOptions.size(); ++i) {
    const EventOptionInfo& info = kEventOptions[i];
    const std::string name = std::string("--") + info.name;
    if (info.repeatable) {
      event_options[i] = app.add_option(name, event_texts[i], info.help)->type_size(1);
      event_options[i]->allow_extra_args(false);
    } else {
      event_options[i] = app.add_option(name, event_text[i], info.help);
    }
  }
  std::string events_name;
  app.add_option("--events", events_name,
                 "write the events of every year of each run as CSV "
                 "(run,year,surv_max,rep_max,catastrophes,harvested,added) to this file");
  AddQuasiOption(app, quasi_text,
                 "quasi-extinction threshold: a run counts once its count falls below it; "
                 "0 (the default) leaves it out");
  app.add_flag("--strict", strict,
               "a parameter text that draws a warning (not a number, no runs, a probability "
               "outside 0..1) is an error");
  std::string snapshot_folder;
  std::string every_text = "10";
  CLI::Option* snapshots_option = app.add_option(
      "--snapshots", snapshot_folder,
      "write the habitat and the animals per cell of every K-th year of each run (--every K) "
      "as ESRI ASCII grids into this folder");
  CLI::Option* every_option =
      app.add_option("--every", every_text, "years between snapshots")->capture_default_str();

  CLI::App* summarize = app.add_subcommand(
      "summarize", "Reads an output file of a batch and reports on it as the batch would.");
  std::string summarize_input;
  ResultFiles summarize_files;
  std::string summarize_quasi = "0";
  summarize->add_option("OUTPUT", summarize_input, "output file of a batch")->required();
  int32_t summarize_years = MAX_YEARS;
  summarize->add_option("--years", summarize_years, "years each run of the batch lasted")
      ->transform(DecimalOption(1, MAX_HORIZON, years_rule))
      ->capture_default_str();
  summarize_files.AddOptions(*summarize);
  AddQuasiOption(*summarize, summarize_quasi);
  DesignOptions design_options;
  CLI::App* design = AddDesignCommand(app, design_options);
  AnalyzeOptions analyze_options;
  CLI::App* analyze = AddAnalyzeCommand(app, analyze_options);
  SweepOptions sweep_options;
  const auto [sweep, merge, status] = AddSweepCommands(app, sweep_options);
  RatesOptions rates_options;
  CLI::App* rates = AddRatesCommand(app, rates_options);

  // "--map=" names an empty text; the parser would take the next word instead, so it is
  // handed over as an option followed by an empty value. The parser wants the words reversed.
  std::vector<std::string> words;
  for (int i = argc - 1; i >= 1; --i) {
    const std::string word = argv[i];
    if (word.size() > 3 && word.rfind("--", 0) == 0 && word.back() == '=') {
      words.emplace_back();
      words.push_back(word.substr(0, word.size() - 1));
    } else {
      words.push_back(word);
    }
  }
  try {
    app.parse(words);
  } catch (const CLI::CallForHelp&) {
    out << app.help();
    return 0;
  } catch (const CLI::CallForVersion& e) {
    out << e.what() << '\n';
    return 0;
  } catch (const CLI::ParseError& e) {
    err << "marlune-cli: " << e.what() << '\n' << app.help();
    return 2;
  }

  if (design->parsed()) return RunDesign(design_options, out, err);
  if (analyze->parsed()) return RunAnalyze(analyze_options, out, err);
  if (merge->parsed()) return RunMerge(sweep_options, out, err);
  if (status->parsed()) return RunStatus(sweep_options, out, err);
  if (rates->parsed()) return RunRates(rates_options, out, err);
  if (sweep->parsed()) {
    Interruption none;
    Interruption& ctrl_c = interruption ? *interruption : none;
    ctrl_c.armed = true;
    return RunSweep(sweep_options, out, err, err_is_terminal, ctrl_c.requested);
  }

  const std::string& threshold_text = summarize->parsed() ? summarize_quasi : quasi_text;
  const std::optional<int32_t> quasi = ReadQuasi(threshold_text, "marlune-cli", err);
  if (!quasi) return 2;

  if (every_option->count() > 0 && snapshots_option->count() == 0) {
    err << "marlune-cli: --every needs --snapshots DIR\n";
    return 2;
  }
  const std::optional<int32_t> every = ParseInterval(every_text);
  if (!every) {
    err << "marlune-cli: --every: " << QuotedText(every_text)
        << " is not a number of years (a whole number, 1 or more)\n";
    return 2;
  }
  if (snapshots_option->count() > 0 && snapshot_folder.empty()) {
    err << "marlune-cli: --snapshots: the folder name is empty\n";
    return 2;
  }

  if (summarize->parsed()) {
    return Guarded(err, [&] {
      ResultWriter writer(summarize_files);
      const std::vector<YearCounts> runs = ReadOutputFile(summarize_input, summarize_years);
      const BatchSummary summary = Summarize(runs, *quasi, summarize_years);
      writer.Write(runs, summary, nullptr);
      out << HumanReport(summary);
      return 0;
    });
  }

  std::optional<std::pair<int32_t, int32_t>> start;
  if (start_option->count() > 0) {
    start = ParseStartCell(start_text);
    if (!start) {
      err << "marlune-cli: --start: " << QuotedText(start_text)
          << " is not a cell COL,ROW (two whole numbers, 1 or more)\n";
      return 2;
    }
    batch.parameters().START_COLUMN = start->first;
    batch.parameters().START_ROW = start->second;
  }
  batch.parameters().YEARS = years;
  if (max_sim_option->count() > 0 && target_width_option->count() == 0) {
    err << "marlune-cli: --max-sim needs --target-width W\n";
    return 2;
  }
  if (target_width_option->count() > 0) {
    const std::optional<double> width = ParseTargetWidth(target_width_text);
    if (!width) {
      err << "marlune-cli: --target-width: " << TargetWidthProblem(target_width_text) << '\n';
      return 2;
    }
    if (max_sim_option->count() == 0) {
      err << "marlune-cli: --target-width needs --max-sim N\n";
      return 2;
    }
    const std::optional<int32_t> max_sim = ParseMaxSim(max_sim_text);
    if (!max_sim) {
      err << "marlune-cli: --max-sim: " << MaxSimProblem(max_sim_text) << '\n';
      return 2;
    }
    batch.parameters().TARGET_WIDTH = *width;
    batch.parameters().MAX_SIM = *max_sim;
  }
  std::vector<std::pair<int32_t, std::string>> landscape;
  for (const std::string& text : landscape_texts) {
    const std::optional<std::pair<int32_t, std::string>> change = ParseLandscapeChange(text);
    if (!change) {
      err << "marlune-cli: --landscape: " << QuotedText(text)
          << " is not YEAR:FILE (a year from 1 to " << MAX_HORIZON << ", a colon, a map file)\n";
      return 2;
    }
    landscape.push_back(*change);
  }
  if (schedule_option->count() > 0 && schedule_name.empty()) {
    err << "marlune-cli: --landscape-schedule: the file name is empty\n";
    return 2;
  }
  if (start_grid_option->count() > 0 && start_grid_name.empty()) {
    err << "marlune-cli: --start-grid: the file name is empty\n";
    return 2;
  }

  std::vector<std::pair<std::string, std::string>> typed_events;
  for (size_t i = 0; i < kEventOptions.size(); ++i) {
    const char* name = kEventOptions[i].name;
    if (!kEventOptions[i].repeatable && event_options[i]->count() > 0) {
      event_texts[i].push_back(event_text[i]);
    }
    for (const std::string& text : event_texts[i]) {
      if (auto problem = ReadEventOption(name, text, batch.parameters().EVENTS)) {
        err << "marlune-cli: --" << name << ": " << *problem << '\n';
        return 2;
      }
      typed_events.emplace_back(name, text);
    }
  }
  const bool with_events = batch.parameters().EVENTS.Any();

  if (!CheckParameterTexts(texts, strict, err)) return 2;
  if (auto problem = FileOptionProblem(texts.MAPNAME, output_name)) {
    err << "marlune-cli: " << *problem << '\n';
    return 2;
  }

#ifdef MARLUNE_HAVE_GDAL
  const RasterPlugin rasters;
  batch.landscape().other_map_format = &rasters;
  // Grids and scheduled maps have a reader of their own: the snapshots take their placement
  // from the last raster the batch's reader read, which must be the batch's map.
  const RasterPlugin other_rasters;
  const MapFormat* const map_format = &other_rasters;
  const std::optional<Georeference>& georeference = rasters.georeference();
#else
  const std::optional<Georeference> georeference;
  const MapFormat* const map_format = nullptr;
#endif
  // The progress of a run is reported before its rows are written, and its snapshots are
  // taken after its years are recorded.
  StartCellCheck start_check("--start: ");
  if (start) batch.Attach(start_check);
  ConsoleProgress display(err, err_is_terminal);
  batch.Attach(display);
  std::optional<SnapshotWriter> snapshots;
  if (!snapshot_folder.empty()) {
    snapshots.emplace(snapshot_folder, *every, georeference, err);
    batch.Attach(*snapshots);
  }
  OutputFileWriter output(output_name);
  return Guarded(err, [&] {
    ResultWriter writer(files);
    std::optional<AtomicFile> events_file;
    if (!events_name.empty()) events_file.emplace(events_name);
    // Without events the recorder has nothing to add up; it follows the batch only for a file
    // of the events asked for, which then holds the parameters' maxima and no event. It is made
    // here, with the file it writes; the batch keeps it attached but runs no more.
    EventRecorder events(events_file ? &*events_file : nullptr,
                         with_events && !files.report.empty());
    if (with_events || events_file) batch.Attach(events);
    batch.Attach(output);
    std::vector<std::filesystem::path> made_folders;
    if (snapshots) made_folders = CreateFolder(snapshot_folder);
    uint32_t seed_in_force = 0;
    try {
      // The grid and the maps are read before anything is written: a file that is no grid or
      // map leaves no output behind.
      if (!start_grid_name.empty()) {
        batch.parameters().START_GRID = std::make_shared<const StartGrid>(
            StartGrid{start_grid_name, ReadCountGrid(start_grid_name, map_format)});
      }
      for (const auto& [year, file] : landscape) {
        batch.parameters().LANDSCAPE.push_back({year, file, ReadHabitatCodes(file, map_format)});
      }
      if (!schedule_name.empty()) {
        batch.parameters().LANDSCAPE = ReadLandscapeSchedule(schedule_name, map_format);
      }
      seed_in_force = batch.SEED(seed);
      err << "seed: " << seed_in_force << '\n';
      batch.RUN(texts);
    } catch (...) {
      display.Finish();
      RemoveEmptyFolders(made_folders);
      throw;
    }
    display.Finish();
    BatchSummary summary = Summarize(display.runs(), *quasi, batch.parameters().YEARS);
    summary.habitat = display.habitat_use();
    BatchOrigin origin = OriginOf(batch, texts, seed_in_force);
    origin.start = start;
    if (!schedule_name.empty()) origin.landscape_schedule = IdentityOf(schedule_name);
    if (with_events) {
      origin.events = BatchEvents{typed_events, batch.parameters().EVENTS, EventSeed(seed_in_force),
                                  events.totals(), events.TakeYears()};
    }
    writer.Write(display.runs(), summary, &origin);
    if (events_file) events_file->Commit();
    out << HumanReport(summary, origin.events ? &*origin.events : nullptr,
                       origin.target ? &*origin.target : nullptr);
    return 0;
  });
}

}  // namespace marlune
