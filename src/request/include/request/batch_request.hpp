#pragma once

#include <cstdint>
#include <functional>
#include <iosfwd>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "analysis/batch_summary.hpp"
#include "analysis/report.hpp"
#include "model/batch.hpp"
#include "model/landscape.hpp"
#include "model/observer.hpp"
#include "model/parameters.hpp"

namespace marlune {

// One batch as every front end asks for it: the command line, a row of a sweep, MPI, R, Python
// and the window each turn their own inputs into a request and read the result, and RunBatch
// does the rest: it reads the options through the options table, attaches the raster reader,
// the output file and the recorders, runs the batch and makes its summary, report and tables.
struct BatchRequest {
  // The fourteen parameter texts as typed, and MAPNAME, the map file (unless map_cells is set).
  ParameterTexts texts;
  // A map handed over in memory instead of a file: no file is read, and the report has the
  // map's cells but no file.
  std::optional<HabitatCodes> map_cells;
  // The seed; empty: from the clock.
  std::optional<uint32_t> seed;
  // The options beyond the parameters and the map, under their names (dashes or underscores)
  // and as typed, in the order given: start, start-grid, years, landscape, landscape-schedule,
  // target-width, max-sim, max-animals, max-cells and the event options. A repeatable option comes
  // once for each text (a text may hold several, separated by ";"). An empty text of a table's cell
  // is left out by the table; here it is the option's text.
  std::vector<std::pair<std::string, std::string>> options;
  // A start grid and changes of the landscape handed over in memory rather than named in
  // `options`, each under the name the messages give it (the front end's: "start_grid",
  // "landscape[30]"); the report has no file for them. The changes may come in any order
  // with those of `options`.
  std::optional<StartGrid> start_grid_cells;
  std::vector<ScheduledMap> landscape_cells;
  // A habitat table and rates by age and sex handed over in memory (a front end's data frame)
  // rather than named in `options`: the CSV text their file would hold, under the name its
  // messages give it ("the data frame line 3, column 2 (rep): ..."), and the option's name as
  // the front end spells it, for a fault of the table; the report has no file for them.
  struct TableText {
    std::string option, name, text;
  };
  std::optional<TableText> habitat_table_text, age_rates_text;
  // The folder that the map and the files the options name are found in, unless absolute;
  // empty: the working folder. The report names them as typed.
  std::string folder;
  // The quasi-extinction threshold of the summary; 0: none.
  int32_t quasi = 0;
  // The files to write; an empty name is not written. The output file is begun when the batch
  // starts and has every run that ended; the others appear whole once the batch is done.
  std::string output = "output.txt";
  std::string report, table, summary, events;
  // The values each run drew for the uncertain parameters (UncertaintyCsv); written only for a
  // batch with some.
  std::string uncertainty;
  // The risk curves (RiskCsv) and their picture (RiskSvg), each written when named, and the
  // years besides the horizon that they have a curve for (each within the horizon).
  std::string risk, risk_svg;
  std::vector<int32_t> risk_years;
  // Snapshots of the landscape every `every` years into this folder (empty: none).
  std::string snapshots;
  int32_t every = 10;
  // Where the animals persisted (PatchRecorder): the patch table to this file, and in the report;
  // the patches from this patch grid (a grid of counts, 0 no patch, k patch k) rather than the
  // map's; the occupancy map of the last year to this ESRI ASCII grid (.asc), and one beside it
  // for each of occupancy_years (OccupancyYearPath). Empty: none.
  std::string patches, patch_grid, occupancy;
  std::vector<int32_t> occupancy_years;
};

// What a front end follows of a batch besides its result.
struct BatchHooks {
  // Told the seed in force, once it is drawn, before the first run.
  std::function<void(uint32_t seed)> seeded;
  // Attached to the batch after the request's own observers (the output file among them), in
  // the order given: a progress display, an interruption between runs.
  std::vector<BatchObserver*> observers;
  // Where a warning that does not stop the batch is written (a snapshot's placement that an
  // ASCII grid cannot state); nullptr: nowhere.
  std::ostream* warnings = nullptr;
  // What the front end puts before an option's name in a message: "--" on the command line.
  std::string option_prefix;
};

// The result of a batch: everything a front end shows or writes of it.
struct BatchResult {
  uint32_t seed = 0;
  std::vector<YearCounts> runs;
  BatchSummary summary;
  BatchOrigin origin;
  // The events table (kEventsCsvHeader and a row per run and year) of a batch with events;
  // empty otherwise.
  std::string events_csv;
  // The patch table (PatchesCsv) when the request named a file for it; empty otherwise.
  std::string patches_csv;

  // The report's JSON text, as --report writes it.
  std::string ReportText() const;
  // The lines for a person, as the command line prints them.
  std::string HumanText() const;
};

// Checks the options of the request without running anything: the names, the texts' syntax and
// the ranges the texts alone tell (a harvest of 150 %). Throws RunError whose place names the
// option (as given) and whose message says what is wrong; `target-width` without `max-sim` (or
// the reverse) is refused too. A front end that refuses bad options before any work calls it.
// A start grid replaces the start cell, and a schedule the changes of landscape.
void CheckRequest(const BatchRequest& request);

// Runs the batch of the request. Every fault of the request, of a file it names or of the run
// throws RunError (the files written stay as the model leaves them: an output file has the runs
// that ended; the other files are not written, and files of their names stay as they were). A
// fault of an option's syntax is thrown, with its place, before any file is touched; an event's
// range is the batch's to check as it starts ("harvest: the percentage is 150; it lies in
// 0..100"), as a sweep's row reports it, and so are the limits of animals and cells (named with
// hooks.option_prefix) and the start cell: a batch refused then has begun no file.
BatchResult RunBatch(const BatchRequest& request, BatchHooks& hooks);

// The same on a batch the front end keeps from one request to the next (the window's, whose
// landscape stays between batches, as the model keeps it). The observers it attaches are
// detached when it returns, however it ends; a raster reader the batch's landscape has is used,
// and one of the request's own otherwise, for this batch alone.
BatchResult RunBatch(Batch& batch, const BatchRequest& request, BatchHooks& hooks);

}  // namespace marlune
