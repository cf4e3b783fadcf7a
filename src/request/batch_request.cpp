#include "request/batch_request.hpp"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <functional>
#include <memory>
#include <ostream>
#include <set>
#include <string>

#include "analysis/atomic_file.hpp"
#include "analysis/demography_tables.hpp"
#include "analysis/event_options.hpp"
#include "analysis/event_records.hpp"
#include "analysis/landscape_schedule.hpp"
#include "analysis/message_text.hpp"
#include "analysis/parameters.hpp"
#include "analysis/risk_curve.hpp"
#include "analysis/patches.hpp"
#include "gis/cell_size.hpp"
#include "gis/snapshots.hpp"
#include "model/batch.hpp"
#include "model/error.hpp"
#include "model/numtext.hpp"
#include "model/output_file.hpp"
#include "options/option_table.hpp"

#if defined(MARLUNE_RASTER_PLUGIN)
#include "gis/raster_plugin.hpp"
#elif defined(MARLUNE_HAVE_GDAL)
#include "gis/raster_map.hpp"
#endif

namespace marlune {

namespace {

// The programs open the raster reader as a module when a map needs it; R's package links it,
// and has no module to warn of.
#if defined(MARLUNE_RASTER_PLUGIN)
using RasterFormat = RasterPlugin;
#elif defined(MARLUNE_HAVE_GDAL)
class RasterFormat : public RasterMapFormat {
 public:
  explicit RasterFormat(const std::function<void(const std::string&)>&) {}
};
#endif

[[noreturn]] void FailAt(const std::string& option, const std::string& problem) {
  RunError error(problem);
  error.SetPlace({option, {}, 0, 0, 0, problem});
  throw error;
}

// A file named in the request, found from its folder.
std::string PathFrom(const std::string& folder, const std::string& name) {
  if (folder.empty() || name.empty()) return name;
  const std::filesystem::path path(name);
  return path.is_absolute() ? name : (std::filesystem::path(folder) / path).string();
}

// The options of a request, read.
struct ReadOptions {
  std::optional<std::pair<int32_t, int32_t>> start;
  std::string start_grid, schedule;      // as typed
  std::string habitat_table, age_rates;  // as typed
  // The tables as read: a fault of theirs is one of the request, found before any work.
  std::shared_ptr<const HabitatTable> habitat;
  std::shared_ptr<const AgeRates> ages;
  std::optional<int32_t> years;
  std::vector<std::pair<int32_t, std::string>> landscape;  // as typed
  std::optional<double> target_width;
  std::optional<int32_t> max_sim;
  std::optional<int32_t> max_animals;
  std::optional<uint64_t> max_cells;
  EventOptions events;
  std::vector<std::pair<std::string, std::string>> typed_events;
  std::string step_cost;  // the name as given, and the file as typed
  std::string step_cost_file;
  std::string avg_distance;  // the name as given
  std::string translocate;   // the name as given
  std::string catastrophe;   // the name as given
};

// Reads the request's options; with `ranges`, the ranges the texts alone tell are checked too
// (otherwise the batch checks them as it starts, with the event's name in its message).
ReadOptions Read(const BatchRequest& request, bool ranges) {
  ReadOptions read;
  std::string target_width, max_sim;  // the names as given
  for (const auto& [name, text] : request.options) {
    const OptionInfo* option = FindOption(name);
    if (option == nullptr || option->kind == OptionKind::kParameter ||
        option->kind == OptionKind::kMap || option->kind == OptionKind::kSeed) {
      FailAt(name, UnknownOptionText("option", name, kPackage));
    }
    if (option->kind != OptionKind::kEvent || ranges) {
      if (auto problem = OptionProblem(*option, text)) FailAt(name, *problem);
    }
    if (!option->repeatable) {
      // A repeated option that may be given once is refused, as the parameters are.
      for (const auto& [other, other_text] : request.options) {
        if (&other == &name) break;
        if (FindOption(other) == option) FailAt(name, "given twice");
      }
    }
    switch (option->kind) {
      case OptionKind::kStart:
        read.start = ParseStartCell(text);
        break;
      case OptionKind::kStartGrid:
        read.start_grid = text;
        break;
      case OptionKind::kYears:
        read.years = static_cast<int32_t>(*ParseDecimal(text, MAX_HORIZON));
        break;
      case OptionKind::kLandscape:
        read.landscape.push_back(*ParseLandscapeChange(text));
        break;
      case OptionKind::kSchedule:
        read.schedule = text;
        break;
      case OptionKind::kHabitatTable:
      case OptionKind::kAgeRates: {
        if (text.find('\0') != std::string::npos) FailAt(name, "the file name holds a NUL byte");
        const std::string path = PathFrom(request.folder, text);
        try {
          if (option->kind == OptionKind::kHabitatTable) {
            read.habitat_table = text;
            read.habitat = std::make_shared<const HabitatTable>(ReadHabitatTable(path));
          } else {
            read.age_rates = text;
            read.ages = std::make_shared<const AgeRates>(ReadAgeRates(path));
          }
        } catch (const RunError& e) {
          FailAt(name, e.what());
        }
        break;
      }
      case OptionKind::kTargetWidth:
        read.target_width = ParseTargetWidth(text);
        target_width = name;
        break;
      case OptionKind::kMaxSim:
        read.max_sim = ParseMaxSim(text);
        max_sim = name;
        break;
      case OptionKind::kMaxAnimals:
        read.max_animals = ParseMaxAnimals(text);
        break;
      case OptionKind::kMaxCells:
        read.max_cells = ParseMaxCells(text);
        break;
      case OptionKind::kEvent:
        if (auto problem = ReadEventOption(option->name, text, read.events)) FailAt(name, *problem);
        if (std::string_view(option->name) == "avg-distance") read.avg_distance = name;
        if (std::string_view(option->name) == "translocate") read.translocate = name;
        if (std::string_view(option->name) == "catastrophe") read.catastrophe = name;
        if (std::string_view(option->name) == "step-cost") {
          if (text.empty()) FailAt(name, "the file name is empty");
          read.step_cost = name;
          read.step_cost_file = text;
        }
        for (std::string& piece : EventTexts(option->name, text)) {
          read.typed_events.emplace_back(option->name, std::move(piece));
        }
        break;
      case OptionKind::kParameter:
      case OptionKind::kMap:
      case OptionKind::kSeed:
        break;
    }
  }
  // The tables handed over in memory, read as their files would be.
  if (const auto& table = request.habitat_table_text) {
    if (read.habitat) FailAt(table->option, "given twice");
    try {
      read.habitat =
          std::make_shared<const HabitatTable>(ParseHabitatTable(table->text, table->name));
    } catch (const RunError& e) {
      FailAt(table->option, e.what());
    }
  }
  if (const auto& table = request.age_rates_text) {
    if (read.ages) FailAt(table->option, "given twice");
    try {
      read.ages = std::make_shared<const AgeRates>(ParseAgeRates(table->text, table->name));
    } catch (const RunError& e) {
      FailAt(table->option, e.what());
    }
  }
  if (target_width.empty() != max_sim.empty()) {
    // The missing one named in the spelling of the one given.
    const std::string& given = target_width.empty() ? max_sim : target_width;
    const std::string missing = target_width.empty() ? "target-width" : "max-sim";
    FailAt(given,
           "needs " + (given.find('_') != std::string::npos ? PackageName(missing) : missing));
  }
  const int32_t horizon = read.years.value_or(MAX_YEARS);
  for (const int32_t year : request.risk_years) {
    if (year < 1 || year > horizon) {
      FailAt("risk-years", "year " + std::to_string(year) + " lies outside the years 1.." +
                               std::to_string(horizon) + " of the runs");
    }
  }
  return read;
}

// The report names the files of the request as typed, relative to the request's folder.
void NameAsTyped(const BatchRequest& request, const ReadOptions& read, BatchOrigin& origin) {
  if (!request.map_cells) origin.map.file = request.texts.MAPNAME;
  if (origin.start_grid && !read.start_grid.empty()) origin.start_grid->file = read.start_grid;
  if (request.folder.empty()) return;
  const std::string prefix = (std::filesystem::path(request.folder) / "").string();
  for (auto& [year, map] : origin.landscape) {
    if (map.file.starts_with(prefix)) map.file.erase(0, prefix.size());
  }
  if (origin.landscape_schedule) origin.landscape_schedule->file = read.schedule;
  if (origin.habitat_table) origin.habitat_table->file = read.habitat_table;
  if (origin.age_rates) origin.age_rates->file = read.age_rates;
}

// Refuses a file the request writes that is one the batch reads (the same device and inode,
// whatever the names): `--output map.txt` would replace the map with the counts.
void RefuseOutputOverInput(const BatchRequest& request,
                           const std::vector<std::pair<std::string, std::string>>& inputs) {
  const std::pair<const char*, const std::string*> outputs[] = {
      {"output", &request.output},   {"report", &request.report},
      {"table", &request.table},     {"summary", &request.summary},
      {"events", &request.events},   {"uncertainty", &request.uncertainty},
      {"risk", &request.risk},       {"risk-svg", &request.risk_svg},
      {"patches", &request.patches}, {"occupancy", &request.occupancy}};
  for (const auto& [option, file] : outputs) {
    if (file->empty()) continue;
    for (const auto& [what, input] : inputs) {
      std::error_code ec;
      if (input.empty() || !std::filesystem::equivalent(*file, input, ec) || ec) continue;
      FailAt(option, QuotedText(*file) + " is " + what + " " + QuotedText(input) +
                         ", which the batch reads; write to another file");
    }
  }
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

// Warns as a batch starts, once its map is read, about cells under which a walk's steps are
// not one distance on the ground: cells that are not square, a unit of degrees.
class CellSizeCheck : public BatchObserver {
 public:
  CellSizeCheck(const std::optional<Georeference>& georeference, std::ostream* warnings,
                std::string map)
      : georeference_(georeference), warnings_(warnings), map_(std::move(map)) {}
  void BatchStarted(const Batch&) override {
    cells_ = CellSizeOf(georeference_);
    const std::string warning = CellSizeWarning(cells_, map_);
    if (!warning.empty() && warnings_ != nullptr) *warnings_ << "warning: " << warning << '\n';
  }
  const CellSize& cells() const { return cells_; }

 private:
  const std::optional<Georeference>& georeference_;
  std::ostream* warnings_;
  std::string map_;
  CellSize cells_;
};

// Keeps the values the uncertain parameters drew in each run that ended.
class UncertainRecorder : public BatchObserver {
 public:
  void BatchStarted(const Batch& batch) override {
    batch_ = &batch;
    runs_.clear();
  }
  void RunEnded(const RunCounts&) override { runs_.push_back(batch_->uncertain_values()); }
  std::vector<std::vector<double>> TakeRuns() { return std::move(runs_); }

 private:
  const Batch* batch_ = nullptr;
  std::vector<std::vector<double>> runs_;
};

// Whether the request gives an option whose figures depend on the map's cells.
bool DispersalOption(const BatchRequest& request) {
  for (const auto& [name, text] : request.options) {
    const std::string dashed = DashedName(name);
    if (dashed == "step-mortality" || dashed == "step-cost" || dashed == "avg-distance") {
      return true;
    }
  }
  return false;
}

// The patch grid of the request, read as a start grid is; none when it names none. A fault of
// the grid is a fault of the option, said whole.
std::optional<CountGrid> ReadPatchGrid(const BatchRequest& request, const MapFormat* map_format,
                                       const BatchLimits& limits) {
  if (request.patch_grid.empty()) return std::nullopt;
  if (request.patches.empty()) FailAt("patch-grid", "needs patches");
  try {
    return ReadCountGrid(PathFrom(request.folder, request.patch_grid), map_format, limits);
  } catch (const RunError& e) {
    RunError fault(e.Describe());
    fault.SetPlace({"patch-grid", {}, 0, 0, 0, e.Describe()});
    throw fault;
  }
}

// The years of the occupancy maps beside the last year's, checked against the horizon.
std::set<int32_t> OccupancyYears(const BatchRequest& request, int32_t years) {
  if (!request.occupancy.empty() &&
      std::filesystem::path(request.occupancy).extension().string() != ".asc") {
    FailAt("occupancy", QuotedText(request.occupancy) +
                            " does not end in .asc; the occupancy map is an ESRI ASCII grid");
  }
  if (!request.occupancy_years.empty() && request.occupancy.empty()) {
    FailAt("occupancy-years", "needs occupancy");
  }
  std::set<int32_t> chosen;
  for (const int32_t year : request.occupancy_years) {
    if (year < 1 || year > years) {
      FailAt("occupancy-years", "the year " + std::to_string(year) +
                                    " is not one of the years 1.." + std::to_string(years) +
                                    " of the batch");
    }
    chosen.insert(year);
  }
  return chosen;
}

// The occupancy maps, each with the map's placement when an ASCII grid can state it (and a .prj
// file beside it when the projection is known), as the snapshots have.
void WriteOccupancy(const PatchFigures& figures,
                    std::vector<std::pair<int32_t, std::unique_ptr<AtomicFile>>>& files,
                    const std::optional<Georeference>& georeference, std::ostream* warnings) {
  GridPlacement placement;
  std::string projection;
  if (georeference) {
    if (const auto placed = PlacementOf(*georeference, figures.labels.rows)) {
      placement = *placed;
      projection = georeference->projection;
    } else if (georeference->transform && warnings != nullptr) {
      *warnings << "warning: the map's cells are not square and aligned north-up, so the "
                   "occupancy maps are in the grid's own frame (xllcorner 0, yllcorner 0, "
                   "cellsize 1)\n";
    }
  }
  for (auto& [year, file] : files) {
    const auto cells =
        std::find_if(figures.occupied_cells.begin(), figures.occupied_cells.end(),
                     [year = year](const auto& entry) { return entry.first == year; });
    if (cells == figures.occupied_cells.end()) throw RunError(msg::kRangeCheck);
    file->Commit(AsciiGridShares(placement, figures.labels.columns, figures.labels.rows,
                                 cells->second, figures.runs));
    if (!projection.empty()) {
      const std::filesystem::path prj =
          std::filesystem::path(file->path()).replace_extension(".prj");
      WriteFileAtomically(prj.string(), projection + '\n');
    }
  }
}

}  // namespace

std::string BatchResult::ReportText() const {
  return marlune::ReportText(summary, &origin);
}

std::string BatchResult::HumanText() const {
  return HumanReport(summary, origin.events ? &*origin.events : nullptr,
                     origin.target ? &*origin.target : nullptr);
}

void CheckRequest(const BatchRequest& request) {
  Read(request, true);
}

BatchResult RunBatch(const BatchRequest& request, BatchHooks& hooks) {
  Batch batch;
  return RunBatch(batch, request, hooks);
}

BatchResult RunBatch(Batch& batch, const BatchRequest& request, BatchHooks& hooks) {
  const ReadOptions read = Read(request, false);

  Parameters& parameters = batch.parameters();
  // What this function attaches to the batch, or puts in its landscape, is taken back when it
  // returns: a batch kept between requests keeps only what its owner gave it.
  struct Attached {
    Batch& batch;
    const MapFormat* format;
    std::vector<const BatchObserver*> observers;
    ~Attached() {
      for (const BatchObserver* observer : observers) batch.Detach(*observer);
      batch.landscape().other_map_format = format;
    }
  } attached{batch, batch.landscape().other_map_format, {}};
  const auto attach = [&](BatchObserver& observer) {
    batch.Attach(observer);
    attached.observers.push_back(&observer);
  };
  const std::optional<Georeference> no_georeference;
#if defined(MARLUNE_RASTER_PLUGIN) || defined(MARLUNE_HAVE_GDAL)
  // A raster module taken from a folder others may change is told on the batch's warnings, once
  // for both readers.
  std::set<std::string> told;
  const auto warn = [&hooks, &told](const std::string& warning) {
    if (hooks.warnings != nullptr && told.insert(warning).second) {
      *hooks.warnings << "warning: " << warning << '\n';
    }
  };
  std::optional<RasterFormat> rasters;
  if (batch.landscape().other_map_format == nullptr) {
    rasters.emplace(warn);
    batch.landscape().other_map_format = &*rasters;
  }
  // Grids and scheduled maps have a reader of their own: the snapshots take their placement
  // from the last raster the batch's reader read, which must be the batch's map.
  const RasterFormat other_rasters(warn);
  const MapFormat* const map_format = &other_rasters;
  const std::optional<Georeference>& georeference =
      rasters ? rasters->georeference() : no_georeference;
#else
  const std::optional<Georeference>& georeference = no_georeference;
  const MapFormat* const map_format = nullptr;
#endif
  // Every option the request leaves out is at its default, whatever an earlier request on a kept
  // batch gave.
  parameters.START_COLUMN = read.start ? read.start->first : START_X;
  parameters.START_ROW = read.start ? read.start->second : START_Y;
  parameters.YEARS = read.years.value_or(MAX_YEARS);
  parameters.TARGET_WIDTH = read.target_width.value_or(0);
  parameters.MAX_SIM = read.target_width ? *read.max_sim : 0;
  parameters.START_GRID.reset();
  parameters.LANDSCAPE.clear();
  parameters.HABITAT_TABLE.reset();
  parameters.AGE_RATES.reset();
  parameters.EVENTS = read.events;
  BatchLimits& limits = parameters.LIMITS;
  limits.animals = read.max_animals.value_or(kDefaultMaxAnimals);
  limits.cells = read.max_cells.value_or(kDefaultMaxCells);
  limits.option_prefix = hooks.option_prefix;

  ParameterTexts texts = request.texts;
  if (request.map_cells) {
    // No file: an error about the map must not name one.
    texts.MAPNAME.clear();
  } else {
    texts.MAPNAME = PathFrom(request.folder, request.texts.MAPNAME);
  }

  // A name with a NUL byte would be cut there by the system, and name another file.
  const std::pair<const char*, const std::string*> names[] = {{"map", &texts.MAPNAME},
                                                              {"output", &request.output},
                                                              {"report", &request.report},
                                                              {"table", &request.table},
                                                              {"summary", &request.summary},
                                                              {"events", &request.events},
                                                              {"uncertainty", &request.uncertainty},
                                                              {"snapshots", &request.snapshots},
                                                              {"risk", &request.risk},
                                                              {"risk-svg", &request.risk_svg},
                                                              {"patches", &request.patches},
                                                              {"patch-grid", &request.patch_grid},
                                                              {"occupancy", &request.occupancy}};
  for (const auto& [option, name] : names) {
    if (name->find('\0') != std::string::npos) FailAt(option, "the file name holds a NUL byte");
  }
  for (const auto& [name, text] : request.options) {
    const OptionKind kind = FindOption(name)->kind;
    if ((kind == OptionKind::kStartGrid || kind == OptionKind::kSchedule ||
         kind == OptionKind::kLandscape || name == read.step_cost) &&
        text.find('\0') != std::string::npos) {
      FailAt(name, "the file name holds a NUL byte");
    }
  }
  // The files named are refused now if the model would read another: it cuts a longer name.
  for (const auto& [name, text] : request.options) {
    const OptionInfo* option = FindOption(name);
    if (option->kind != OptionKind::kStartGrid) continue;
    if (auto problem = MapNameProblem(PathFrom(request.folder, text),
                                      request.folder.empty() ? "the name" : "the grid's path")) {
      FailAt(name, *problem);
    }
  }

  StartCellCheck start_check(hooks.option_prefix + "start: ");
  BatchRecorder recorder;
  if (read.start) attach(start_check);
  attach(recorder);
  CellSizeCheck cell_check(georeference, hooks.warnings,
                           request.map_cells ? std::string() : request.texts.MAPNAME);
  attach(cell_check);
  std::optional<SnapshotWriter> snapshots;
  std::ostream null_stream(nullptr);
  if (!request.snapshots.empty()) {
    snapshots.emplace(request.snapshots, request.every, georeference,
                      hooks.warnings != nullptr ? *hooks.warnings : null_stream);
    attach(*snapshots);
  }
  // The inputs named before anything is begun; a schedule's maps once it is read, below.
  std::vector<std::pair<std::string, std::string>> inputs;
  if (!request.map_cells) inputs.emplace_back("the map", texts.MAPNAME);
  if (!read.start_grid.empty()) {
    inputs.emplace_back("the start grid", PathFrom(request.folder, read.start_grid));
  }
  for (const auto& change : read.landscape) {
    inputs.emplace_back("a map of the landscape", PathFrom(request.folder, change.second));
  }
  if (!read.schedule.empty()) {
    inputs.emplace_back("the landscape schedule", PathFrom(request.folder, read.schedule));
  }
  if (!read.habitat_table.empty()) {
    inputs.emplace_back("the habitat table", PathFrom(request.folder, read.habitat_table));
  }
  if (!read.age_rates.empty()) {
    inputs.emplace_back("the table of rates by age", PathFrom(request.folder, read.age_rates));
  }
  if (!read.step_cost_file.empty()) {
    inputs.emplace_back("the table of step costs", PathFrom(request.folder, read.step_cost_file));
  }
  for (const Translocation& translocation : parameters.EVENTS.TRANSLOCATIONS) {
    if (!translocation.source.Masked()) continue;
    inputs.emplace_back("the grid of a translocation's source",
                        PathFrom(request.folder, translocation.source.mask_name));
  }
  for (const Catastrophe& catastrophe : parameters.EVENTS.CATASTROPHES) {
    if (!catastrophe.area || !catastrophe.area->Masked()) continue;
    inputs.emplace_back("the grid of a catastrophe's area",
                        PathFrom(request.folder, catastrophe.area->mask_name));
  }
  if (!request.patch_grid.empty()) {
    inputs.emplace_back("the patch grid", PathFrom(request.folder, request.patch_grid));
  }
  RefuseOutputOverInput(request, inputs);
  // The table of step costs is read before any file is begun: a fault of it leaves none.
  if (!read.step_cost_file.empty()) {
    try {
      parameters.EVENTS.STEP_COST = ReadStepCosts(PathFrom(request.folder, read.step_cost_file));
    } catch (RunError& e) {
      // A fault of the table is a fault of the option, refused as its text would be.
      ErrorPlace place = e.place() != nullptr ? *e.place() : ErrorPlace{};
      place.option = read.step_cost;
      if (place.problem.empty()) place.problem = e.what();
      e.SetPlace(place);
      throw;
    }
  }
  // So are the grids of the translocations' sources and of the local catastrophes.
  std::vector<std::pair<CellArea*, std::string>> grids;  // the area and its option as given
  for (Translocation& translocation : parameters.EVENTS.TRANSLOCATIONS) {
    if (translocation.source.Masked()) grids.emplace_back(&translocation.source, read.translocate);
  }
  for (Catastrophe& catastrophe : parameters.EVENTS.CATASTROPHES) {
    if (catastrophe.area && catastrophe.area->Masked()) {
      grids.emplace_back(&*catastrophe.area, read.catastrophe);
    }
  }
  for (const auto& [area, option] : grids) {
    CellArea& source = *area;
    const std::string path = PathFrom(request.folder, source.mask_name);
    try {
      SetAreaMask(source, path, ReadCountGrid(path, map_format, limits));
    } catch (const RunError& e) {
      // A fault of the grid is a fault of the option; said whole, since the option's message
      // is all a front end shows of it.
      ErrorPlace place = e.place() != nullptr ? *e.place() : ErrorPlace{};
      place.option = option;
      place.problem = e.Describe();
      RunError fault(e.Describe());
      fault.SetPlace(place);
      throw fault;
    }
  }
  // Where the animals persisted, gathered only when a file of it is asked for; the patch grid is
  // read before any file is begun.
  const std::set<int32_t> occupancy_years = OccupancyYears(request, parameters.YEARS);
  std::optional<CountGrid> patch_grid = ReadPatchGrid(request, map_format, limits);
  std::optional<PatchRecorder> patches;
  if (!request.patches.empty() || !request.occupancy.empty()) {
    patches.emplace(std::move(patch_grid), request.patch_grid, "patch-grid", occupancy_years);
    attach(*patches);
  }
  const bool with_events = parameters.EVENTS.Any();
  const bool with_uncertain = !parameters.EVENTS.UNCERTAIN.empty();
  std::optional<AtomicFile> report_file, table_file, summary_file, events_file, uncertainty_file,
      risk_file, risk_svg_file;
  // Each result file is begun as a temporary file now, so that an unwritable path fails before
  // the work, and is put in place whole at the end.
  if (!request.report.empty()) report_file.emplace(request.report);
  if (!request.table.empty()) table_file.emplace(request.table);
  if (!request.summary.empty()) summary_file.emplace(request.summary);
  if (!request.events.empty()) events_file.emplace(request.events);
  if (!request.risk.empty()) risk_file.emplace(request.risk);
  if (!request.risk_svg.empty()) risk_svg_file.emplace(request.risk_svg);
  std::optional<AtomicFile> patches_file;
  std::vector<std::pair<int32_t, std::unique_ptr<AtomicFile>>> occupancy_files;  // by year
  if (!request.patches.empty()) patches_file.emplace(request.patches);
  if (!request.occupancy.empty()) {
    occupancy_files.emplace_back(parameters.YEARS, std::make_unique<AtomicFile>(request.occupancy));
    for (const int32_t year : occupancy_years) {
      occupancy_files.emplace_back(
          year, std::make_unique<AtomicFile>(OccupancyYearPath(request.occupancy, year)));
    }
  }
  if (!request.uncertainty.empty()) {
    // A table of values no parameter drew would say nothing: the option needs the parameters.
    if (!with_uncertain) FailAt("uncertainty", "names no parameter; give uncertain as well");
    uncertainty_file.emplace(request.uncertainty);
  }
  // Without events the recorder has nothing to add up; it follows the batch only for a file of
  // the events asked for, which then holds the parameters' maxima and no event.
  EventRecorder events(events_file ? &*events_file : nullptr, with_events);
  if (with_events || events_file) attach(events);
  UncertainRecorder uncertain;
  if (with_uncertain) attach(uncertain);
  std::optional<OutputFileWriter> output;
  if (!request.output.empty()) {
    output.emplace(request.output);
    attach(*output);
  }
  for (BatchObserver* observer : hooks.observers) attach(*observer);

  std::vector<std::filesystem::path> made_folders;
  if (snapshots) made_folders = CreateFolder(request.snapshots);
  BatchResult result;
  int32_t dispersal_steps = 0;  // avg-steps as avg-distance made it
  std::set<int32_t> in_memory;  // the years of the maps handed over in memory
  try {
    // The grid and the maps are read before anything is written: a file that is no grid or map
    // leaves no output behind.
    if (request.start_grid_cells) {
      parameters.START_GRID = std::make_shared<const StartGrid>(*request.start_grid_cells);
    } else if (!read.start_grid.empty()) {
      const std::string path = PathFrom(request.folder, read.start_grid);
      parameters.START_GRID = std::make_shared<const StartGrid>(
          StartGrid{path, ReadCountGrid(path, map_format, limits)});
    }
    for (const auto& [year, file] : read.landscape) {
      const std::string path = PathFrom(request.folder, file);
      parameters.LANDSCAPE.push_back({year, path, ReadHabitatCodes(path, map_format, limits)});
    }
    if (!request.landscape_cells.empty()) {
      // Maps in memory and files may be given together, each in the order of its years.
      for (const ScheduledMap& change : request.landscape_cells) {
        parameters.LANDSCAPE.push_back(change);
        in_memory.insert(change.year);
      }
      std::stable_sort(
          parameters.LANDSCAPE.begin(), parameters.LANDSCAPE.end(),
          [](const ScheduledMap& a, const ScheduledMap& b) { return a.year < b.year; });
    }
    if (!read.schedule.empty()) {
      parameters.LANDSCAPE =
          ReadLandscapeSchedule(PathFrom(request.folder, read.schedule), map_format, limits);
      std::vector<std::pair<std::string, std::string>> maps;
      for (const ScheduledMap& change : parameters.LANDSCAPE) {
        maps.emplace_back("a map of the landscape", change.name);
      }
      RefuseOutputOverInput(request, maps);
    }
    parameters.HABITAT_TABLE = read.habitat;
    parameters.AGE_RATES = read.ages;
    if (read.events.AVG_DISTANCE) {
      // The distance becomes whole steps by the map's cells, which come with the map: it is
      // read here once for them, and again by the batch.
      std::optional<Georeference> cells_of;
      if (!request.map_cells) {
        Landscape probe;
        probe.other_map_format = batch.landscape().other_map_format;
        probe.READMAP(texts.MAPNAME, parameters.LIMITS);
        cells_of = georeference;
      }
      const CellSize cells = CellSizeOf(cells_of);
      const double exact = *read.events.AVG_DISTANCE / cells.Side();
      const double steps = std::floor(exact + 0.5);
      if (!(steps <= INT32_MAX)) {
        FailAt(read.avg_distance, "the distance is " + CsvNumber(*read.events.AVG_DISTANCE) + ", " +
                                      CsvNumber(exact) + " steps of " + CsvNumber(cells.Side()) +
                                      "; a walk has at most 2147483647 steps");
      }
      texts.AVG_STEPS = std::to_string(static_cast<int32_t>(steps));
      dispersal_steps = static_cast<int32_t>(steps);
    }
    result.seed = batch.SEED(request.seed);
    if (hooks.seeded) hooks.seeded(result.seed);
    if (request.map_cells) {
      batch.RUN(texts, *request.map_cells);
    } else {
      batch.RUN(texts);
    }
  } catch (...) {
    RemoveEmptyFolders(made_folders);
    throw;
  }

  result.summary = Summarize(recorder.runs(), request.quasi, parameters.YEARS, request.risk_years);
  result.summary.habitat = recorder.habitat_use();
  if (patches) {
    result.summary.patches = patches->Figures();
    if (!request.patches.empty()) result.patches_csv = PatchesCsv(*result.summary.patches);
  }
  // A grid or map handed over in memory has no file to identify: its name served the messages
  // of the run, and the report leaves it out.
  if (parameters.START_GRID && request.start_grid_cells) {
    auto unnamed = std::make_shared<StartGrid>(*parameters.START_GRID);
    unnamed->name.clear();
    parameters.START_GRID = std::move(unnamed);
  }
  for (ScheduledMap& change : parameters.LANDSCAPE) {
    if (in_memory.count(change.year) > 0) change.name.clear();
  }
  result.origin = OriginOf(batch, texts, result.seed);
  result.origin.start = read.start;
  if (!read.schedule.empty()) {
    result.origin.landscape_schedule = IdentityOf(PathFrom(request.folder, read.schedule));
  }
  NameAsTyped(request, read, result.origin);
  if (DispersalOption(request)) {
    const CellSize& cells = cell_check.cells();
    BatchDispersal dispersal;
    dispersal.stated = cells.stated;
    dispersal.cell_x = cells.x;
    dispersal.cell_y = cells.y;
    dispersal.unit = cells.unit;
    dispersal.side = cells.Side();
    dispersal.distance = parameters.EVENTS.AVG_DISTANCE;
    dispersal.steps = dispersal_steps;
    result.origin.dispersal = dispersal;
  }
  if (with_events) {
    const bool moves = !parameters.EVENTS.TRANSLOCATIONS.empty();
    result.events_csv = moves ? kEventsCsvMovesHeader : kEventsCsvHeader;
    for (const EventYear& year : events.years()) result.events_csv += EventsCsvRow(year, moves);
    result.origin.events = BatchEvents{read.typed_events, parameters.EVENTS, EventSeed(result.seed),
                                       events.totals(), events.TakeYears()};
  }
  if (with_uncertain) {
    BatchUncertain values;
    for (const auto& [name, text] : read.typed_events) {
      if (name == "uncertain") values.texts.push_back(text);
    }
    values.options = parameters.EVENTS.UNCERTAIN;
    values.seed = UncertainSeed(result.seed);
    values.runs = uncertain.TakeRuns();
    result.origin.uncertain = std::move(values);
  }
  result.runs = recorder.runs();
  if (report_file) report_file->Commit(result.ReportText());
  if (table_file) table_file->Commit(CountsCsv(result.runs));
  if (summary_file) summary_file->Commit(SummaryCsv(result.summary));
  if (events_file) events_file->Commit();
  if (uncertainty_file) uncertainty_file->Commit(UncertaintyCsv(*result.origin.uncertain));
  if (risk_file) risk_file->Commit(RiskCsv(result.summary));
  if (risk_svg_file) {
    risk_svg_file->Commit(
        RiskSvg(result.summary.risk, result.summary.runs, std::to_string(result.seed)));
  }
  if (patches_file) patches_file->Commit(result.patches_csv);
  if (!occupancy_files.empty()) {
    WriteOccupancy(*result.summary.patches, occupancy_files, georeference, hooks.warnings);
  }
  return result;
}

}  // namespace marlune
