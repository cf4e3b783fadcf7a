#include "cli/cli.hpp"

#include <CLI/CLI.hpp>
#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <new>
#include <optional>
#include <ostream>
#include <sstream>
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
#include "analysis/risk_curve.hpp"
#include "analysis/version_line.hpp"
#include "cli/command_options.hpp"
#include "cli/rates_command.hpp"
#include "figures/png.hpp"
#include "gis/snapshots.hpp"
#include "model/batch.hpp"
#include "model/numtext.hpp"
#include "model/output_file.hpp"
#include "options/option_table.hpp"
#include "request/batch_request.hpp"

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

  // A batch with a target width may end before its last planned run. Attached after the output
  // file, the display hears that the batch started once the file is begun.
  void BatchStarted(const Batch& batch) override {
    of_ = batch.parameters().TARGET_WIDTH != 0 ? " of at most " : " of ";
    started_ = true;
  }
  void BatchEnded(const Batch&) override { ended_ = true; }
  // Whether the batch failed in its runs: it had begun the output file and did not end.
  bool failed_in_runs() const { return started_ && !ended_; }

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
  bool started_ = false;
  bool ended_ = false;
};

// The result files a batch or a summary may write, each created as a temporary file when the
// command starts, so that an unwritable path fails before the work, and put in place whole at
// the end.
struct ResultFiles {
  std::string report, table, summary;
  std::string risk, risk_svg, risk_png, risk_years_text;
  std::vector<int32_t> risk_years;

  void AddOptions(CLI::App& app) {
    app.add_option("--report", report, "write the summary as JSON to this file");
    app.add_option("--table", table, "write every yearly count as CSV (run,year,N) to this file");
    app.add_option("--summary", summary, "write the per-year figures as CSV to this file");
    app.add_option("--risk", risk,
                   "write the quasi-extinction risk curves as CSV "
                   "(threshold,year,runs_below,probability,ci95_lower,ci95_upper) to this file");
    app.add_option("--risk-svg", risk_svg, "draw the risk curves as SVG into this file");
    app.add_option("--risk-png", risk_png,
                   "draw the risk curves as PNG into this file (the SVG's picture at twice its "
                   "size)");
    app.add_option("--risk-years", risk_years_text,
                   "years besides the last with a risk curve, e.g. 10,50");
  }

  // Reads --risk-years and checks its years against the horizon, saying what is wrong on `err`.
  bool ReadRiskYears(int32_t horizon, std::ostream& err) {
    if (!ParseRiskYears(risk_years_text, risk_years)) {
      err << "marlune-cli: --risk-years: " << QuotedText(risk_years_text)
          << " is not a list of years (whole numbers, 1 or more, separated by commas)\n";
      return false;
    }
    for (const int32_t year : risk_years) {
      if (year > horizon) {
        err << "marlune-cli: --risk-years: year " << year << " lies outside the years 1.."
            << horizon << " of the runs\n";
        return false;
      }
    }
    return true;
  }
};

class ResultWriter {
 public:
  explicit ResultWriter(const ResultFiles& files) {
    if (!files.report.empty()) report_.emplace(files.report);
    if (!files.table.empty()) table_.emplace(files.table);
    if (!files.summary.empty()) summary_.emplace(files.summary);
    if (!files.risk.empty()) risk_.emplace(files.risk);
    if (!files.risk_svg.empty()) risk_svg_.emplace(files.risk_svg);
    if (!files.risk_png.empty()) {
      RequirePng();  // a build without PNG output says so before any work
      risk_png_.emplace(files.risk_png);
    }
  }

  // The files of a summary of an output file, which knows no seed.
  void Write(const std::vector<YearCounts>& runs, const BatchSummary& summary,
             const BatchOrigin* origin) {
    if (report_) report_->Commit(ReportText(summary, origin));
    if (table_) table_->Commit(CountsCsv(runs));
    if (summary_) summary_->Commit(SummaryCsv(summary));
    if (risk_) risk_->Commit(RiskCsv(summary));
    Pictures(summary, "");
  }

  // The risk curves' pictures of a batch or a summary (seed "" for one).
  void Pictures(const BatchSummary& summary, const std::string& seed) {
    if (!risk_svg_ && !risk_png_) return;
    const std::string svg = RiskSvg(summary.risk, summary.runs, seed);
    const std::string png = risk_png_ ? PngOfSvg(svg) : std::string();
    if (risk_svg_) risk_svg_->Commit(svg);
    if (risk_png_) risk_png_->Commit(png);
  }

 private:
  std::optional<AtomicFile> report_, table_, summary_, risk_, risk_svg_, risk_png_;
};

// A number of years for --every: a whole number, 1 or more.
std::optional<int32_t> ParseInterval(const std::string& text) {
  const std::optional<int32_t> value = ParseCount(text);
  if (!value || *value < 1) return std::nullopt;
  return value;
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

std::string YearsRule() {
  return "the number of years is a whole number from 1 to " + std::to_string(MAX_HORIZON);
}

// The batch the command line runs without a subcommand: the parameters, the map and the options
// of the options table, the result files, the snapshots and the checks of what was given.
class BatchCommand {
 public:
  void Add(CLI::App& app) {
    app.add_option("--seed", seed_, "seed of the generator (0..4294967295); default: the clock")
        ->transform(SeedOption(kMaxBatchSeed));
    app.add_option("--output", request_.output, "output file")->capture_default_str();
    app.add_option("--map", request_.texts.MAPNAME, "habitat map file")->capture_default_str();
    for (const ParameterInfo& p : kParameters) {
      app.add_option(std::string("--") + p.name, request_.texts.*p.text, p.help)
          ->capture_default_str();
    }
    AddTableOptions(app);
    files_.AddOptions(app);
    app.add_option("--events", request_.events,
                   "write the events of every year of each run as CSV "
                   "(run,year,surv_max,rep_max,catastrophes,harvested,added; with "
                   "--translocate also translocated,short) to this file");
    app.add_option("--uncertainty", request_.uncertainty,
                   "write the values each run drew for the uncertain parameters as CSV (run, then "
                   "one column per parameter) to this file");
    AddQuasiOption(app, quasi_text_,
                   "quasi-extinction threshold: a run counts once its count falls below it; "
                   "0 (the default) leaves it out");
    app.add_flag("--strict", strict_,
                 "a parameter text that draws a warning (not a number, no runs, a probability "
                 "outside 0..1) is an error");
    snapshots_option_ = app.add_option(
        "--snapshots", request_.snapshots,
        "write the habitat and the animals per cell of every K-th year of each run (--every K) "
        "as ESRI ASCII grids into this folder");
    every_option_ =
        app.add_option("--every", every_text_, "years between snapshots")->capture_default_str();
    patches_option_ =
        app.add_option("--patches", request_.patches,
                       "write per habitat patch and year the mean animals, the runs with animals "
                       "(occupancy) and the runs with none (extinction) as CSV to this file");
    patch_grid_option_ = app.add_option(
        "--patch-grid", request_.patch_grid,
        "take the patches from this grid (map text or raster of the map's size: 0 no "
        "patch, k patch k) rather than the map's connected habitat");
    occupancy_option_ = app.add_option(
        "--occupancy", request_.occupancy,
        "write the share of runs in which each cell held animals at the end as an ESRI ASCII "
        "grid (.asc) to this file");
    occupancy_years_option_ =
        app.add_option("--occupancy-years", occupancy_years_text_,
                       "also write the occupancy map of these years (Y1,Y2,...), beside the "
                       "--occupancy file as NAME_yearY.asc");
  }

  int Run(std::ostream& out, std::ostream& err, bool err_is_terminal) {
    if (!Check(err)) return 2;
    ConsoleProgress display(err, err_is_terminal);
    BatchHooks hooks;
    hooks.observers.push_back(&display);
    hooks.warnings = &err;
    hooks.option_prefix = "--";
    hooks.seeded = [&err](uint32_t seed_in_force) { err << "seed: " << seed_in_force << '\n'; };
    return Guarded(err, [&] {
      // The PNG of the risk curves is drawn here from the batch's summary, beside the files the
      // request writes; its file is made before the batch, as theirs are.
      std::optional<AtomicFile> risk_png;
      if (!files_.risk_png.empty()) {
        RequirePng();
        risk_png.emplace(files_.risk_png);
      }
      BatchResult result;
      try {
        result = RunBatch(request_, hooks);
      } catch (const RunError& e) {
        display.Finish();
        // A fault of an option found only with the files (an output that is an input) is a bad
        // option all the same.
        if (e.place() == nullptr || e.place()->option.empty()) {
          err << "error: " << e.Describe() << '\n' << NotWritten(display.failed_in_runs());
          return 1;
        }
        err << "marlune-cli: --" << DashedName(e.place()->option) << ": " << e.what() << '\n';
        return 2;
      } catch (...) {
        display.Finish();
        throw;
      }
      display.Finish();
      if (risk_png) {
        risk_png->Commit(PngOfSvg(
            RiskSvg(result.summary.risk, result.summary.runs, std::to_string(result.seed))));
      }
      out << result.HumanText();
      return 0;
    });
  }

 private:
  // The batch's options beyond the parameters, from the options table, each text kept as typed;
  // a repeatable one collects every text given, another is refused twice, as the parameters are.
  void AddTableOptions(CLI::App& app) {
    for (size_t i = 0; i < kBatchOptions.size(); ++i) {
      const OptionInfo& o = kBatchOptions[i];
      if ((o.places & kCommandLine) == 0 || o.kind == OptionKind::kParameter ||
          o.kind == OptionKind::kMap || o.kind == OptionKind::kSeed) {
        continue;
      }
      const std::string name = std::string("--") + o.name;
      std::string help = o.help;
      if (o.kind == OptionKind::kStart) {
        help += "; default: " + std::to_string(START_X) + ',' + std::to_string(START_Y);
      }
      if (o.repeatable) {
        options_[i] = app.add_option(name, option_texts_[i], help)->type_size(1);
        options_[i]->allow_extra_args(false);
      } else {
        options_[i] = app.add_option(name, option_text_[i], help);
      }
      if (o.kind == OptionKind::kYears) {
        option_text_[i] = std::to_string(MAX_YEARS);
        options_[i]->transform(DecimalOption(1, MAX_HORIZON, YearsRule()))->capture_default_str();
      }
    }
    Named("start-grid")->excludes(Named("start"));
    Named("landscape-schedule")->excludes(Named("landscape"));
  }

  // After a batch that failed in its runs (having begun the output file, which then has the
  // runs that ended): the result files asked for, which it did not write, and which may be an
  // earlier batch's beside the new output file. A batch refused before it started wrote nothing
  // at all; a failure to write a result file names that file. Empty when there are none.
  std::string NotWritten(bool failed_in_runs) const {
    if (!failed_in_runs) return {};
    const std::pair<const char*, const std::string*> files[] = {
        {"--report", &request_.report},           {"--table", &request_.table},
        {"--summary", &request_.summary},         {"--events", &request_.events},
        {"--uncertainty", &request_.uncertainty}, {"--risk", &request_.risk},
        {"--risk-svg", &request_.risk_svg},       {"--risk-png", &files_.risk_png},
        {"--patches", &request_.patches},         {"--occupancy", &request_.occupancy}};
    std::string list;
    int count = 0;
    for (const auto& [option, file] : files) {
      if (file->empty()) continue;
      list += (count++ > 0 ? ", " : "") + *file + " (" + option + ")";
    }
    if (count == 0) return {};
    return "not written: " + list +
           (count == 1 ? "; a file of that name is from an earlier batch\n"
                       : "; files of those names are from earlier batches\n");
  }

  CLI::Option* Named(std::string_view name) const {
    return options_[static_cast<size_t>(FindOption(name) - kBatchOptions.data())];
  }

  // Checks what was given and fills the request, saying what is wrong on `err`.
  bool Check(std::ostream& err) {
    const std::optional<int32_t> quasi = ReadQuasi(quasi_text_, "marlune-cli", err);
    if (!quasi) return false;
    // The horizon is checked with the request's other options, by CheckRequest.
    if (!files_.ReadRiskYears(MAX_HORIZON, err)) return false;
    request_.risk_years = files_.risk_years;
    if (every_option_->count() > 0 && snapshots_option_->count() == 0) {
      err << "marlune-cli: --every needs --snapshots DIR\n";
      return false;
    }
    const std::optional<int32_t> every = ParseInterval(every_text_);
    if (!every) {
      err << "marlune-cli: --every: " << QuotedText(every_text_)
          << " is not a number of years (a whole number, 1 or more)\n";
      return false;
    }
    if (snapshots_option_->count() > 0 && request_.snapshots.empty()) {
      err << "marlune-cli: --snapshots: the folder name is empty\n";
      return false;
    }
    // An empty name would be taken as no file, and the option as not given.
    const std::pair<const CLI::Option*, const std::string*> files[] = {
        {patches_option_, &request_.patches},
        {patch_grid_option_, &request_.patch_grid},
        {occupancy_option_, &request_.occupancy}};
    for (const auto& [option, name] : files) {
      if (option->count() > 0 && name->empty()) {
        err << "marlune-cli: " << option->get_name() << ": the file name is empty\n";
        return false;
      }
    }
    if (occupancy_years_option_->count() > 0) {
      if (occupancy_option_->count() == 0) {
        err << "marlune-cli: --occupancy-years needs --occupancy FILE\n";
        return false;
      }
      std::stringstream list(occupancy_years_text_);
      for (std::string piece; std::getline(list, piece, ',');) {
        const std::optional<int32_t> year = ParseInterval(piece);
        if (!year) {
          err << "marlune-cli: --occupancy-years: " << QuotedText(piece)
              << " is not a year (a whole number, 1 or more)\n";
          return false;
        }
        request_.occupancy_years.push_back(*year);
      }
      if (request_.occupancy_years.empty() || occupancy_years_text_.back() == ',') {
        err << "marlune-cli: --occupancy-years: " << QuotedText(occupancy_years_text_)
            << " is not a list of years (Y1,Y2,...)\n";
        return false;
      }
    }
    if (Named("max-sim")->count() > 0 && Named("target-width")->count() == 0) {
      err << "marlune-cli: --max-sim needs --target-width W\n";
      return false;
    }
    // The options in the table's order, each with every text given.
    for (size_t i = 0; i < kBatchOptions.size(); ++i) {
      if (options_[i] == nullptr || options_[i]->count() == 0) continue;
      if (!kBatchOptions[i].repeatable) option_texts_[i].push_back(option_text_[i]);
      for (const std::string& text : option_texts_[i]) {
        request_.options.emplace_back(kBatchOptions[i].name, text);
      }
      if (kBatchOptions[i].kind == OptionKind::kTargetWidth) {
        if (auto problem = OptionProblem(kBatchOptions[i], option_text_[i])) {
          err << "marlune-cli: --target-width: " << *problem << '\n';
          return false;
        }
        if (Named("max-sim")->count() == 0) {
          err << "marlune-cli: --target-width needs --max-sim N\n";
          return false;
        }
      }
    }
    try {
      CheckRequest(request_);
    } catch (const RunError& e) {
      err << "marlune-cli: --" << DashedName(e.place() ? e.place()->option : "") << ": " << e.what()
          << '\n';
      return false;
    }
    if (!CheckParameterTexts(request_.texts, strict_, err)) return false;
    if (auto problem = FileOptionProblem(request_.texts.MAPNAME, request_.output)) {
      err << "marlune-cli: " << *problem << '\n';
      return false;
    }
    request_.seed = seed_;
    request_.quasi = *quasi;
    request_.every = *every;
    request_.report = files_.report;
    request_.table = files_.table;
    request_.summary = files_.summary;
    request_.risk = files_.risk;
    request_.risk_svg = files_.risk_svg;
    return true;
  }

  BatchRequest request_;
  std::optional<uint32_t> seed_;
  ResultFiles files_;
  std::string quasi_text_ = "0";
  bool strict_ = false;
  std::string every_text_ = "10";
  CLI::Option* snapshots_option_ = nullptr;
  CLI::Option* every_option_ = nullptr;
  std::string occupancy_years_text_;
  CLI::Option* occupancy_option_ = nullptr;
  CLI::Option* patches_option_ = nullptr;
  CLI::Option* patch_grid_option_ = nullptr;
  CLI::Option* occupancy_years_option_ = nullptr;
  std::array<std::vector<std::string>, kBatchOptions.size()> option_texts_;
  std::array<std::string, kBatchOptions.size()> option_text_;
  std::array<CLI::Option*, kBatchOptions.size()> options_{};
};

// "summarize": reads an output file back and reports on it as the batch would.
class SummarizeCommand {
 public:
  CLI::App* Add(CLI::App& app) {
    command_ = app.add_subcommand(
        "summarize", "Reads an output file of a batch and reports on it as the batch would.");
    command_->add_option("OUTPUT", input_, "output file of a batch")->required();
    command_->add_option("--years", years_, "years each run of the batch lasted")
        ->transform(DecimalOption(1, MAX_HORIZON, YearsRule()))
        ->capture_default_str();
    files_.AddOptions(*command_);
    AddQuasiOption(*command_, quasi_text_);
    return command_;
  }

  int Run(std::ostream& out, std::ostream& err) {
    const std::optional<int32_t> quasi = ReadQuasi(quasi_text_, "marlune-cli", err);
    if (!quasi) return 2;
    if (!files_.ReadRiskYears(years_, err)) return 2;
    return Guarded(err, [&] {
      ResultWriter writer(files_);
      const std::vector<YearCounts> runs = ReadOutputFile(input_, years_);
      const BatchSummary summary = Summarize(runs, *quasi, years_, files_.risk_years);
      writer.Write(runs, summary, nullptr);
      out << HumanReport(summary);
      return 0;
    });
  }

 private:
  CLI::App* command_ = nullptr;
  std::string input_;
  int32_t years_ = MAX_YEARS;
  ResultFiles files_;
  std::string quasi_text_ = "0";
};

// The words of the command line as the parser wants them: reversed, and "--map=" (an empty
// text, for which the parser would take the next word) as the option and an empty value.
std::vector<std::string> ParserWords(int argc, char** argv) {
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
  return words;
}

}  // namespace

int RunCommandLine(int argc, char** argv, std::ostream& out, std::ostream& err,
                   bool err_is_terminal, Interruption* interruption) {
  CLI::App app{"Runs one batch of the population model and writes the yearly counts to a file."};
  app.name("marlune-cli");
  app.set_version_flag("--version", VersionLine("marlune-cli"), "print the version and exit");
  BatchCommand batch;
  batch.Add(app);
  SummarizeCommand summarize;
  CLI::App* summarize_command = summarize.Add(app);
  DesignOptions design_options;
  CLI::App* design = AddDesignCommand(app, design_options);
  AnalyzeOptions analyze_options;
  CLI::App* analyze = AddAnalyzeCommand(app, analyze_options);
  CompareOptions compare_options;
  CLI::App* compare = AddCompareCommand(app, compare_options);
  SweepOptions sweep_options;
  const auto [sweep, merge, status] = AddSweepCommands(app, sweep_options);
  RatesOptions rates_options;
  CLI::App* rates = AddRatesCommand(app, rates_options);
  bool options_json = false;
  CLI::App* options_command = app.add_subcommand(
      "options", "Lists the options of a batch: their names, syntax, defaults and places.");
  options_command->add_flag("--json", options_json, "as JSON (the only form)")->required();

  try {
    app.parse(ParserWords(argc, argv));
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

  if (options_command->parsed()) {
    out << OptionsJson();
    return 0;
  }
  if (design->parsed()) return RunDesign(design_options, out, err);
  if (analyze->parsed()) return RunAnalyze(analyze_options, out, err);
  if (compare->parsed()) return RunCompare(compare_options, out, err);
  if (merge->parsed()) return RunMerge(sweep_options, out, err);
  if (status->parsed()) return RunStatus(sweep_options, out, err);
  if (rates->parsed()) return RunRates(rates_options, out, err);
  if (sweep->parsed()) {
    Interruption none;
    Interruption& ctrl_c = interruption ? *interruption : none;
    ctrl_c.armed = true;
    return RunSweep(sweep_options, out, err, err_is_terminal, ctrl_c.requested);
  }
  if (summarize_command->parsed()) return summarize.Run(out, err);
  return batch.Run(out, err, err_is_terminal);
}

}  // namespace marlune
