// The Python module's compiled part, _marlune: batches and output files through the model's own
// code. The package marlune (marlune/__init__.py) checks the arguments and shapes the results;
// this part takes plain values (texts, NumPy arrays) and returns plain values (dicts, arrays,
// the report's JSON text). A batch runs without the interpreter's lock; between runs it takes
// the lock to let Python handle a pending signal, so Ctrl-C ends it with KeyboardInterrupt
// after the run in progress. Errors of the model raise marlune.Error with the model's message.

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <atomic>
#include <csignal>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "analysis/batch_summary.hpp"
#include "analysis/event_options.hpp"
#include "analysis/event_records.hpp"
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
#include "model/version.hpp"
#include "options/option_table.hpp"
#include "request/batch_request.hpp"
#include "sensitivity/analyze_command.hpp"
#include "sweep/design_command.hpp"
#include "sweep/scenario_table.hpp"
#include "sweep/sweep.hpp"
#include "sweep/sweep_folder.hpp"

#ifdef MARLUNE_HAVE_GDAL
#include "gis/raster_plugin.hpp"
#endif

namespace py = pybind11;

namespace {

using marlune::RunError;

// A signal handler of Python raised an exception between runs; the exception is pending in the
// interpreter and is raised once the batch has unwound.
struct PythonSignal {};

// With the interpreter's lock: lets Python handle pending signals, then calls `progress` (unless
// null or None) with (done, total). False when either raised: the exception is Python's pending
// error, for the caller to unwind to the interpreter.
bool CallPython(const py::object* progress, int64_t done, int64_t total) {
  const py::gil_scoped_acquire lock;
  if (PyErr_CheckSignals() != 0) return false;
  if (progress == nullptr || progress->is_none()) return true;
  try {
    (*progress)(done, total);
  } catch (py::error_already_set& e) {
    e.restore();
    return false;
  }
  return true;
}

// Keeps every run's counts and lets Python handle pending signals at the end of each run, once
// the output file (attached before it) has the run's rows: an interrupted batch leaves whole
// runs. `interrupt_after` > 0 raises SIGINT itself after that run, so that the tests can
// interrupt a batch at a known point. `progress` is called there too.
class InterruptibleRecorder : public marlune::BatchRecorder {
 public:
  InterruptibleRecorder(int interrupt_after, py::object progress)
      : interrupt_after_(interrupt_after), progress_(std::move(progress)) {}

 private:
  void RunRecorded(const marlune::RunCounts& counts) override {
    if (interrupt_after_ > 0 && runs().size() == static_cast<size_t>(interrupt_after_)) {
      std::raise(SIGINT);
    }
    if (!CallPython(&progress_, static_cast<int64_t>(runs().size()), counts.runs)) {
      throw PythonSignal{};
    }
  }

  int interrupt_after_;
  py::object progress_;  // None, or called with the runs done and the runs of the batch
};

// The cells of a 2-D array of rows x columns in the model's order: row 1 first, within a row
// column 1 first. The package has checked the values' range.
template <typename Value>
std::vector<Value> CellsOf(
    const py::array_t<int64_t, py::array::c_style | py::array::forcecast>& a) {
  std::vector<Value> cells;
  cells.reserve(static_cast<size_t>(a.size()));
  const int64_t* data = a.data();
  for (py::ssize_t i = 0; i < a.size(); ++i) cells.push_back(static_cast<Value>(data[i]));
  return cells;
}

using IntArray = py::array_t<int64_t, py::array::c_style | py::array::forcecast>;

marlune::HabitatCodes CodesOf(const IntArray& a) {
  return {static_cast<int32_t>(a.shape(1)), static_cast<int32_t>(a.shape(0)), CellsOf<uint8_t>(a)};
}

// Every run's counts as an array of runs x years.
py::array_t<int32_t> CountsArray(const std::vector<marlune::YearCounts>& runs, int32_t years) {
  py::array_t<int32_t> counts(
      {static_cast<py::ssize_t>(runs.size()), static_cast<py::ssize_t>(years)});
  int32_t* data = counts.mutable_data();
  for (const marlune::YearCounts& run : runs) {
    for (int32_t y = 0; y < years; ++y) *data++ = y < static_cast<int32_t>(run.size()) ? run[y] : 0;
  }
  return counts;
}

py::dict ProportionDict(const marlune::Proportion& p, const marlune::PassageTimes& t) {
  py::dict d;
  d["runs"] = p.n;
  d["extinct"] = p.k;
  d["probability"] = p.p;
  d["se"] = p.se;
  d["lower"] = p.lower;
  d["upper"] = p.upper;
  const py::object none = py::none();
  d["mean_time"] = t.runs > 0 ? py::object(py::float_(t.mean)) : none;
  d["median_time"] = t.runs > 0 ? py::object(py::float_(t.median)) : none;
  return d;
}

// The options the package gives beside the texts (see marlune/__init__.py), as a batch request
// takes them: start (None or column and row), years, start_grid (None, a file name or an array
// of counts), landscape (a list of (year, file name or array of codes) in the order of the
// years), events (a list of (option name, text)), target_width and max_sim (0 for none),
// habitat_table and age_rates (None, a file name or ("csv", the text a file would hold)).
void SetOptions(const py::dict& options, marlune::BatchRequest& request) {
  if (!options["start"].is_none()) {
    const auto cell = options["start"].cast<std::pair<int32_t, int32_t>>();
    request.options.emplace_back("start",
                                 std::to_string(cell.first) + "," + std::to_string(cell.second));
  }
  const auto years = options["years"].cast<int32_t>();
  if (years != marlune::MAX_YEARS) request.options.emplace_back("years", std::to_string(years));
  const py::object grid = options["start_grid"];
  if (!grid.is_none()) {
    if (py::isinstance<py::str>(grid)) {
      request.options.emplace_back("start_grid", grid.cast<std::string>());
    } else {
      const IntArray a = grid.cast<IntArray>();
      request.start_grid_cells =
          marlune::StartGrid{"start_grid",
                             {static_cast<int32_t>(a.shape(1)), static_cast<int32_t>(a.shape(0)),
                              CellsOf<int32_t>(a)}};
    }
  }
  for (const py::handle item : options["landscape"].cast<py::list>()) {
    const auto change = item.cast<py::tuple>();
    const auto year = change[0].cast<int32_t>();
    const py::object map = change[1];
    if (py::isinstance<py::str>(map)) {
      const std::string name = map.cast<std::string>();
      // The reader would cut a longer name and read another file.
      if (auto problem = marlune::MapNameProblem(name, "the name")) {
        throw RunError("landscape: year " + std::to_string(year) + ": " + *problem);
      }
      request.options.emplace_back("landscape", std::to_string(year) + ":" + name);
    } else {
      request.landscape_cells.push_back(
          {year, "landscape[" + std::to_string(year) + "]", CodesOf(map.cast<IntArray>())});
    }
  }
  for (const py::handle item : options["events"].cast<py::list>()) {
    request.options.push_back(item.cast<std::pair<std::string, std::string>>());
  }
  const std::pair<const char*, std::optional<marlune::BatchRequest::TableText>*> tables[] = {
      {"habitat_table", &request.habitat_table_text}, {"age_rates", &request.age_rates_text}};
  for (const auto& [name, in_memory] : tables) {
    const py::object table = options[name];
    if (table.is_none()) continue;
    if (py::isinstance<py::str>(table)) {
      request.options.emplace_back(name, table.cast<std::string>());
    } else {
      *in_memory = {name, "the table", table.cast<py::tuple>()[1].cast<std::string>()};
    }
  }
  request.patches = options["patches"].cast<std::string>();
  request.patch_grid = options["patch_grid"].cast<std::string>();
  request.occupancy = options["occupancy"].cast<std::string>();
  request.occupancy_years = options["occupancy_years"].cast<std::vector<int32_t>>();
  const auto width = options["target_width"].cast<double>();
  if (width != 0) {
    request.options.emplace_back("target_width", marlune::CsvNumber(width));
    request.options.emplace_back("max_sim", std::to_string(options["max_sim"].cast<int32_t>()));
  }
}

marlune::ParameterTexts TextsOf(const py::dict& texts) {
  marlune::ParameterTexts result;
  for (const auto& [key, value] : texts) {
    const marlune::ParameterInfo* parameter = marlune::FindParameter(key.cast<std::string>());
    if (!parameter) throw RunError("unknown parameter: " + key.cast<std::string>());
    result.*parameter->text = value.cast<std::string>();
  }
  return result;
}

// One batch, as marlune-cli runs it: the parameter texts (under the options' names, "n-ini"),
// and either a map file or an array of habitat codes (rows x columns, row 1 the top row), with
// the options beside the texts (see SetOptions). The output file is written to `output`.
py::dict RunBatch(const py::dict& texts_given, const std::string& map_file,
                  const std::optional<IntArray>& codes, const std::string& seed_text, int32_t quasi,
                  const std::string& output, const py::dict& options, int interrupt_after,
                  py::object progress) {
  marlune::BatchRequest request;
  request.texts = TextsOf(texts_given);
  if (const auto value = marlune::SeedOfText(seed_text, marlune::kMaxBatchSeed)) {
    request.seed = static_cast<uint32_t>(*value);
  }
  SetOptions(options, request);
  if (codes) {
    request.map_cells = CodesOf(*codes);
  } else {
    // The model would cut a longer name and read another file.
    if (auto problem = marlune::MapNameProblem(map_file, "the name")) {
      throw RunError("map: " + *problem);
    }
    request.texts.MAPNAME = map_file;
  }
  request.quasi = quasi;
  request.output = output;
  // The years of the risk curves besides the horizon; the package has checked that they are
  // whole numbers of 1 or more, the request checks them against the horizon.
  if (options.contains("risk_years")) {
    request.risk_years = options["risk_years"].cast<std::vector<int32_t>>();
  }
  InterruptibleRecorder display(interrupt_after, std::move(progress));
  marlune::BatchHooks hooks;
  hooks.observers.push_back(&display);
  marlune::BatchResult batch;
  try {
    const py::gil_scoped_release unlocked;
    batch = marlune::RunBatch(request, hooks);
  } catch (const PythonSignal&) {
    throw py::error_already_set();
  } catch (const RunError& e) {
    // A fault of an option is named as the package names it.
    if (e.place() == nullptr || e.place()->option.empty()) throw;
    throw RunError(marlune::PackageName(e.place()->option) + ": " + e.what());
  }
  const marlune::BatchSummary& summary = batch.summary;
  py::dict result;
  result["counts"] = CountsArray(batch.runs, static_cast<int32_t>(summary.years.size()));
  result["summary_csv"] = marlune::SummaryCsv(summary);
  result["extinction"] = ProportionDict(summary.extinction, summary.extinction_time);
  result["quasi"] = quasi > 0 ? py::object(ProportionDict(summary.quasi, summary.quasi_time))
                              : py::object(py::none());
  const marlune::MinimumAbundance& m = summary.minimum;
  py::dict ema;
  ema["runs"] = m.runs;
  ema["mean"] = m.mean;
  ema["sd"] = m.sd;
  ema["lower"] = m.lower;
  ema["upper"] = m.upper;
  result["ema"] = ema;
  result["risk_csv"] = marlune::RiskCsv(summary);
  result["risk_svg"] = marlune::RiskSvg(summary.risk, summary.runs, std::to_string(batch.seed));
  result["report"] = batch.ReportText();
  result["text"] = batch.HumanText();
  result["seed"] = batch.seed;
  result["events_csv"] =
      batch.events_csv.empty() ? py::object(py::none()) : py::object(py::str(batch.events_csv));
  result["patches_csv"] =
      batch.patches_csv.empty() ? py::object(py::none()) : py::object(py::str(batch.patches_csv));
  return result;
}

// The warning for a parameter's text that the model runs with as it reads it but that is rarely
// meant; "" when there is none.
std::string ParameterWarningText(const std::string& name, const std::string& text) {
  const marlune::ParameterInfo* parameter = marlune::FindParameter(name);
  if (!parameter) throw RunError("unknown parameter: " + name);
  const std::optional<marlune::ParameterWarning> warning = marlune::WarningFor(*parameter, text);
  return warning ? warning->Text() : std::string();
}

// A sweep over the scenario table at `table` into the folder `dir`, on `threads` threads of the
// model's own, as marlune-cli sweep runs it. The calling thread waits without the interpreter's
// lock and lets Python handle pending signals; an exception of a signal handler
// (KeyboardInterrupt) stops the sweep from taking further rows, and leaves once the scenarios
// in progress have finished. `stop_after` > 0 raises SIGINT after that many scenarios, for the
// tests. `progress` (unless None) is called on the waiting thread with the rows finished and the
// rows to run whenever the first changed. Returns the sweep's seed (as a text: it may exceed what a
// double holds) and the numbers of rows run, failed and skipped.
py::dict RunSweep(const std::string& table, const std::string& dir, const std::string& seed,
                  int32_t quasi, int threads, int stop_after, const py::object& progress) {
  const std::optional<uint64_t> sweep_seed = marlune::SeedOfText(seed, marlune::kMaxSweepSeed);
  std::atomic<bool> stop{false};
  marlune::SweepTally counter(stop, stop_after);
  int shown = -1;
  bool raised = false;
  std::vector<marlune::ScenarioOutcome> outcomes;
  std::optional<marlune::Sweep> sweep;
  try {
    const py::gil_scoped_release unlocked;
    sweep.emplace(table, dir, sweep_seed, quasi);
    outcomes = sweep
                   ->RunBeside(marlune::RowSelection{}, threads, counter, stop,
                               [&] {
                                 if (stop_after > 0 && stop.load() && !raised) {
                                   std::raise(SIGINT);
                                   raised = true;
                                 }
                                 // progress is called when the count of finished rows
                                 // changed; an exception of it stops the sweep too.
                                 const int total = counter.total();
                                 const int finished = counter.finished();
                                 const bool show = total > 0 && finished != shown;
                                 if (show) shown = finished;
                                 if (!CallPython(show ? &progress : nullptr, finished, total)) {
                                   throw PythonSignal{};
                                 }
                               })
                   .outcomes;
  } catch (const PythonSignal&) {
    throw py::error_already_set();
  }
  const marlune::SweepCounts counts = marlune::CountOutcomes(outcomes);
  py::dict result;
  result["seed"] = std::to_string(sweep->sweep_seed());
  result["run"] = counts.done + counts.failed;
  result["failed"] = counts.failed;
  result["skipped"] = counts.before;
  return result;
}

}  // namespace

PYBIND11_MODULE(_marlune, m) {
  m.doc() = "The compiled part of marlune; use the package marlune.";
  m.attr("__version__") = marlune::kVersion;
  // The error type of the model, under the package's name for it.
  static py::exception<RunError> error(m, "Error");
  error.attr("__module__") = "marlune";
  error.attr("__doc__") =
      "An error of the model: a file it cannot read, a map too small for the start cell, a bad "
      "seed, a table the sweep refuses. The message is the model's own, as marlune-cli shows it "
      "after \"error: \".";
  py::register_exception_translator([](std::exception_ptr p) {
    try {
      if (p) std::rethrow_exception(p);
    } catch (const RunError& e) {
      error(e.Describe().c_str());
    } catch (const std::bad_alloc&) {
      error(marlune::msg::kOutOfMemory);
    } catch (const std::filesystem::filesystem_error& e) {
      error(marlune::FileSystemErrorText(e).c_str());
    }
  });

  m.def("parameter_defaults", [] {
    const marlune::ParameterTexts defaults;
    std::vector<std::pair<std::string, std::string>> texts;
    for (const marlune::ParameterInfo& p : marlune::kParameters) {
      texts.emplace_back(p.name, defaults.*p.text);
    }
    return texts;
  });
  m.def("parameter_warning", &ParameterWarningText);
  // The options a batch of the package takes, under the package's names, in the table's order
  // (the parameters first), and the nearest of some names to a mistyped one.
  m.def("option_names", [] { return marlune::OptionNames(marlune::kPackage); });
  m.def("nearest_name", [](const std::string& name, const std::vector<std::string>& names) {
    return marlune::NearestName(name, names);
  });
  m.def("options_json", [] { return marlune::OptionsJson(); });
  m.def("table_columns", [] { return marlune::OptionNames(marlune::kTableColumn); });

  m.def("event_problem", [](const std::string& name, const std::string& text) {
    const marlune::OptionInfo* option = marlune::FindOption(name);
    if (option == nullptr) return std::string("unknown option");
    return marlune::OptionProblem(*option, text).value_or(std::string());
  });
  m.def("batch_limits", [] {
    py::dict limits;
    limits["start"] = std::make_pair(marlune::START_X, marlune::START_Y);
    limits["years"] = marlune::MAX_YEARS;
    limits["max_years"] = marlune::MAX_HORIZON;
    return limits;
  });
  m.def("run_batch", &RunBatch, py::arg("texts"), py::arg("map_file"), py::arg("codes"),
        py::arg("seed"), py::arg("quasi"), py::arg("output"), py::arg("options"),
        py::arg("interrupt_after"), py::arg("progress"));
  m.def("run_sweep", &RunSweep, py::arg("table"), py::arg("dir"), py::arg("seed"), py::arg("quasi"),
        py::arg("threads"), py::arg("stop_after"), py::arg("progress"));
  // Reads a scenario table held in memory with the sweep's checks. A fault is returned, not
  // raised, with its place, for the package to name in the terms of its own table: (message,
  // problem, column, row), the column and row from 1 (0: none), the problem empty when the
  // fault has no place in the table. None when the table reads.
  m.def("check_scenarios", [](const std::string& text) -> py::object {
    try {
      marlune::ReadScenarioText(text, "table");
    } catch (const RunError& e) {
      const marlune::ErrorPlace* place = e.place();
      return py::make_tuple(e.Describe(), place ? place->problem : std::string(),
                            place ? place->column : 0, place ? place->row : 0);
    }
    return py::none();
  });
  m.def("available_cpus", [] { return marlune::platform::AvailableCpus(); });
  m.def("sweep_summary", [](const std::string& dir, const std::string& file) {
    return marlune::WriteSweepSummary(dir, file);
  });
  // The analyze command's indices of the finished sweep in `dir`, into its sensitivity files;
  // `design` and `seed` are "" when not given.
  // The design command's table: (True, table text, seed drawn from the clock or None) or, for
  // options that describe no design, (False, the message, None). `method` is one of factorial,
  // oat, lhs, morris, sobol; `count` the rows, trajectories or N of a drawn design (0: none).
  m.def("design", [](const std::vector<std::string>& vary, const std::vector<std::string>& set,
                     const std::string& method, int64_t count, const std::vector<std::string>& base,
                     int64_t levels, const std::string& seed, const std::string& n_sim,
                     const std::string& out) {
    const marlune::DesignOptions options =
        marlune::DesignOptionsOf(vary, set, method, count, base, levels,
                                 marlune::SeedOfText(seed, marlune::kMaxSweepSeed), n_sim, out);
    try {
      const marlune::DesignOutcome outcome = marlune::WriteDesign(options);
      return py::make_tuple(
          true, outcome.table,
          outcome.clock_seed ? py::object(py::int_(*outcome.clock_seed)) : py::object(py::none()));
    } catch (const RunError& e) {
      if (e.place() == nullptr) throw;
      return py::make_tuple(false, std::string(e.what()), py::none());
    }
  });
  m.def("analyze", [](const std::string& dir, const std::vector<std::string>& responses,
                      const std::string& design, const std::string& seed, bool svg, bool png) {
    marlune::AnalyzeOptions options;
    options.dir = dir;
    options.responses = responses;
    if (!design.empty()) options.design = design;
    options.seed = marlune::SeedOfText(seed, marlune::kMaxSweepSeed);
    options.svg = svg;
    options.png = png;
    return marlune::Analyze(options);
  });
  // The compare command's table of the finished sweep in `dir`, written as CSV to `csv`: B - A
  // of two scenarios, every scenario against a baseline, or the extinction probability by a
  // parameter. Options not given are "".
  m.def("compare", [](const std::string& dir, const std::string& a, const std::string& b,
                      const std::string& baseline, const std::string& plot_by,
                      const std::string& group, const std::string& csv, const std::string& svg) {
    return marlune::CompareScenarios(
        marlune::PackageCompareOptions(dir, a, b, baseline, plot_by, group, csv, svg));
  });
  m.def("read_output", [](const std::string& path, int32_t years) {
    return CountsArray(marlune::ReadOutputFile(path, years), years);
  });
}
