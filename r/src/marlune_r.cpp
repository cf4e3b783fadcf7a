// The R interface: batches, sweeps and output files through the model's own code. Errors of the
// model become R errors carrying its message; an interrupt (Ctrl-C) ends a batch after the run
// in progress and a sweep after the scenarios in progress. Progress is reported to an R function
// (done, total), always from R's own thread: the interpreter is not to be entered from another.

#include <Rcpp.h>

#include <atomic>
#include <csignal>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <new>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "analysis/batch_summary.hpp"
#include "analysis/event_options.hpp"
#include "analysis/message_text.hpp"
#include "analysis/output_reader.hpp"
#include "analysis/parameters.hpp"
#include "analysis/report.hpp"
#include "analysis/risk_curve.hpp"
#include "compare/compare_command.hpp"
#include "model/batch.hpp"
#include "model/error.hpp"
#include "model/numtext.hpp"
#include "model/output_file.hpp"
#include "model/platform.hpp"
#include "options/option_table.hpp"
#include "request/batch_request.hpp"
#include "sensitivity/analyze_command.hpp"
#include "sweep/design_command.hpp"
#include "sweep/scenario_table.hpp"
#include "sweep/sweep.hpp"
#include "sweep/sweep_folder.hpp"

#ifdef MARLUNE_HAVE_GDAL
#include "gis/raster_map.hpp"
#endif

namespace {

using marlune::RunError;

// Runs work, turning the model's errors into R errors with its message. Anything else (an
// interrupt above all) passes through to Rcpp's own handling.
template <typename Work>
auto Guarded(Work work) -> decltype(work()) {
  try {
    return work();
  } catch (const RunError& e) {
    Rcpp::stop(e.Describe());
  } catch (const std::bad_alloc&) {
    Rcpp::stop(marlune::msg::kOutOfMemory);
  } catch (const std::filesystem::filesystem_error& e) {
    Rcpp::stop(marlune::FileSystemErrorText(e));
  }
}

// Keeps every run's counts and lets R handle a pending interrupt between runs: at the end of
// each run, once the output file (attached before it) has the run's rows, so an interrupted
// batch leaves whole runs in its output file.
// checkUserInterrupt throws (it does not jump), so the batch unwinds through the model's frames
// like any other exception. `interrupt_after` > 0 raises the interrupt itself after that run,
// so that the tests can interrupt a batch at a known point. The batch runs on R's thread, so
// `progress` (when given) is called here too, with the runs done and the runs of the batch.
class InterruptibleRecorder : public marlune::BatchRecorder {
 public:
  InterruptibleRecorder(int interrupt_after, Rcpp::Nullable<Rcpp::Function> progress)
      : interrupt_after_(interrupt_after), progress_(progress) {}

 private:
  void RunRecorded(const marlune::RunCounts& counts) override {
    if (progress_.isNotNull()) {
      Rcpp::Function(progress_.get())(static_cast<int>(runs().size()), counts.runs);
    }
    if (interrupt_after_ > 0 && runs().size() == static_cast<size_t>(interrupt_after_)) {
      std::raise(SIGINT);
    }
    Rcpp::checkUserInterrupt();
  }

  int interrupt_after_;
  Rcpp::Nullable<Rcpp::Function> progress_;
};

// The events of every year of every run of a batch with events, in long form, as they are
// drawn: the year's maximum probabilities, the catastrophes that struck, the animals harvested
// and added.
class EventRecorder : public marlune::BatchObserver {
 public:
  void YearEnded(const marlune::YearView& view) override {
    if (view.events == nullptr) return;
    run_.push_back(view.run);
    year_.push_back(view.year);
    surv_max_.push_back(view.events->surv_max);
    rep_max_.push_back(view.events->rep_max);
    catastrophes_.push_back(view.events->catastrophes);
    harvested_.push_back(view.events->harvested);
    added_.push_back(view.events->added);
  }

  Rcpp::List List() const {
    return Rcpp::List::create(
        Rcpp::Named("run") = run_, Rcpp::Named("year") = year_, Rcpp::Named("surv_max") = surv_max_,
        Rcpp::Named("rep_max") = rep_max_, Rcpp::Named("catastrophes") = catastrophes_,
        Rcpp::Named("harvested") = harvested_, Rcpp::Named("added") = added_);
  }

 private:
  std::vector<int> run_, year_, catastrophes_, harvested_, added_;
  std::vector<double> surv_max_, rep_max_;
};

marlune::ParameterTexts TextsOf(const Rcpp::CharacterVector& texts) {
  marlune::ParameterTexts result;
  const Rcpp::CharacterVector names = texts.names();
  for (R_xlen_t i = 0; i < texts.size(); ++i) {
    const std::string name = Rcpp::as<std::string>(names[i]);
    bool known = false;
    for (const marlune::ParameterInfo& p : marlune::kParameters) {
      if (name == p.name) {
        result.*p.text = Rcpp::as<std::string>(texts[i]);
        known = true;
      }
    }
    if (!known) Rcpp::stop("unknown parameter: " + name);
  }
  return result;
}

Rcpp::List ProportionList(const marlune::Proportion& p, const marlune::PassageTimes& t) {
  auto time = [&](double value) { return t.runs > 0 ? value : NA_REAL; };
  return Rcpp::List::create(Rcpp::Named("n") = p.n, Rcpp::Named("k") = p.k, Rcpp::Named("p") = p.p,
                            Rcpp::Named("se") = p.se, Rcpp::Named("lower") = p.lower,
                            Rcpp::Named("upper") = p.upper, Rcpp::Named("mean_time") = time(t.mean),
                            Rcpp::Named("median_time") = time(t.median));
}

// Every run's counts, years 1.. of the run's horizon, in long form.
Rcpp::List CountsList(const std::vector<marlune::YearCounts>& runs) {
  R_xlen_t rows = 0;
  for (const marlune::YearCounts& counts : runs) rows += static_cast<R_xlen_t>(counts.size());
  Rcpp::IntegerVector run(rows), year(rows), count(rows);
  R_xlen_t i = 0;
  for (size_t r = 0; r < runs.size(); ++r) {
    for (size_t y = 0; y < runs[r].size(); ++y, ++i) {
      run[i] = static_cast<int>(r + 1);
      year[i] = static_cast<int>(y + 1);
      count[i] = runs[r][y];
    }
  }
  return Rcpp::List::create(Rcpp::Named("run") = run, Rcpp::Named("year") = year,
                            Rcpp::Named("N") = count);
}

// The cells of a matrix (R keeps them column by column) in the model's order: row 1 first,
// within a row column 1 first. R has checked the values' range.
template <typename Value>
std::vector<Value> CellsOf(const Rcpp::IntegerMatrix& m) {
  std::vector<Value> cells;
  cells.reserve(static_cast<size_t>(m.ncol()) * static_cast<size_t>(m.nrow()));
  for (int row = 0; row < m.nrow(); ++row) {
    for (int column = 0; column < m.ncol(); ++column) {
      cells.push_back(static_cast<Value>(m(row, column)));
    }
  }
  return cells;
}

marlune::HabitatCodes CodesOf(const Rcpp::IntegerMatrix& m) {
  return {m.ncol(), m.nrow(), CellsOf<uint8_t>(m)};
}

// Sets the options marlune_run gives beside the texts: start (NULL or column and row), years,
// start_grid (NULL, a file name or a matrix of counts), the landscape's changes
// (landscape_years with landscape_maps, each a file name or a matrix of codes) and events (NULL
// or the texts of the event options under their names). Files are read
// here, with `other_format` for those the text reader refuses. A grid or map given as a matrix
// has no file; the name it gets is the one R gives it, for messages.
// Returns whether a start cell was given.
// The options marlune_params keeps beside the texts, as a batch request takes them: start (NULL
// or column and row), years, start_grid (NULL, a file name or a matrix of counts), the changes of
// landscape (landscape_years, and landscape_maps: file names or matrices of codes), events
// (texts under the options' names, "ev-surv"), target_width and max_sim (0 for none),
// habitat_table and age_rates (NULL, a file name, or the CSV text of a data frame, of class
// "marlune_table").
void SetOptions(const Rcpp::List& options, marlune::BatchRequest& request) {
  const Rcpp::RObject start = options["start"];
  if (!start.isNULL()) {
    const Rcpp::IntegerVector cell(start);
    request.options.emplace_back("start", std::to_string(cell[0]) + "," + std::to_string(cell[1]));
  }
  const int years = Rcpp::as<int>(options["years"]);
  if (years != marlune::MAX_YEARS) request.options.emplace_back("years", std::to_string(years));
  const Rcpp::RObject grid = options["start_grid"];
  if (!grid.isNULL()) {
    if (TYPEOF(grid) == STRSXP) {
      request.options.emplace_back("start_grid", Rcpp::as<std::string>(grid));
    } else {
      const Rcpp::IntegerMatrix m(grid);
      request.start_grid_cells =
          marlune::StartGrid{"start_grid", {m.ncol(), m.nrow(), CellsOf<int32_t>(m)}};
    }
  }
  const Rcpp::IntegerVector years_of = options["landscape_years"];
  const Rcpp::List maps = options["landscape_maps"];
  for (R_xlen_t i = 0; i < years_of.size(); ++i) {
    const int year = years_of[i];
    const Rcpp::RObject map = maps[i];
    if (TYPEOF(map) == STRSXP) {
      const std::string name = Rcpp::as<std::string>(map);
      // The reader would cut a longer name and read another file.
      if (auto problem = marlune::MapNameProblem(name, "the name")) {
        Rcpp::stop("landscape: year " + std::to_string(year) + ": " + *problem);
      }
      request.options.emplace_back("landscape", std::to_string(year) + ":" + name);
    } else {
      request.landscape_cells.push_back({year, "landscape[[\"" + std::to_string(year) + "\"]]",
                                         CodesOf(Rcpp::IntegerMatrix(map))});
    }
  }
  const Rcpp::RObject events = options["events"];
  if (!events.isNULL()) {
    const Rcpp::CharacterVector texts(events);
    const Rcpp::CharacterVector names = texts.names();
    for (R_xlen_t i = 0; i < texts.size(); ++i) {
      request.options.emplace_back(Rcpp::as<std::string>(names[i]),
                                   Rcpp::as<std::string>(texts[i]));
    }
  }
  request.patches = Rcpp::as<std::string>(options["patches"]);
  request.patch_grid = Rcpp::as<std::string>(options["patch_grid"]);
  request.occupancy = Rcpp::as<std::string>(options["occupancy"]);
  request.occupancy_years = Rcpp::as<std::vector<int32_t>>(options["occupancy_years"]);
  const double width = Rcpp::as<double>(options["target_width"]);
  if (width != 0) {
    request.options.emplace_back("target_width", marlune::CsvNumber(width));
    request.options.emplace_back("max_sim", std::to_string(Rcpp::as<int>(options["max_sim"])));
  }
  const std::pair<const char*, std::optional<marlune::BatchRequest::TableText>*> tables[] = {
      {"habitat_table", &request.habitat_table_text}, {"age_rates", &request.age_rates_text}};
  for (const auto& [name, in_memory] : tables) {
    const Rcpp::RObject table = options[name];
    if (table.isNULL()) continue;
    if (Rf_inherits(table, "marlune_table")) {
      *in_memory = {name, "the data frame", Rcpp::as<std::string>(table)};
    } else {
      request.options.emplace_back(name, Rcpp::as<std::string>(table));
    }
  }
}

}  // namespace

// The files a batch read, as the command line's report records them: the map, the start grid,
// every scheduled map, the habitat table and the rates by age given as a file (see SetOptions;
// a matrix or data frame has none), with the year from which a scheduled map held, the size in
// bytes and the SHA-256 of the bytes, read once more.
Rcpp::List FilesList(const Rcpp::List& options, const std::string& map_file) {
  Rcpp::CharacterVector input, file, sha256;
  Rcpp::IntegerVector year;
  Rcpp::NumericVector bytes;
  auto add = [&](const char* what, int from, const Rcpp::RObject& name) {
    if (TYPEOF(name) != STRSXP) return;
    const marlune::FileIdentity identity = marlune::IdentityOf(Rcpp::as<std::string>(name));
    if (identity.file.empty()) return;  // the map given as a matrix
    input.push_back(what);
    year.push_back(from);
    file.push_back(identity.file);
    bytes.push_back(static_cast<double>(identity.bytes));
    sha256.push_back(identity.sha256);
  };
  add("map", NA_INTEGER, Rcpp::wrap(map_file));
  add("start_grid", NA_INTEGER, options["start_grid"]);
  const Rcpp::IntegerVector years = options["landscape_years"];
  const Rcpp::List maps = options["landscape_maps"];
  for (R_xlen_t i = 0; i < years.size(); ++i) add("landscape", years[i], maps[i]);
  for (const char* name : {"habitat_table", "age_rates"}) {
    const Rcpp::RObject table = options[name];
    if (!Rf_inherits(table, "marlune_table")) add(name, NA_INTEGER, table);
  }
  return Rcpp::List::create(Rcpp::Named("input") = input, Rcpp::Named("year") = year,
                            Rcpp::Named("file") = file, Rcpp::Named("bytes") = bytes,
                            Rcpp::Named("sha256") = sha256);
}

// The options a batch of the package takes, under the package's names, in the table's order
// (the parameters first).
// [[Rcpp::export]]
std::vector<std::string> cpp_option_names() {
  return marlune::OptionNames(marlune::kPackage);
}

// The options table, a column a field: the name, R's name, the kind ("parameter", "event", ...),
// an example text, the table's column ("" for none), whether a design may vary it and R takes
// it, and whether it is given several times.
// [[Rcpp::export]]
Rcpp::List cpp_options_table() {
  Rcpp::CharacterVector name, package_name, kind, example, column;
  Rcpp::LogicalVector design, package, repeatable;
  for (const marlune::OptionInfo& o : marlune::kBatchOptions) {
    name.push_back(o.name);
    package_name.push_back(marlune::PackageName(o.name));
    kind.push_back(marlune::OptionKindName(o.kind));
    example.push_back(o.example);
    const char* in_table = marlune::TableColumnName(o);
    column.push_back(in_table != nullptr ? in_table : "");
    design.push_back((o.places & marlune::kDesign) != 0);
    package.push_back((o.places & marlune::kPackage) != 0);
    repeatable.push_back(o.repeatable);
  }
  return Rcpp::List::create(Rcpp::Named("name") = name, Rcpp::Named("package_name") = package_name,
                            Rcpp::Named("kind") = kind, Rcpp::Named("example") = example,
                            Rcpp::Named("table_column") = column, Rcpp::Named("design") = design,
                            Rcpp::Named("package") = package,
                            Rcpp::Named("repeatable") = repeatable);
}

// The columns a scenario table may have beside "scenario", under their names in a table
// ("start-grid"), in the table's order.
// [[Rcpp::export]]
std::vector<std::string> cpp_table_columns() {
  return marlune::OptionNames(marlune::kTableColumn);
}

// The name among `names` nearest to a mistyped one; "" when none is near.
// [[Rcpp::export]]
std::string cpp_nearest_name(std::string name, std::vector<std::string> names) {
  return marlune::NearestName(name, names).value_or(std::string());
}

// What is wrong with the text of the event option of that name ("ev-surv"), as the command
// line says it, the ranges the text alone tells included; "" when nothing is.
// [[Rcpp::export]]
std::string cpp_event_problem(std::string name, std::string text) {
  const marlune::OptionInfo* option = marlune::FindOption(name);
  if (option == nullptr) return "unknown option";
  return marlune::OptionProblem(*option, text).value_or(std::string());
}

// The defaults of the options beside the texts, and the longest horizon.
// [[Rcpp::export]]
Rcpp::List cpp_batch_limits() {
  return Rcpp::List::create(
      Rcpp::Named("start") = Rcpp::IntegerVector::create(marlune::START_X, marlune::START_Y),
      Rcpp::Named("years") = marlune::MAX_YEARS, Rcpp::Named("max_years") = marlune::MAX_HORIZON);
}

// The window's default text of every parameter, under the parameter's name ("n-ini", ...).
// [[Rcpp::export]]
Rcpp::CharacterVector cpp_parameter_defaults() {
  const marlune::ParameterTexts defaults;
  Rcpp::CharacterVector texts;
  for (const marlune::ParameterInfo& p : marlune::kParameters) {
    texts.push_back(defaults.*p.text, p.name);
  }
  return texts;
}

// The warning for a parameter's text that the model runs with as it reads it but that is rarely
// meant (read as 0, no runs, a probability outside 0..1); "" when there is none.
// [[Rcpp::export]]
std::string cpp_parameter_warning(std::string name, std::string text) {
  const marlune::ParameterInfo* parameter = marlune::FindParameter(name);
  if (!parameter) Rcpp::stop("unknown parameter: " + name);
  const std::optional<marlune::ParameterWarning> warning = marlune::WarningFor(*parameter, text);
  return warning ? warning->Text() : std::string();
}

// One batch, as marlune-cli runs it: the parameter texts, and either a map file or a matrix of
// habitat codes (rows x columns, row 1 the top row), with the options beside the texts (see
// SetOptions). Returns the counts, the figures of the batch's summary and the seed in force.
// [[Rcpp::export]]
Rcpp::List cpp_run_batch(Rcpp::CharacterVector texts, std::string map_file,
                         Rcpp::Nullable<Rcpp::IntegerMatrix> codes, std::string seed, int quasi,
                         std::string output, Rcpp::List options, int interrupt_after,
                         Rcpp::Nullable<Rcpp::Function> progress) {
  return Guarded([&] {
    marlune::BatchRequest request;
    request.texts = TextsOf(texts);
    if (const auto value = marlune::SeedOfText(seed, marlune::kMaxBatchSeed)) {
      request.seed = static_cast<uint32_t>(*value);
    }
    SetOptions(options, request);
    if (codes.isNull()) {
      // The model would cut a longer name and read another file.
      if (auto problem = marlune::MapNameProblem(map_file, "the name")) {
        Rcpp::stop("map: " + *problem);
      }
      request.texts.MAPNAME = map_file;
    } else {
      request.map_cells = CodesOf(Rcpp::IntegerMatrix(codes.get()));
    }
    request.quasi = quasi;
    request.output = output;
    // The years of the risk curves besides the horizon, checked by the package to be whole
    // numbers of 1 or more; the request checks them against the horizon.
    if (options.containsElementNamed("risk_years")) {
      request.risk_years = Rcpp::as<std::vector<int32_t>>(options["risk_years"]);
    }
    InterruptibleRecorder display(interrupt_after, progress);
    EventRecorder events;
    marlune::BatchHooks hooks;
    hooks.observers = {&display, &events};
    marlune::BatchResult batch;
    try {
      batch = marlune::RunBatch(request, hooks);
    } catch (const RunError& e) {
      // A fault of an option is named as the package names it.
      if (e.place() == nullptr || e.place()->option.empty()) throw;
      throw RunError(marlune::PackageName(e.place()->option) + ": " + e.what());
    }
    const marlune::BatchSummary& summary = batch.summary;
    const std::optional<marlune::BatchTarget>& target = batch.origin.target;
    Rcpp::RObject target_list = R_NilValue;
    if (target) {
      target_list = Rcpp::List::create(
          Rcpp::Named("target_width") = target->width, Rcpp::Named("max_sim") = target->max_sim,
          Rcpp::Named("runs") = summary.runs, Rcpp::Named("width_reached") = target->reached);
    }
    Rcpp::List result = Rcpp::List::create(
        Rcpp::Named("counts") = CountsList(batch.runs),
        Rcpp::Named("summary_csv") = marlune::SummaryCsv(summary),
        Rcpp::Named("extinction") = ProportionList(summary.extinction, summary.extinction_time),
        Rcpp::Named("quasi") =
            quasi > 0 ? Rcpp::RObject(ProportionList(summary.quasi, summary.quasi_time))
                      : Rcpp::RObject(R_NilValue),
        Rcpp::Named("report") = batch.HumanText(),
        Rcpp::Named("seed") = static_cast<double>(batch.seed),
        Rcpp::Named("files") = FilesList(options, map_file),
        Rcpp::Named("events") =
            batch.origin.events ? Rcpp::RObject(events.List()) : Rcpp::RObject(R_NilValue),
        Rcpp::Named("target") = target_list);
    const marlune::MinimumAbundance& m = summary.minimum;
    result["ema"] = Rcpp::List::create(Rcpp::Named("n") = m.runs, Rcpp::Named("mean") = m.mean,
                                       Rcpp::Named("sd") = m.sd, Rcpp::Named("lower") = m.lower,
                                       Rcpp::Named("upper") = m.upper);
    result["risk_csv"] = marlune::RiskCsv(summary);
    result["risk_svg"] = marlune::RiskSvg(summary.risk, summary.runs, std::to_string(batch.seed));
    if (!batch.patches_csv.empty()) result["patches_csv"] = batch.patches_csv;
    return result;
  });
}

// The counts of an output file of runs of `years` years, read back with the model's checks.
// [[Rcpp::export]]
Rcpp::List cpp_read_output(std::string path, int years) {
  return Guarded([&] { return CountsList(marlune::ReadOutputFile(path, years)); });
}

// Whether map files may be GIS rasters, read through GDAL.
// [[Rcpp::export]]
bool cpp_reads_rasters() {
#ifdef MARLUNE_HAVE_GDAL
  return true;
#else
  return false;
#endif
}

// Reads a scenario table held in memory with the sweep's checks. A fault is returned, not
// raised, with its place, for the caller to name in the terms of its data frame: a list of the
// message, the problem without its place (empty when the fault has none in the table), and the
// column and row from 1 (0: none). NULL when the table reads.
// [[Rcpp::export]]
Rcpp::RObject cpp_check_scenarios(std::string text) {
  try {
    marlune::ReadScenarioText(text, "table");
  } catch (const RunError& e) {
    const marlune::ErrorPlace* place = e.place();
    return Rcpp::List::create(Rcpp::Named("message") = e.Describe(),
                              Rcpp::Named("problem") = place ? place->problem : std::string(),
                              Rcpp::Named("column") = place ? place->column : 0,
                              Rcpp::Named("row") = place ? place->row : 0);
  }
  return R_NilValue;
}

// The design command's table, written with its record to `out` unless that is "": a list of the
// table's text and the seed drawn from the clock (NA when the design was given one or draws
// none). Options that describe no design are refused with the command's message.
// [[Rcpp::export]]
Rcpp::List cpp_design(std::vector<std::string> vary, std::vector<std::string> set,
                      std::string method, double count, std::vector<std::string> base,
                      double levels, std::string seed, std::string n_sim, std::string out) {
  return Guarded([&] {
    const marlune::DesignOutcome outcome = marlune::WriteDesign(marlune::DesignOptionsOf(
        vary, set, method, static_cast<int64_t>(count), base, static_cast<int64_t>(levels),
        marlune::SeedOfText(seed, marlune::kMaxSweepSeed), n_sim, out));
    return Rcpp::List::create(Rcpp::Named("table") = outcome.table,
                              Rcpp::Named("seed") = outcome.clock_seed
                                                        ? std::to_string(*outcome.clock_seed)
                                                        : std::string());
  });
}

// The CPUs this process may run on.
// [[Rcpp::export]]
int cpp_available_cpus() {
  return marlune::platform::AvailableCpus();
}

// A sweep over the scenario table at `table` into the folder `dir`, on `threads` threads of
// the model's own. The R thread waits and lets R handle an interrupt, which stops the sweep
// from taking further rows; the scenarios in progress finish. `stop_after` > 0 interrupts
// after that many scenarios, for the tests. `progress` (when given) is called from the waiting
// R thread with the scenarios finished and the scenarios to run, whenever the first changed.
// [[Rcpp::export]]
Rcpp::List cpp_run_sweep(std::string table, std::string dir, std::string seed, int quasi,
                         int threads, int stop_after, Rcpp::Nullable<Rcpp::Function> progress) {
  return Guarded([&] {
    const std::optional<uint64_t> sweep_seed = marlune::SeedOfText(seed, marlune::kMaxSweepSeed);
    marlune::Sweep sweep(table, dir, sweep_seed, quasi);

    std::atomic<bool> stop{false};
    marlune::SweepTally counter(stop, stop_after);
    int shown = -1;
    auto show_progress = [&] {
      const int total = counter.total();
      const int finished = counter.finished();
      if (progress.isNull() || total <= 0 || finished == shown) return;
      shown = finished;
      Rcpp::Function(progress.get())(finished, total);
    };

    bool raised = false;
    const std::vector<marlune::ScenarioOutcome> outcomes =
        sweep
            .RunBeside(marlune::RowSelection{}, threads, counter, stop,
                       [&] {
                         if (stop_after > 0 && stop.load() && !raised) {
                           std::raise(SIGINT);
                           raised = true;
                         }
                         // An interrupt, or an error of the progress function, stops the sweep.
                         show_progress();
                         Rcpp::checkUserInterrupt();
                       })
            .outcomes;

    const marlune::SweepCounts counts = marlune::CountOutcomes(outcomes);
    return Rcpp::List::create(Rcpp::Named("seed") = std::to_string(sweep.sweep_seed()),
                              Rcpp::Named("run") = static_cast<int>(counts.done + counts.failed),
                              Rcpp::Named("failed") = static_cast<int>(counts.failed),
                              Rcpp::Named("skipped") = static_cast<int>(counts.before));
  });
}

// Writes the per-year table of the complete sweep in `dir` to `file`, as --summary would.
// [[Rcpp::export]]
int cpp_sweep_summary(std::string dir, std::string file) {
  return Guarded([&] { return static_cast<int>(marlune::WriteSweepSummary(dir, file)); });
}

// The sensitivity indices of the finished sweep in `dir`, as the analyze command computes them:
// it writes dir/sensitivity.csv and dir/sensitivity.json (and the figure as SVG and PNG when
// asked), which R reads back. `design` and `seed` are "" when not given. A refusal is an R
// error with the command's message.
// [[Rcpp::export]]
void cpp_analyze(std::string dir, std::vector<std::string> responses, std::string design,
                 std::string seed, bool svg, bool png) {
  return Guarded([&] {
    marlune::AnalyzeOptions options;
    options.dir = dir;
    options.responses = responses;
    if (!design.empty()) options.design = design;
    options.svg = svg;
    options.png = png;
    options.seed = marlune::SeedOfText(seed, marlune::kMaxSweepSeed);
    marlune::Analyze(options);
  });
}

// The compare command's table of the finished sweep in `dir`, written as CSV to `csv` for R to
// read back: B - A of two scenarios `a` and `b`, every scenario against `baseline`, or the
// extinction probability by `plot_by` (and `group`). Options not given are ""; `svg` is the
// figure's file or "". A refusal is an R error with the command's message.
// [[Rcpp::export]]
void cpp_compare(std::string dir, std::string a, std::string b, std::string baseline,
                 std::string plot_by, std::string group, std::string csv, std::string svg) {
  return Guarded([&] {
    marlune::CompareScenarios(
        marlune::PackageCompareOptions(dir, a, b, baseline, plot_by, group, csv, svg));
  });
}
