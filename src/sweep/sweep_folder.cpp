#include "sweep/sweep_folder.hpp"

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <optional>
#include <set>
#include <system_error>
#include <thread>

#include "analysis/atomic_file.hpp"
#include "analysis/csv_records.hpp"
#include "analysis/parameters.hpp"
#include "analysis/report.hpp"
#include "analysis/sha256.hpp"
#include "model/error.hpp"
#include "model/fileio.hpp"
#include "model/platform.hpp"

namespace marlune {

namespace fs = std::filesystem;
using json = nlohmann::ordered_json;

namespace {

constexpr std::string_view kPartialSuffix = ".partial";

std::string CsvValue(const json& value) {
  if (value.is_null()) return "NA";
  if (value.is_number_integer()) return value.dump();
  if (value.is_number()) return CsvNumber(value.get<double>());
  return CsvCell(value.get<std::string>());
}

std::optional<json> ReadJson(const fs::path& file) {
  std::error_code ec;
  if (!fs::is_regular_file(file, ec)) return std::nullopt;
  try {
    return json::parse(ReadRegularFile(file.string()));
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

bool IsStudyRecord(const json& record) {
  if (!record.is_object() || !record.contains("scenarios") || !record["scenarios"].is_array()) {
    return false;
  }
  for (const json& s : record["scenarios"]) {
    if (!s.is_object() || !s.contains("scenario") || !s["scenario"].is_string()) return false;
  }
  return true;
}

// A row's identity as the SHA-256 of its compact JSON text: for comparing, the digest does
// what the text does in a fraction of the memory. Kept as its 32 bytes, half its hex digits.
using IdentityDigest = std::array<unsigned char, 32>;

IdentityDigest DigestOf(const json& identity) {
  const std::string hex = Sha256Hex(identity.dump());
  const auto nibble = [](char c) { return c <= '9' ? c - '0' : c - 'a' + 10; };
  IdentityDigest digest{};
  for (size_t i = 0; i < digest.size(); ++i) {
    digest[i] = static_cast<unsigned char>(nibble(hex[2 * i]) * 16 + nibble(hex[2 * i + 1]));
  }
  return digest;
}

// DIR/.sweep.json with each row's identity kept as a digest, read from the file one row at a
// time: the parsed records, or the text, of a table of many rows would take far more memory.
struct StudyRows {
  json rest;                               // the record without its rows
  std::vector<IdentityDigest> identities;  // of row 1, 2, ...
  std::vector<std::string> names;          // the scenario of row 1, 2, ...

  bool operator==(const StudyRows&) const = default;
};

std::optional<StudyRows> ReadStudyRows(const std::string& dir) {
  const fs::path file = fs::path(dir) / kStudyRecordFile;
  std::error_code ec;
  if (!fs::is_regular_file(file, ec)) return std::nullopt;
  StudyRows rows;
  bool usable = true;
  // The record's "rows" comes before its rows: room for them all at once spares the copies of
  // growing vectors. Each row's record takes far more than 64 bytes of the file, which bounds
  // the room a crafted count can ask for.
  const auto size = fs::file_size(file, ec);
  const uint64_t most = ec ? 0 : size / 64;
  bool rows_next = false;
  const json::parser_callback_t take = [&](int depth, json::parse_event_t event, json& parsed) {
    if (depth == 1 && event == json::parse_event_t::key) rows_next = parsed == "rows";
    if (depth == 1 && event == json::parse_event_t::value && rows_next &&
        parsed.is_number_unsigned()) {
      const auto count = static_cast<size_t>(std::min(parsed.get<uint64_t>(), most));
      rows.identities.reserve(count);
      rows.names.reserve(count);
    }
    // Objects at depth 2 are the elements of the record's arrays; only "scenarios" has them.
    if (event != json::parse_event_t::object_end || depth != 2) return true;
    // Rows are numbered as ints: a record of more rows than that is not one a sweep wrote.
    if (!parsed.is_object() || !parsed.contains("scenario") || !parsed["scenario"].is_string() ||
        rows.names.size() >= static_cast<size_t>(INT32_MAX)) {
      usable = false;
    } else {
      rows.names.push_back(parsed["scenario"].get<std::string>());
      rows.identities.push_back(DigestOf(parsed));
    }
    return false;
  };
  std::ifstream in(file, std::ios::binary);
  if (!in) return std::nullopt;
  try {
    rows.rest = json::parse(in, take);
  } catch (const std::exception&) {
    return std::nullopt;
  }
  if (!usable || !rows.rest.is_object() || !rows.rest.contains("scenarios") ||
      !rows.rest["scenarios"].is_array() || !rows.rest["scenarios"].empty()) {
    return std::nullopt;
  }
  return rows;
}

// The line of results.csv for one row.
std::string ResultsLine(const StudyStatus& study, const RowStatus& status) {
  // Read again here rather than kept from the survey, so that the memory of a study does not
  // grow with its rows' records.
  const std::string folder = study.Folder(status);
  const std::optional<json> record = ReadScenarioRecord(folder);
  if (!record) {
    throw RunError((fs::path(folder) / kScenarioRecordFile).string() +
                   ": the record no longer reads");
  }
  const json& r = *record;
  json report;
  if (status.state == RowState::kDone) {
    const fs::path file = fs::path(folder) / "report.json";
    // The per-year figures are most of a report and none of its line: they are passed over
    // rather than built.
    const json::parser_callback_t without_years = [](int depth, json::parse_event_t event,
                                                     json& parsed) {
      return !(depth == 1 && event == json::parse_event_t::key &&
               (parsed == "per_year" || parsed == "risk_curve"));
    };
    try {
      report = json::parse(ReadRegularFile(file.string()), without_years);
    } catch (const std::exception& error) {
      throw RunError(file.string() + ": " + error.what());
    }
  }
  std::string text = CsvValue(r["scenario"]) + ',' + CsvValue(r["row"]) + ',' + CsvValue(r["seed"]);
  for (const ParameterInfo& p : kParameters) text += ',' + CsvValue(r["parameters"][p.name]);
  text += ',' + CsvValue(r["map"]);
  const json none;
  auto at = [&](std::initializer_list<const char*> path) -> const json& {
    const json* node = &report;
    for (const char* key : path) {
      if (!node->is_object() || !node->contains(key)) return none;
      node = &(*node)[key];
    }
    return *node;
  };
  for (const json* value :
       {&at({"runs"}), &at({"extinction", "runs_extinct"}), &at({"extinction", "probability"}),
        &at({"extinction", "ci95_lower"}), &at({"extinction", "ci95_upper"}),
        &at({"extinction", "time_to_extinction", "mean"}),
        &at({"extinction", "time_to_extinction", "median"})}) {
    text += ',' + CsvValue(*value);
  }
  text += ',' + CsvValue(r["quasi_threshold"]);
  for (const json* value :
       {&at({"quasi_extinction", "probability"}), &at({"quasi_extinction", "ci95_lower"}),
        &at({"quasi_extinction", "ci95_upper"}), &at({"final_extant", "runs"}),
        &at({"final_extant", "mean"}), &at({"final_extant", "sd"}), &at({"growth_rate", "mean"}),
        &at({"growth_rate", "standard_error"})}) {
    text += ',' + CsvValue(*value);
  }
  text += ',' + (r.contains("error") ? CsvValue(r["error"]) : std::string());
  // Added after the error column, so that the columns before keep their places.
  for (const char* key : {"animal_years", "sink_animal_years", "sink_share", "habitat_cells",
                          "habitat_cells_occupied", "sink_cells", "sink_cells_occupied"}) {
    text += ',' + CsvValue(at({"habitat_use", key}));
  }
  for (const char* key : {"mean", "ci95_lower", "ci95_upper"}) {
    text += ',' + CsvValue(at({"expected_minimum_abundance", key}));
  }
  return text + '\n';
}

// The lines of rows [first, last), made on up to `threads` threads. Throws what making the first
// row's line that fails throws, as making them one after the other would.
std::vector<std::string> ResultsLines(const StudyStatus& study, size_t first, size_t last,
                                      int threads) {
  std::vector<std::string> lines(last - first);
  std::vector<std::exception_ptr> faults(last - first);
  std::atomic<size_t> next{first};
  const auto work = [&] {
    for (size_t i = next.fetch_add(1); i < last; i = next.fetch_add(1)) {
      try {
        lines[i - first] = ResultsLine(study, study.rows[i]);
      } catch (...) {
        faults[i - first] = std::current_exception();
      }
    }
  };
  std::vector<std::thread> helpers;
  const size_t wanted = std::min(static_cast<size_t>(std::max(threads, 1)), last - first);
  try {
    while (helpers.size() + 1 < wanted) helpers.emplace_back(work);
  } catch (const std::system_error&) {
    // No further thread to be had: those there are do the work.
  }
  work();
  for (std::thread& helper : helpers) helper.join();
  for (const std::exception_ptr& fault : faults) {
    if (fault) std::rethrow_exception(fault);
  }
  return lines;
}

// One entry of a report's per_year as the per-year summary holds it. Throws RunError naming
// `file`, the entry and the figure that is missing or not a number of its kind.
YearFigures YearOf(const json& entry, size_t index, bool quasi, const fs::path& file) {
  const auto fault = [&](const char* key) {
    return RunError(file.string() + ": per_year entry " + std::to_string(index + 1) + ": \"" + key +
                    "\" is missing or not a number of its kind");
  };
  const auto count = [&](const char* key) {
    const auto it = entry.find(key);
    if (it == entry.end() || !it->is_number_integer()) throw fault(key);
    const int64_t value = it->get<int64_t>();
    if (value < INT32_MIN || value > INT32_MAX) throw fault(key);
    return static_cast<int32_t>(value);
  };
  // A figure that does not exist is null in the report and NaN here, as in the summary.
  const auto figure = [&](const char* key) {
    const auto it = entry.find(key);
    if (it != entry.end() && it->is_null()) return std::numeric_limits<double>::quiet_NaN();
    if (it == entry.end() || !it->is_number()) throw fault(key);
    return it->get<double>();
  };
  if (!entry.is_object()) throw fault("year");
  YearFigures y;
  y.year = count("year");
  y.mean = figure("mean");
  y.sd = figure("sd");
  y.extant = count("extant_runs");
  y.extant_mean = figure("extant_mean");
  y.extant_sd = figure("extant_sd");
  constexpr const char* kPercentiles[] = {"p05", "p25", "p50", "p75", "p95"};
  for (size_t p = 0; p < y.percentiles.size(); ++p) y.percentiles[p] = figure(kPercentiles[p]);
  y.extinct.k = count("extinct_runs");
  y.extinct.p = figure("extinction_probability");
  y.extinct.lower = figure("extinction_ci95_lower");
  y.extinct.upper = figure("extinction_ci95_upper");
  if (quasi) {
    y.quasi.k = count("quasi_runs");
    y.quasi.p = figure("quasi_probability");
    y.quasi.lower = figure("quasi_ci95_lower");
    y.quasi.upper = figure("quasi_ci95_upper");
  }
  return y;
}

// The lines of summary.csv for one done row.
void WriteSummaryLines(const StudyStatus& study, const RowStatus& status, bool quasi,
                       AtomicFile& out) {
  const fs::path file = fs::path(study.Folder(status)) / "report.json";
  // The events' records of a run's years may be many times the rest; they are not needed.
  const json::parser_callback_t skip_events = [](int depth, json::parse_event_t event,
                                                 json& parsed) {
    return !(event == json::parse_event_t::key && depth == 1 && parsed == "events");
  };
  json report;
  try {
    report = json::parse(ReadRegularFile(file.string()), skip_events);
  } catch (const std::exception& error) {
    throw RunError(file.string() + ": " + error.what());
  }
  if (!report.is_object() || !report.contains("per_year") || !report["per_year"].is_array()) {
    throw RunError(file.string() + ": the report has no per_year list");
  }
  const std::string scenario = CsvCell(status.scenario) + ',';
  const json& years = report["per_year"];
  for (size_t i = 0; i < years.size(); ++i) {
    out.Write(scenario + SummaryCsvLine(YearOf(years[i], i, quasi, file), quasi));
  }
}

}  // namespace

ScenarioLock::ScenarioLock(const std::string& dir, const std::string& scenario)
    : path_((fs::path(dir) / ("." + scenario + ".lock")).string()) {
  fd_ = platform::LockFile(path_);
  if (fd_ < 0 && errno != EWOULDBLOCK) {
    throw RunError("cannot make the lock file " + path_ + ": " + std::strerror(errno));
  }
}

ScenarioLock::~ScenarioLock() {
  if (fd_ >= 0) platform::ReleaseLock(fd_, path_);
}

void ScenarioLock::ClearStale(const std::string& dir, const std::string& scenario) {
  std::error_code ec;
  if (!fs::exists(fs::path(dir) / ("." + scenario + ".lock"), ec)) return;
  try {
    // Taking the lock and letting it go removes the file; a lock another process holds stays.
    const ScenarioLock lock(dir, scenario);
  } catch (const RunError&) {
    // A folder that cannot be written keeps the file: it changes no result.
  }
}

bool ScenarioLock::HeldByAnyone(const std::string& dir, const std::string& scenario) {
  return platform::FileLocked((fs::path(dir) / ("." + scenario + ".lock")).string());
}

std::optional<json> ReadScenarioRecord(const std::string& folder) {
  return ReadJson(fs::path(folder) / kScenarioRecordFile);
}

json ScenarioIdentity(json record) {
  record.erase("state");
  record.erase("error");
  record.erase("map_sha256");
  return record;
}

json StudyRecord(const std::vector<json>& identities) {
  json record = {{"rows", identities.size()}, {"scenarios", json::array()}};
  for (const json& identity : identities) record["scenarios"].push_back(identity);
  return record;
}

std::optional<json> ReadStudyRecord(const std::string& dir) {
  std::optional<json> record = ReadJson(fs::path(dir) / kStudyRecordFile);
  if (record && !IsStudyRecord(*record)) return std::nullopt;
  return record;
}

std::string StudyStatus::Folder(const RowStatus& row) const {
  return (fs::path(dirs.at(row.dir)) / row.scenario).string();
}

size_t StudyStatus::Count(RowState state) const {
  size_t count = 0;
  for (const RowStatus& r : rows) count += r.state == state ? 1 : 0;
  return count;
}

StudyStatus SurveySweep(const std::vector<std::string>& dirs) {
  std::optional<StudyRows> study;
  std::string study_dir;
  for (const std::string& dir : dirs) {
    std::error_code ec;
    if (!fs::is_directory(dir, ec)) throw RunError(dir + ": not a folder");
    std::optional<StudyRows> record = ReadStudyRows(dir);
    if (!record) {
      throw RunError(dir + " has no record of its sweep's table (" + kStudyRecordFile +
                     "); run the sweep command into it again to write one");
    }
    if (!study) {
      study = std::move(record);
      study_dir = dir;
    } else if (*record != *study) {
      throw RunError(study_dir + " and " + dir + " hold sweeps of different tables or options");
    }
  }
  if (!study) return {};

  const std::vector<IdentityDigest>& identities = study->identities;
  StudyStatus status;
  status.rows.resize(identities.size());
  for (size_t i = 0; i < identities.size(); ++i) {
    status.rows[i].row = static_cast<int>(i) + 1;
    status.rows[i].scenario = std::move(study->names[i]);
  }
  study->names.clear();
  study->names.shrink_to_fit();
  // Row indices in the order of their scenario names, to find a row by its name.
  std::vector<uint32_t> by_name(status.rows.size());
  for (size_t i = 0; i < by_name.size(); ++i) by_name[i] = static_cast<uint32_t>(i);
  std::sort(by_name.begin(), by_name.end(), [&](uint32_t a, uint32_t b) {
    return status.rows[a].scenario < status.rows[b].scenario;
  });
  const auto find_row = [&](const std::string& name) -> std::optional<size_t> {
    const auto it = std::lower_bound(
        by_name.begin(), by_name.end(), name,
        [&](uint32_t row, const std::string& n) { return status.rows[row].scenario < n; });
    if (it == by_name.end() || status.rows[*it].scenario != name) return std::nullopt;
    return *it;
  };
  status.dirs = dirs;
  std::vector<bool> under_way(status.rows.size(), false);
  const auto usable = [](const std::optional<json>& record) {
    return record && record->contains("row") && (*record)["row"].is_number_integer();
  };
  for (size_t d = 0; d < dirs.size(); ++d) {
    const std::string& dir = dirs[d];
    // Entries that come and go while another process runs scenarios are no error. The folder
    // is read twice rather than held: a sweep's folder may hold a great many entries.
    std::set<std::string> replacing;  // scenarios with a ".partial" folder in `dir`
    std::error_code ec;
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
      // ".<scenario>.partial"; other hidden entries are temporary files and the records.
      const std::string name = it->path().filename().string();
      if (name.front() != '.' || name.size() <= kPartialSuffix.size() + 1 ||
          !name.ends_with(kPartialSuffix)) {
        continue;
      }
      const std::string scenario = name.substr(1, name.size() - kPartialSuffix.size() - 1);
      const std::optional<size_t> row = find_row(scenario);
      if (!row) continue;
      under_way[*row] = true;
      replacing.insert(scenario);
    }
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
      const std::string name = it->path().filename().string();
      if (IsStudyFileName(name) || name.front() == '.') continue;
      const std::string folder = (fs::path(dir) / name).string();
      std::optional<json> record = ReadScenarioRecord(folder);
      // A failed scenario's folder goes, its record first, while the scenario, run again,
      // takes its place; the process doing so holds the scenario's lock throughout, and may
      // have made its .partial folder after the look above, or let go just now.
      const std::optional<size_t> row_of_name = usable(record) ? std::nullopt : find_row(name);
      bool running = false;
      for (int look = 0; row_of_name && !usable(record) && !running && look < 2; ++look) {
        running = ScenarioLock::HeldByAnyone(dir, name);
        if (!running) record = ReadScenarioRecord(folder);
      }
      if (running) {
        under_way[*row_of_name] = true;
        continue;
      }
      if (!usable(record)) {
        std::error_code gone;
        if (replacing.contains(name) || !fs::exists(folder, gone)) continue;
        throw RunError(folder + " is not a scenario folder of a sweep");
      }
      const int64_t row = (*record)["row"].get<int64_t>();
      // A row's folder is the one of its name (StudyStatus::Folder); a record under another
      // name is not that row's.
      if (row < 1 || row > static_cast<int64_t>(identities.size()) ||
          DigestOf(ScenarioIdentity(*record)) != identities[static_cast<size_t>(row - 1)] ||
          status.rows[static_cast<size_t>(row - 1)].scenario != name) {
        throw RunError(folder +
                       " holds the results of another table or other options (its scenario.json "
                       "differs)");
      }
      RowStatus& r = status.rows[static_cast<size_t>(row - 1)];
      const bool done = record->value("state", "") == "done";
      if (r.state == RowState::kDone || (r.state == RowState::kFailed && !done)) continue;
      r.state = done ? RowState::kDone : RowState::kFailed;
      r.dir = static_cast<uint32_t>(d);
      r.error = record->value("error", "");
    }
  }
  // A failed scenario that runs again is under way until it ends.
  for (size_t i = 0; i < status.rows.size(); ++i) {
    if (status.rows[i].state != RowState::kDone && !under_way[i]) {
      // Between taking its lock and making its .partial folder a process shows only the lock.
      for (const std::string& dir : dirs) {
        if (ScenarioLock::HeldByAnyone(dir, status.rows[i].scenario)) under_way[i] = true;
      }
    }
    if (under_way[i] && status.rows[i].state != RowState::kDone) {
      status.rows[i].state = RowState::kPartial;
    }
  }
  return status;
}

void WriteResults(const StudyStatus& study, const std::string& file, int threads) {
  std::string text = "scenario,row,seed";
  for (const ParameterInfo& p : kParameters) text += std::string(",") + p.name;
  text +=
      ",map,runs,extinct,extinction_probability,extinction_ci95_lower,extinction_ci95_upper,"
      "mean_time_to_extinction,median_time_to_extinction,quasi_threshold,quasi_probability,"
      "quasi_ci95_lower,quasi_ci95_upper,final_extant_runs,final_mean,final_sd,growth_rate,"
      "growth_rate_se,error,animal_years,sink_animal_years,sink_share,habitat_cells,"
      "habitat_cells_occupied,sink_cells,sink_cells_occupied,ema,ema_ci95_lower,ema_ci95_upper\n";
  // A stretch of lines at a time, so that a table of many rows is never held whole; the lines
  // of a stretch are made on `threads` threads, as reading the reports is most of the work.
  // What a writer killed before had begun goes first.
  RemoveStaleTemporaries(file);
  AtomicFile out(file);
  out.Write(text);
  const size_t stretch = 64 * static_cast<size_t>(std::max(threads, 1));
  for (size_t first = 0; first < study.rows.size(); first += stretch) {
    const size_t last = std::min(first + stretch, study.rows.size());
    for (const std::string& line : ResultsLines(study, first, last, threads)) out.Write(line);
  }
  out.Commit();
}

void WriteSummary(const StudyStatus& study, const std::string& file) {
  // Every row of a sweep has the sweep's threshold; the first row's record tells it.
  bool quasi = false;
  if (!study.rows.empty()) {
    const std::string first = study.Folder(study.rows.front());
    const std::optional<json> record = ReadScenarioRecord(first);
    if (!record) {
      throw RunError((fs::path(first) / kScenarioRecordFile).string() +
                     ": the record no longer reads");
    }
    const json threshold = record->value("quasi_threshold", json(0));
    quasi = threshold.is_number_integer() && threshold.get<int64_t>() > 0;
  }
  // Row by row, each report read and let go in turn: the years of a study of many rows are
  // never held together.
  RemoveStaleTemporaries(file);
  AtomicFile out(file);
  out.Write("scenario," + SummaryCsvHeader(quasi));
  for (const RowStatus& r : study.rows) {
    if (r.state == RowState::kDone) WriteSummaryLines(study, r, quasi, out);
  }
  out.Commit();
}

size_t WriteSweepSummary(const std::string& dir, const std::string& file) {
  const StudyStatus study = SurveySweep({dir});
  if (!study.Complete()) {
    const size_t unfinished = study.Count(RowState::kPartial) + study.Count(RowState::kMissing);
    throw RunError(std::to_string(unfinished) + " of " + std::to_string(study.rows.size()) +
                   " scenarios are unfinished, so " + file + " is not written");
  }
  WriteSummary(study, file);
  return study.rows.size();
}

namespace {

// Writes results.csv, and summary.csv when `summary`, of a complete study into `dir`.
void WriteStudyFiles(const StudyStatus& study, const std::string& dir, bool summary, int threads) {
  WriteResults(study, (fs::path(dir) / kResultsFileName).string(), threads);
  if (summary) WriteSummary(study, (fs::path(dir) / kSummaryFileName).string());
}

void RemoveFile(const std::string& file) {
  std::error_code ec;
  fs::remove(file, ec);
  if (ec) throw RunError("cannot remove " + file + ": " + ec.message());
}

// The bytes of a file, or nothing when it cannot be read.
std::optional<std::string> ReadWhole(const std::string& file) {
  try {
    return ReadCsvFile(file);
  } catch (const RunError&) {
    return std::nullopt;
  }
}

// The "table_sha256" a design record holds, or "" when it is not a record that has one.
std::string RecordedTable(const std::string& record) {
  const json value = json::parse(record, nullptr, false);
  if (!value.is_object() || !value.contains("table_sha256") || !value["table_sha256"].is_string()) {
    return "";
  }
  return value["table_sha256"].get<std::string>();
}

}  // namespace

std::optional<std::string> RecordDesign(const std::string& table, const std::string& dir) {
  const std::optional<std::string> text = ReadWhole(table);
  if (!text) throw RunError("cannot read " + table);
  const std::string checksum = Sha256Hex(*text);
  const std::string companion = table + ".design.json";
  const std::string copy = (fs::path(dir) / kDesignRecordName).string();
  RemoveStaleTemporaries(copy);
  const std::optional<std::string> record = ReadWhole(companion);
  const std::optional<std::string> held = ReadWhole(copy);
  if (record && RecordedTable(*record) == checksum) {
    if (held != record) {
      AtomicFile out(copy);
      out.Commit(*record);
    }
    return std::nullopt;
  }
  if (held && RecordedTable(*held) != checksum) RemoveFile(copy);
  if (!record) return std::nullopt;
  return companion + " records another table than " + table +
         " (the table changed after the design was made); analyze needs --design for this sweep";
}

void RemoveStaleSensitivity(const std::string& dir) {
  const std::string csv = (fs::path(dir) / kSensitivityCsvName).string();
  const std::string record = (fs::path(dir) / kSensitivityJsonName).string();
  const std::string svg = (fs::path(dir) / kSensitivitySvgName).string();
  const std::string png = (fs::path(dir) / kSensitivityPngName).string();
  std::error_code ec;
  if (!fs::exists(csv, ec) && !fs::exists(record, ec) && !fs::exists(svg, ec) &&
      !fs::exists(png, ec)) {
    return;
  }
  const std::optional<std::string> results = ReadWhole((fs::path(dir) / kResultsFileName).string());
  if (const std::optional<std::string> text = ReadWhole(record); text && results) {
    const json value = json::parse(*text, nullptr, false);
    if (value.is_object() && value.contains("results_sha256") &&
        value["results_sha256"] == Sha256Hex(*results)) {
      return;
    }
  }
  RemoveFile(csv);
  RemoveFile(svg);
  RemoveFile(png);
  RemoveFile(record);
}

StudyStatus FinishResults(const std::string& dir, bool summary, int threads) {
  const std::string file = (fs::path(dir) / kResultsFileName).string();
  if (!summary) RemoveFile((fs::path(dir) / kSummaryFileName).string());
  StudyStatus study = SurveySweep({dir});
  if (study.Complete()) {
    WriteStudyFiles(study, dir, summary, threads);
    RemoveStaleSensitivity(dir);
    return study;
  }
  // A results.csv of an earlier, smaller table would describe rows this folder no longer
  // holds alone.
  RemoveFile(file);
  if (summary) RemoveFile((fs::path(dir) / kSummaryFileName).string());
  // A process that finished the last rows may have written the file between the look and the
  // removal; a second look sees its rows.
  study = SurveySweep({dir});
  if (study.Complete()) WriteStudyFiles(study, dir, summary, threads);
  RemoveStaleSensitivity(dir);
  return study;
}

std::string RowList(const std::vector<int>& rows) {
  std::string text;
  for (size_t i = 0; i < rows.size();) {
    size_t j = i;
    while (j + 1 < rows.size() && rows[j + 1] == rows[j] + 1) ++j;
    if (!text.empty()) text += ", ";
    text += std::to_string(rows[i]);
    if (j > i) text += ':' + std::to_string(rows[j]);
    i = j + 1;
  }
  return text;
}

}  // namespace marlune
