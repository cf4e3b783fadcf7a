/*
 * Turns the results of a batch into its written forms: a JSON report, CSV tables and a short text
 * for people. Where a batch came from, meaning its parameters, seed and input files with their
 * checksums, is gathered into an origin that the JSON report joins to the summary. The JSON tree
 * is built in one place by small helpers, and the text form of the report reuses it but writes the
 * yearly event records by hand. Figures that do not exist travel as NaN and become null in JSON
 * and NA in CSV. The functions share no changing state.
 */
#include "analysis/report.hpp"

#include <cmath>
#include <cstdio>
#include <limits>
#include <sstream>

#include "analysis/event_options.hpp"
#include "analysis/message_text.hpp"
#include "analysis/parameters.hpp"
#include "analysis/sha256.hpp"
#include "analysis/version_line.hpp"
#include "model/doubletext.hpp"
#include "model/fileio.hpp"
#include "model/output_file.hpp"
#include "model/version.hpp"

namespace marlune {

namespace {

using json = nlohmann::ordered_json;

// Handed to the figure lambda in HumanReport as a spread, this means that there is none to print.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// NaN (a figure that does not exist) becomes null.
json Number(double value) {
  return std::isnan(value) ? json(nullptr) : json(value);
}

// The caller names the count, so one layout serves extinct, occupied and empty runs alike. The
// number of trials is not written here; callers that need it add it beside these keys.
json ProportionJson(const Proportion& p, const char* count_key) {
  return {{count_key, p.k},
          {"probability", Number(p.p)},
          {"ci95_lower", Number(p.lower)},
          {"ci95_upper", Number(p.upper)},
          {"standard_error", Number(p.se)}};
}

// The least and greatest times are whole numbers and cannot hold NaN, so the number of runs
// decides whether they exist.
json PassageJson(const PassageTimes& t) {
  const bool any = t.runs > 0;
  return {{"runs", t.runs},
          {"mean", Number(t.mean)},
          {"median", Number(t.median)},
          {"min", any ? json(t.min) : json(nullptr)},
          {"max", any ? json(t.max) : json(nullptr)}};
}

// Each patch at the last year: its cells, its animals over the runs, the runs with animals in
// it and the runs with it empty.
json PatchesJson(const PatchFigures& f) {
  json list = json::array();
  for (size_t p = 0; p < f.patches.size(); ++p) {
    json patch = {{"patch", f.labels.numbers[p]}, {"cells", f.labels.cells[p]}};
    // A batch of zero years leaves a patch without rows, and back() on an empty vector is
    // undefined. Such a patch keeps just its number and cells.
    if (!f.patches[p].empty()) {
      const PatchYear& last = f.patches[p].back();
      patch["mean"] = Number(last.mean);
      patch["sd"] = Number(last.sd);
      patch["occupancy"] = ProportionJson(last.occupied, "runs_occupied");
      patch["extinction"] = ProportionJson(last.empty, "runs_empty");
    }
    list.push_back(patch);
  }
  return {{"definition",
           f.from_grid ? "the patches of the patch grid given (0 no patch, k patch k), at the end "
                         "of the last year; occupancy: runs with an animal in the patch; "
                         "extinction: runs with the patch empty"
                       : "connected cells of a habitat code above 0 (side or corner) of the map "
                         "the batch starts from, numbered in the order of their first cell row by "
                         "row from the north-west, at the end of the last year; occupancy: runs "
                         "with an animal in the patch; extinction: runs with the patch empty"},
          {"source", f.from_grid ? "grid" : "map"},
          {"year", f.years},
          {"runs", f.runs},
          {"patches", list}};
}

// A file's identity; a grid or map given in memory has a null file and checksum.
json FileJson(const FileIdentity& f) {
  if (f.file.empty()) return {{"file", nullptr}, {"bytes", nullptr}, {"sha256", nullptr}};
  return {{"file", f.file}, {"bytes", f.bytes}, {"sha256", f.sha256}};
}

// Matched by index with kPercentileLevels in Report, so both lists need the same order and length.
const char* const kPercentileKeys[] = {"p05", "p25", "p50", "p75", "p95"};

// Returned as an object of its own so that callers can merge it into theirs with update(), which
// puts the years beside the other keys rather than nesting them.
json YearsJson(const YearRange& years) {
  return {{"first_year", years.first}, {"last_year", years.last}, {"every", years.every}};
}

// The cells of a translocation's source or a local catastrophe: its grid file, or its
// rectangle.
json AreaJson(const CellArea& a) {
  if (a.Masked()) return {{"grid", a.mask_name}};
  return {{"first_column", a.first_column},
          {"first_row", a.first_row},
          {"last_column", a.last_column},
          {"last_row", a.last_row}};
}

// The stored parameter is an index into kParameters, and the name is looked up there. EventsJson
// and the section on uncertain parameters both use this list.
json UncertainJson(const std::vector<UncertainParameter>& list) {
  json value = json::array();
  for (const UncertainParameter& u : list) {
    value.push_back({{"parameter", kParameters[u.parameter].name},
                     {"distribution", SpreadName(u.kind)},
                     {"spread", Number(u.spread)}});
  }
  return value;
}

// An event option as read: a number, the list of catastrophes or supplements, the harvest
// (null without one) or its least age.
json EventValueJson(std::string_view name, const EventOptions& o) {
  // The name picks the branch, and a name that matches none falls through to the supplements at
  // the end. A new option therefore needs a branch of its own above that point.
  if (name == "ev-surv") return Number(o.EV_SURV);
  if (name == "ev-rep") return Number(o.EV_REP);
  if (name == "ev-corr") return Number(o.EV_CORR);
  if (name == "ev-autocorr") return Number(o.EV_AUTOCORR);
  if (name == "catastrophe") {
    json list = json::array();
    for (const Catastrophe& c : o.CATASTROPHES) {
      json catastrophe = {{"probability", Number(c.probability)},
                          {"survival", Number(c.survival)},
                          {"reproduction", Number(c.reproduction)}};
      // The area key appears just for a catastrophe limited to some cells; without an area it is
      // left out, not set to null.
      if (c.area) catastrophe["area"] = AreaJson(*c.area);
      list.push_back(catastrophe);
    }
    return list;
  }
  if (name == "harvest") {
    if (!o.HARVEST) return nullptr;
    const Harvest& h = *o.HARVEST;
    // A percent of 0 or more means the harvest was given as a share, a negative one that it was
    // given in animals. One of the two keys thus holds a number and the other null.
    const bool percent = h.percent >= 0;
    json harvest = {{"animals", percent ? json(nullptr) : json(h.animals)},
                    {"percent", percent ? Number(h.percent) : json(nullptr)}};
    harvest.update(YearsJson(h.years));
    return harvest;
  }
  // Without a harvest this gives 0, unlike the harvest and its sex, which give null.
  if (name == "harvest-min-age") return o.HARVEST ? o.HARVEST->min_age : 0;
  if (name == "harvest-sex") {
    // The sex is a single character with 0 for none given. It is made a string first, since a bare
    // char would be written as its number.
    return o.HARVEST && o.HARVEST->sex != 0 ? json(std::string(1, o.HARVEST->sex)) : json(nullptr);
  }
  if (name == "uncertain") return UncertainJson(o.UNCERTAIN);
  if (name == "step-mortality") return Number(o.STEP_MORTALITY);
  if (name == "avg-distance") return o.AVG_DISTANCE ? Number(*o.AVG_DISTANCE) : json(nullptr);
  if (name == "step-cost") {
    // The codes whose steps may kill, in rising order.
    json list = json::array();
    // The index is the habitat code itself, so costs 0, 0, 0.1 give a single entry with code 2.
    for (size_t code = 0; code < o.STEP_COST.size(); ++code) {
      if (o.STEP_COST[code] != 0) {
        list.push_back({{"code", code}, {"mortality", Number(o.STEP_COST[code])}});
      }
    }
    return list;
  }
  if (name == "translocate") {
    json list = json::array();
    for (const Translocation& t : o.TRANSLOCATIONS) {
      json translocation = {{"animals", t.animals},
                            {"source", AreaJson(t.source)},
                            {"column", t.column},
                            {"row", t.row}};
      translocation.update(YearsJson(t.years));
      list.push_back(translocation);
    }
    return list;
  }
  json list = json::array();
  for (const Supplement& s : o.SUPPLEMENTS) {
    json supplement = {{"animals", s.animals}, {"column", s.column}, {"row", s.row}};
    supplement.update(YearsJson(s.years));
    list.push_back(supplement);
  }
  return list;
}

// The events without their records when `rows` is false (the report's text writes them itself).
json EventsJson(const BatchEvents& e, bool rows) {
  json options = json::object();
  for (size_t i = 0; i < kEventOptions.size(); ++i) {
    const EventOptionInfo& option = kEventOptions[i];
    // A repeatable option gathers its typed texts in an array, in the order given, and stays an
    // empty array without any. For the others a later text replaces an earlier one, and null means
    // not given.
    json text = option.repeatable ? json::array() : json(nullptr);
    bool given = false;
    for (const auto& [name, typed] : e.texts) {
      if (name != option.name) continue;
      given = true;
      if (option.repeatable) {
        text.push_back(typed);
      } else {
        text = typed;
      }
    }
    // The first kEventOptionsAlwaysReported options are written even when not given, the rest just
    // when typed. Moving an entry of kEventOptions across that border changes which keys a report
    // has.
    if (!given && i >= kEventOptionsAlwaysReported) continue;
    options[option.name] = {{"text", text}, {"value", EventValueJson(option.name, e.options)}};
  }
  // Puts the size of the group before its proportion, because struck and never struck runs are two
  // groups with different totals.
  const auto extinction = [](const Proportion& p) {
    json runs = {{"runs", p.n}};
    runs.update(ProportionJson(p, "runs_extinct"));
    return runs;
  };
  // A batch that translocates says how many animals were moved and how many were lacking.
  const bool moves = !e.options.TRANSLOCATIONS.empty();
  json years = json::array();
  // With `rows` false the loop ends at once and per_year stays an empty array. ReportText searches
  // for exactly that empty array and puts its own rows there.
  for (size_t i = 0; rows && i < e.years.size(); ++i) {
    const EventYear& y = e.years[i];
    const YearEvents& v = y.events;
    json row =
        json::array({y.run, y.year, v.surv_max, v.rep_max, v.catastrophes, v.harvested, v.added});
    // The order of these values must agree with per_year_columns below and with the rows that
    // ReportText writes by hand; the last two are present under the same condition in all three
    // places.
    if (moves) {
      row.push_back(v.translocated);
      row.push_back(v.short_of);
    }
    years.push_back(row);
  }
  // The JSON type keeps keys in the order they are inserted, so the order of these statements is
  // the order in the report.
  json events = {{"options", options},
                 {"seed", e.seed},
                 {"harvested", e.totals.harvested},
                 {"added", e.totals.added}};
  // Written just when some step can kill, so a missing key means that the batch had no such deaths
  // to count, while 0 means that none occurred.
  if (e.options.StepsKill()) events["died_dispersing"] = e.totals.died_dispersing;
  if (moves) {
    events["translocated"] = e.totals.translocated;
    events["translocation_short"] = e.totals.short_of;
  }
  events["catastrophe_years"] = e.totals.catastrophe_years;
  events["struck_definition"] =
      "a run is struck when a catastrophe hit it in a year that began with animals or in which "
      "animals were added";
  events["extinction_struck"] = extinction(e.totals.extinct_struck);
  events["extinction_never_struck"] = extinction(e.totals.extinct_never_struck);
  events["per_year_columns"] =
      json::array({"run", "year", "surv_max", "rep_max", "catastrophes", "harvested", "added"});
  if (moves) {
    events["per_year_columns"].push_back("translocated");
    events["per_year_columns"].push_back("short");
  }
  events["per_year"] = years;
  return events;
}

json MinimumJson(const MinimumAbundance& m) {
  return {{"definition",
           "each run's smallest count over years 1 to the horizon, averaged over the runs"},
          {"runs", m.runs},
          {"mean", Number(m.mean)},
          {"sd", Number(m.sd)},
          {"ci95_lower", Number(m.lower)},
          {"ci95_upper", Number(m.upper)}};
}

// The curves as arrays over the thresholds, one set per year: the risk table holds them row by
// row.
json RiskJson(const RiskCurve& risk) {
  json curves = json::array();
  for (const RiskCurve::Curve& c : risk.curves) {
    // The four arrays grow in step, so one index picks the same threshold in each of them.
    json below = json::array(), p = json::array(), lower = json::array(), upper = json::array();
    for (const Proportion& b : c.below) {
      below.push_back(b.k);
      p.push_back(Number(b.p));
      lower.push_back(Number(b.lower));
      upper.push_back(Number(b.upper));
    }
    curves.push_back({{"year", c.year},
                      {"runs_below", below},
                      {"probability", p},
                      {"ci95_lower", lower},
                      {"ci95_upper", upper}});
  }
  return {{"definition",
           "the runs whose count fell below the threshold in some year from 1 to the curve's year"},
          {"largest_count", risk.largest_count},
          {"thresholds", risk.thresholds},
          {"curves", curves}};
}

}  // namespace

// Size and checksum come from one reading of the file, so they describe the same bytes. An empty
// name gives an empty identity, which FileJson writes as nulls.
FileIdentity IdentityOf(const std::string& file) {
  if (file.empty()) return {};
  const std::string bytes = ReadWholeFile(file);
  return {file, bytes.size(), Sha256Hex(bytes)};
}

// Collects what the batch itself can tell: parameters, map and input files. The start cell,
// dispersal, landscape schedule, events and uncertain draws are not set here, and Report leaves
// out whichever of them stays unset. The files are read again at this call, so their checksums
// tell what they hold now.
BatchOrigin OriginOf(const Batch& batch, const ParameterTexts& texts, uint32_t seed) {
  BatchOrigin origin;
  origin.seed = seed;
  origin.parameters = json::object();
  for (const ParameterInfo& p : kParameters) {
    // Each parameter is reached through a pointer to a member, whole-number or real. The real one
    // is used whenever the first is null, so an entry of kParameters needs at least one of them.
    const json value =
        p.integer ? json(batch.parameters().*p.integer) : json(batch.parameters().*p.real);
    origin.parameters[p.name] = {{"text", texts.*p.text}, {"value", value}};
  }
  // The file the model read: it cuts a longer name, which then names another file, whose
  // size and checksum must not be told beside the figures of this one.
  const std::string read = texts.MAPNAME.substr(0, kMaxMapName);
  // A map handed over in memory has no file, hence no size or checksum.
  const std::string bytes = read.empty() ? std::string() : ReadWholeFile(read);
  // Columns and rows come from the landscape in memory, so they are known even for a map without a
  // file.
  origin.map = {read, bytes.size(), batch.landscape().MAPDIMX(), batch.landscape().MAPDIMY(),
                read.empty() ? std::string() : Sha256Hex(bytes)};
  const Parameters& parameters = batch.parameters();
  if (parameters.START_GRID) {
    origin.start_grid = IdentityOf(parameters.START_GRID->name);
    // Just counts above 0 are added up: a grid of 3, 0, -1 and 2 gives 5 animals.
    for (const int32_t count : parameters.START_GRID->grid.counts) {
      origin.start_animals += count > 0 ? count : 0;
    }
  }
  for (const ScheduledMap& change : parameters.LANDSCAPE) {
    origin.landscape.emplace_back(change.year, IdentityOf(change.name));
  }
  // The identity and the table are set together, because Report writes this section only if it has
  // both. The age rates below follow the same pattern.
  if (parameters.HABITAT_TABLE) {
    origin.habitat_table = IdentityOf(parameters.HABITAT_TABLE->name);
    origin.habitat_codes = parameters.HABITAT_TABLE;
  }
  if (parameters.AGE_RATES) {
    origin.age_rates = IdentityOf(parameters.AGE_RATES->name);
    origin.age_rows = parameters.AGE_RATES;
  }
  // A width of 0 means that no target was set. Whether it was reached is judged from the batch's
  // counters at this moment, so a call before the last run records an interim answer.
  if (parameters.TARGET_WIDTH != 0) {
    origin.target = BatchTarget{parameters.TARGET_WIDTH, parameters.MAX_SIM,
                                TargetReached(parameters, batch.N_EXTINT(), batch.CURRENT_SIM())};
  }
  return origin;
}

// The report; the events without their records unless `event_rows`.
json Report(const BatchSummary& s, const BatchOrigin* origin, bool event_rows) {
  json report = {{"format", "marlune batch report"},
                 {"format_version", 1},
                 {"program", {{"name", "marlune"}, {"version", kVersion}}}};
  // The revision tells apart two builds of one version; a build from sources that are no
  // checkout has none and leaves the key out.
  if (*Revision() != '\0') report["program"]["revision"] = Revision();
  // Without an origin the report holds results alone, with no seed, parameters or files. Each
  // optional part below is tested by itself and its key left out if unset.
  if (origin) {
    report["seed"] = origin->seed;
    report["parameters"] = origin->parameters;
    report["map"] = {{"file", origin->map.file},
                     {"bytes", origin->map.bytes},
                     {"columns", origin->map.columns},
                     {"rows", origin->map.rows},
                     {"sha256", origin->map.sha256}};
    if (origin->dispersal) {
      const BatchDispersal& d = *origin->dispersal;
      // The cell size is null unless it was stated, so a reader can tell a stated size from an
      // assumed one; the step length is written either way.
      json dispersal = {
          {"cell_size", d.stated ? json({{"x", d.cell_x}, {"y", d.cell_y}}) : json(nullptr)},
          {"unit", d.unit.empty() ? json(nullptr) : json(d.unit)},
          {"step_length", d.side}};
      if (d.distance) {
        // The distance asked for is compared with the one walked in whole steps. For a distance of
        // 7 with steps of length 2 and 4 steps taken, steps_exact is 3.5, the walk 8 and the
        // rounding 1. A negative rounding means that the walk is shorter than asked.
        const double walk = d.steps * d.side;
        dispersal["avg_distance"] = {{"distance", *d.distance},
                                     {"steps_exact", *d.distance / d.side},
                                     {"steps", d.steps},
                                     {"walk", walk},
                                     {"rounding", walk - *d.distance}};
      } else {
        dispersal["avg_distance"] = nullptr;
      }
      report["dispersal"] = dispersal;
    }
    if (origin->start) {
      report["start"] = {{"column", origin->start->first}, {"row", origin->start->second}};
    }
    if (origin->start_grid) {
      report["start_grid"] = FileJson(*origin->start_grid);
      // Added to the object FileJson returned, so the count follows the file's name, size and
      // checksum.
      report["start_grid"]["animals"] = origin->start_animals;
    }
    if (!origin->landscape.empty()) {
      json changes = json::array();
      for (const auto& [year, map] : origin->landscape) {
        json change = {{"year", year}};
        change.update(FileJson(map));
        changes.push_back(change);
      }
      // Each change names its own map file; the schedule, if there is one, is a further file and
      // is identified beside them.
      json landscape = json::object();
      if (origin->landscape_schedule) {
        landscape["schedule"] = FileJson(*origin->landscape_schedule);
      }
      landscape["changes"] = changes;
      report["landscape"] = landscape;
    }
    if (origin->habitat_table && origin->habitat_codes) {
      json codes = json::array();
      // The index is the habitat code, and codes without an entry are skipped, so the list may
      // have gaps. A code listed without a capacity gets null there.
      for (size_t code = 0; code < origin->habitat_codes->codes.size(); ++code) {
        const std::optional<HabitatQuality>& quality = origin->habitat_codes->codes[code];
        if (!quality) continue;
        codes.push_back(
            {{"code", code},
             {"rep", quality->rep},
             {"surv", quality->surv},
             {"sett", quality->sett},
             {"capacity", quality->capacity ? json(*quality->capacity) : json(nullptr)}});
      }
      report["habitat_table"] = FileJson(*origin->habitat_table);
      report["habitat_table"]["codes"] = codes;
    }
    if (origin->age_rates && origin->age_rows) {
      json rows = json::array();
      for (const AgeRates::Row& row : origin->age_rows->rows) {
        // The letter b is spelled out as both; any other letter is written as it is stored, as a
        // string of one character.
        rows.push_back({{"age", row.age},
                        {"sex", row.sex == 'b' ? "both" : std::string(1, row.sex)},
                        {"rep", row.rep},
                        {"surv", row.surv}});
      }
      report["age_rates"] = FileJson(*origin->age_rates);
      report["age_rates"]["rows"] = rows;
    }
  }
  report["runs"] = s.runs;
  // These keys stand next to the number of runs because, with a target, that number depends on
  // when the width was reached or the limit was met.
  if (origin && origin->target) {
    report["target_width"] = origin->target->width;
    report["max_sim"] = origin->target->max_sim;
    report["width_reached"] = origin->target->reached;
  }
  report["years"] = static_cast<int32_t>(s.years.size());
  json extinction = ProportionJson(s.extinction, "runs_extinct");
  extinction["time_to_extinction"] = PassageJson(s.extinction_time);
  report["extinction"] = extinction;
  report["quasi_extinction_threshold"] = s.quasi_threshold;
  // A threshold of 0 means that none was set. The key then stays as null, while the quasi columns
  // of each year further down are left out altogether.
  if (s.quasi_threshold > 0) {
    json quasi = ProportionJson(s.quasi, "runs_below");
    quasi["time_to_quasi_extinction"] = PassageJson(s.quasi_time);
    report["quasi_extinction"] = quasi;
  } else {
    report["quasi_extinction"] = nullptr;
  }
  const YearFigures& last = s.final_year();
  report["final_extant"] = {
      {"runs", last.extant}, {"mean", Number(last.extant_mean)}, {"sd", Number(last.extant_sd)}};
  report["growth_rate"] = {
      {"definition", "ln(N(t+1)/N(t)) over year pairs with both counts above 0"},
      {"pairs", s.growth.pairs},
      {"mean", Number(s.growth.mean)},
      {"sd", Number(s.growth.sd)},
      {"standard_error", Number(s.growth.se)}};
  report["expected_minimum_abundance"] = MinimumJson(s.minimum);
  report["risk_curve"] = RiskJson(s.risk);
  // A summary without habitat figures writes null here, whereas the patches below have no key at
  // all when they were not recorded.
  if (s.habitat) {
    const HabitatUse& h = *s.habitat;
    report["habitat_use"] = {
        {"definition",
         "individuals counted at the end of each year, by the habitat code of their cell; sink "
         "is code 1, habitat any code above 0"},
        {"animal_years", h.animal_years},
        {"sink_animal_years", h.sink_animal_years},
        {"sink_share", Number(h.SinkShare())},
        {"habitat_cells", h.habitat_cells},
        {"habitat_cells_occupied", h.habitat_cells_occupied},
        {"sink_cells", h.sink_cells},
        {"sink_cells_occupied", h.sink_cells_occupied}};
  } else {
    report["habitat_use"] = nullptr;
  }
  if (s.patches) report["patches"] = PatchesJson(*s.patches);
  // The flag reaches just the events: the rest of the report is the same for both callers.
  if (origin && origin->events) report["events"] = EventsJson(*origin->events, event_rows);
  if (origin && origin->uncertain) {
    const BatchUncertain& u = *origin->uncertain;
    json columns = json::array({"run"});
    // The columns follow the order of the options, and the values of each run are indexed the same
    // way below, so a value stands under its own parameter.
    for (const UncertainParameter& p : u.options) columns.push_back(kParameters[p.parameter].name);
    json runs = json::array();
    for (size_t i = 0; i < u.runs.size(); ++i) {
      // Runs are numbered from 1 in the report but stored from 0.
      json row = json::array({i + 1});
      for (size_t k = 0; k < u.runs[i].size(); ++k) {
        // A whole-number parameter's value as the integer it is.
        const double value = u.runs[i][k];
        // The JSON library writes a double of 4 as 4.0 and an integer as 4. The cast drops any
        // fraction, so it counts on the drawn value being whole already.
        if (kParameters[u.options[k].parameter].integer != nullptr) {
          row.push_back(static_cast<int64_t>(value));
        } else {
          row.push_back(value);
        }
      }
      runs.push_back(row);
    }
    report["uncertain"] = {{"options", {{"text", u.texts}, {"value", UncertainJson(u.options)}}},
                           {"seed", u.seed},
                           {"definition",
                            "each run draws each parameter once around the value it was given, "
                            "from a stream of its own; the run uses the value drawn"},
                           {"per_run_columns", columns},
                           {"per_run", runs}};
  }
  report["percentile_definition"] =
      "type 7: linear interpolation between order statistics, as R's default";
  json years = json::array();
  for (const YearFigures& y : s.years) {
    json row = {{"year", y.year},
                {"mean", Number(y.mean)},
                {"sd", Number(y.sd)},
                {"extant_runs", y.extant},
                {"extant_mean", Number(y.extant_mean)},
                {"extant_sd", Number(y.extant_sd)}};
    for (size_t p = 0; p < kPercentileLevels.size(); ++p) {
      row[kPercentileKeys[p]] = Number(y.percentiles[p]);
    }
    row["extinct_runs"] = y.extinct.k;
    row["extinction_probability"] = Number(y.extinct.p);
    row["extinction_ci95_lower"] = Number(y.extinct.lower);
    row["extinction_ci95_upper"] = Number(y.extinct.upper);
    // The same test decides the quasi columns in SummaryCsv, so both forms of a year carry the
    // same figures.
    if (s.quasi_threshold > 0) {
      row["quasi_runs"] = y.quasi.k;
      row["quasi_probability"] = Number(y.quasi.p);
      row["quasi_ci95_lower"] = Number(y.quasi.lower);
      row["quasi_ci95_upper"] = Number(y.quasi.upper);
    }
    years.push_back(row);
  }
  report["per_year"] = years;
  return report;
}

// Gives the whole tree, event records included, for callers that want values rather than text.
json ReportJson(const BatchSummary& summary, const BatchOrigin* origin) {
  return Report(summary, origin, true);
}

std::string ReportText(const BatchSummary& summary, const BatchOrigin* origin) {
  // A map name need not be UTF-8; its stray bytes are written as U+FFFD.
  const auto dump = [](const json& value, int indent) {
    return value.dump(indent, ' ', false, json::error_handler_t::replace);
  };
  // Built without the event records, which leaves an empty per_year array under events as the
  // place to fill in.
  const json report = Report(summary, origin, false);
  // Events are written just when an origin holds them, so past this line `origin` and its events
  // are known to exist and may be dereferenced.
  if (!report.contains("events")) return dump(report, 2) + '\n';
  // The events of a run's year take one line each, written straight from the records: laid out
  // as the rest, every number would take a line of its own, and a tree of them all would need
  // many times the memory of the text.
  std::string text = dump(report, 2) + '\n';
  const std::vector<EventYear>& years = origin->events->years;
  const bool moves = !origin->events->options.TRANSLOCATIONS.empty();
  std::string rows = "[";
  // A guess of 40 characters a row spares most of the regrowth; a longer row still fits, since the
  // string grows as needed.
  rows.reserve(years.size() * 40 + 8);
  for (size_t i = 0; i < years.size(); ++i) {
    const EventYear& y = years[i];
    const YearEvents& v = y.events;
    rows += i == 0 ? "\n      [" : ",\n      [";
    // The two maxima go through dump so that they look as they would in the tree; the counts are
    // integers and need no such care. A row for run 3, year 12 starts with [3,12, and has no
    // spaces.
    rows += std::to_string(y.run) + ',' + std::to_string(y.year) + ',' + dump(v.surv_max, -1) +
            ',' + dump(v.rep_max, -1) + ',' + std::to_string(v.catastrophes) + ',' +
            std::to_string(v.harvested) + ',' + std::to_string(v.added);
    if (moves) rows += ',' + std::to_string(v.translocated) + ',' + std::to_string(v.short_of);
    rows += ']';
  }
  rows += years.empty() ? "]" : "\n    ]";
  // The four spaces pick out the array inside events: the report's own per_year stands two spaces
  // in and does not match. A line break inside a JSON string is escaped, so no text value can
  // match either. Another indent or key name would make the search fail.
  const std::string empty = "\n    \"per_year\": []";
  // Replaces just the two brackets at the end of the match, so the key before them stays.
  return text.replace(text.find(empty) + empty.size() - 2, 2, rows);
}

// One line for each run, with its number from 1 and the values drawn in the order of the header's
// parameters. These are written as doubles, without the integer form the JSON report uses.
std::string UncertaintyCsv(const BatchUncertain& uncertain) {
  std::string text = "run";
  for (const UncertainParameter& p : uncertain.options) {
    text += ',';
    text += kParameters[p.parameter].name;
  }
  text += '\n';
  for (size_t i = 0; i < uncertain.runs.size(); ++i) {
    text += std::to_string(i + 1);
    for (const double value : uncertain.runs[i]) text += ',' + CsvNumber(value);
    text += '\n';
  }
  return text;
}

// NA is how R marks a missing value, so a column with gaps still reads as numbers there.
std::string CsvNumber(double value) {
  if (std::isnan(value)) return "NA";
  return DoubleText(value);
}

// Quotes a cell that holds a comma, a quote or a line break, or that starts or ends with a space,
// which some readers would trim. Quotes inside are doubled: a "b", c becomes "a ""b"", c". An
// empty text stays bare.
std::string CsvCell(std::string_view text) {
  if (text.find_first_of(",\"\r\n") == std::string_view::npos &&
      (text.empty() || (text.front() != ' ' && text.back() != ' '))) {
    return std::string(text);
  }
  std::string quoted = "\"";
  for (const char c : text) {
    if (c == '"') quoted += '"';
    quoted += c;
  }
  return quoted + '"';
}

std::string CountsCsv(const std::vector<YearCounts>& runs) {
  std::string text = "run,year,N\n";
  // Allows about 12 characters a line, taking the first run's length for all. The test for an
  // empty list comes first because front() on an empty vector is undefined.
  text.reserve(runs.size() * (runs.empty() ? 0 : runs.front().size()) * 12 + text.size());
  for (size_t r = 0; r < runs.size(); ++r) {
    // The run number is turned into text once and reused for each of its years.
    const std::string run = std::to_string(r + 1) + ',';
    for (size_t i = 0; i < runs[r].size(); ++i) {
      text += run + std::to_string(i + 1) + ',' + std::to_string(runs[r][i]) + '\n';
    }
  }
  return text;
}

// Names the columns in the order SummaryCsvLine writes them. Both must get the same `quasi`, or
// the lines would have four cells more or fewer than the header.
std::string SummaryCsvHeader(bool quasi) {
  std::string text =
      "year,mean,sd,extant_runs,extant_mean,extant_sd,p05,p25,p50,p75,p95,extinct_runs,"
      "extinction_probability,extinction_ci95_lower,extinction_ci95_upper";
  if (quasi) text += ",quasi_runs,quasi_probability,quasi_ci95_lower,quasi_ci95_upper";
  return text + '\n';
}

std::string SummaryCsvLine(const YearFigures& y, bool quasi) {
  std::string text = std::to_string(y.year) + ',' + CsvNumber(y.mean) + ',' + CsvNumber(y.sd) +
                     ',' + std::to_string(y.extant) + ',' + CsvNumber(y.extant_mean) + ',' +
                     CsvNumber(y.extant_sd);
  for (const double p : y.percentiles) text += ',' + CsvNumber(p);
  // The null pointer stands for the quasi group when it is not wanted, so one loop writes both
  // groups in the same layout.
  for (const Proportion* p : {&y.extinct, quasi ? &y.quasi : nullptr}) {
    if (!p) continue;
    text += ',' + std::to_string(p->k) + ',' + CsvNumber(p->p) + ',' + CsvNumber(p->lower) + ',' +
            CsvNumber(p->upper);
  }
  return text + '\n';
}

std::string SummaryCsv(const BatchSummary& s) {
  const bool quasi = s.quasi_threshold > 0;
  std::string text = SummaryCsvHeader(quasi);
  for (const YearFigures& y : s.years) text += SummaryCsvLine(y, quasi);
  return text;
}

// Each line is printed only if its figure exists for this batch; `events` and `target` may be
// null. The order of the blocks is the order of the text.
std::string HumanReport(const BatchSummary& s, const BatchEvents* events,
                        const BatchTarget* target) {
  std::ostringstream out;
  // One buffer is shared by the lambdas and the direct prints. The lambdas return a copy, so the
  // next print may overwrite it, and snprintf cuts a text that would not fit.
  char line[256];
  auto interval = [&](const Proportion& p) {
    std::snprintf(line, sizeof line, "%d of %d runs (%.4f, 95%% CI %.4f to %.4f)", p.k, p.n, p.p,
                  p.lower, p.upper);
    return std::string(line);
  };
  auto times = [&](const PassageTimes& t) {
    std::snprintf(line, sizeof line, "mean %.1f, median %.1f, range %d to %d", t.mean, t.median,
                  t.min, t.max);
    return std::string(line);
  };
  out << "runs: " << s.runs << '\n';
  if (target) {
    std::snprintf(line, sizeof line, "interval width %.4f %s the target %g (max-sim %d)\n",
                  s.extinction.width(), target->reached ? "reached" : "did not reach",
                  target->width, target->max_sim);
    out << line;
  }
  // Everything below describes finished runs, so a batch with none stops here with its run count
  // and, if it had one, its target.
  if (s.runs == 0) return out.str();
  out << "extinct by year " << s.years.size() << ": " << interval(s.extinction) << '\n';
  // The range is printed as whole numbers, which mean nothing when no run went extinct.
  if (s.extinction_time.runs > 0) {
    out << "year of extinction: " << times(s.extinction_time) << '\n';
  }
  if (s.quasi_threshold > 0) {
    out << "fell below " << s.quasi_threshold << ": " << interval(s.quasi) << '\n';
    if (s.quasi_time.runs > 0) out << "year of first fall: " << times(s.quasi_time) << '\n';
  }
  // A figure with its spread and the number of values behind it; a spread needs two values.
  auto figure = [](const char* label, double value, double spread, const char* what,
                   long long count, const char* unit) {
    char text[256];
    // Each further print starts at `size`, over the closing zero of the one before. A growth rate
    // of 0.05 with error 0.01 over 90 pairs gives growth rate r: 0.05 +- 0.01 (SE, 90 year pairs).
    int size = std::snprintf(text, sizeof text, "%s: %.4g", label, value);
    if (!std::isnan(spread)) {
      size += std::snprintf(text + size, sizeof text - size, " +- %.4g (%s, ", spread, what);
    } else {
      size += std::snprintf(text + size, sizeof text - size, " (");
    }
    // The plural s goes on the end of the unit, so a unit must be one that takes it there, such as
    // run or year pair.
    std::snprintf(text + size, sizeof text - size, "%lld %s%s)\n", count, unit,
                  count == 1 ? "" : "s");
    return std::string(text);
  };
  const YearFigures& last = s.final_year();
  if (last.extant > 0) {
    out << figure("final N of extant runs", last.extant_mean, last.extant_sd, "SD", last.extant,
                  "run");
  }
  if (s.growth.pairs > 0) {
    out << figure("growth rate r", s.growth.mean, s.growth.se, "SE", s.growth.pairs, "year pair");
  }
  // A lower bound of NaN means that there is no interval; the mean is then printed without a
  // spread and with a fixed count of one run.
  if (!std::isnan(s.minimum.lower)) {
    std::snprintf(line, sizeof line,
                  "expected minimum abundance: %.4g (95%% CI %.4g to %.4g, %d runs)\n",
                  s.minimum.mean, s.minimum.lower, s.minimum.upper, s.minimum.runs);
    out << line;
  } else {
    out << figure("expected minimum abundance", s.minimum.mean, kNaN, "", 1, "run");
  }
  // Without any animal-years the share in sink habitat would have nothing to be a share of, so
  // both lines are left out.
  if (s.habitat && s.habitat->animal_years > 0) {
    const HabitatUse& h = *s.habitat;
    std::snprintf(
        line, sizeof line,
        "animal-years in sink habitat: %.1f%% (%lld of %lld)\n"
        "cells occupied: %lld of %lld habitat cells, %lld of %lld sink cells\n",
        100 * h.SinkShare(), static_cast<long long>(h.sink_animal_years),
        static_cast<long long>(h.animal_years), static_cast<long long>(h.habitat_cells_occupied),
        static_cast<long long>(h.habitat_cells), static_cast<long long>(h.sink_cells_occupied),
        static_cast<long long>(h.sink_cells));
    out << line;
  }
  if (events) {
    const EventOptions& o = events->options;
    const EventTotals& t = events->totals;
    // These lines depend on the options, not on the totals: a harvest that took no animals still
    // prints 0.
    if (o.HARVEST) out << "animals harvested: " << t.harvested << '\n';
    if (!o.SUPPLEMENTS.empty()) out << "animals added: " << t.added << '\n';
    if (o.StepsKill()) out << "dispersers killed on their way: " << t.died_dispersing << '\n';
    if (!o.TRANSLOCATIONS.empty()) {
      out << "animals translocated: " << t.translocated
          << " (short of the number asked: " << t.short_of << ")\n";
    }
    // The total is the number of runs times the number of years, multiplied in 64 bits because the
    // product can pass the 32-bit range. 500 runs of 100 years give 50000 run-years.
    if (!o.CATASTROPHES.empty()) {
      out << "years with a catastrophe: " << t.catastrophe_years << " of "
          << static_cast<int64_t>(s.runs) * static_cast<int64_t>(s.years.size()) << " run-years\n";
      for (const auto& [label, p] : {std::pair{"runs struck by a catastrophe", &t.extinct_struck},
                                     std::pair{"runs never struck", &t.extinct_never_struck}}) {
        // Either group may be empty, for example when a catastrophe hit every run; it then says so
        // instead of printing a proportion of nothing.
        out << "extinct among " << label << ": " << (p->n > 0 ? interval(*p) : "no such run")
            << '\n';
      }
    }
  }
  // Formatted from the counts, not from the stored proportion, and placed last so that the main
  // result ends the text.
  out << "extinction probability: " << FormatProbability(s.extinction.k, s.runs) << '\n';
  return out.str();
}

}  // namespace marlune
