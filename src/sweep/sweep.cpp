#include "sweep/sweep.hpp"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <thread>

#include "analysis/atomic_file.hpp"
#include "analysis/csv_records.hpp"
#include "analysis/event_options.hpp"
#include "analysis/message_text.hpp"
#include "analysis/parameters.hpp"
#include "analysis/report.hpp"
#include "analysis/sha256.hpp"
#include "model/batch.hpp"
#include "model/error.hpp"
#include "model/fileio.hpp"
#include "model/numtext.hpp"
#include "model/platform.hpp"
#include "model/random.hpp"
#include "request/batch_request.hpp"

namespace marlune {

namespace fs = std::filesystem;
using json = nlohmann::ordered_json;

namespace {

constexpr const char* kElsewhereText = "in progress in another process, not run here";

// The batch of a row: its texts and the options of its cells, the files found from the table's
// folder and named in the report as the table names them.
BatchRequest RequestOf(const Scenario& s, const std::string& folder) {
  BatchRequest request;
  request.texts = s.texts;
  request.folder = folder;
  if (!s.options) return request;
  const ScenarioOptions& o = *s.options;
  for (const auto& [name, text] :
       {std::pair{"start", &o.start}, std::pair{"start-grid", &o.start_grid},
        std::pair{"years", &o.years}, std::pair{"landscape-schedule", &o.landscape},
        std::pair{"target-width", &o.target_width}, std::pair{"max-sim", &o.max_sim},
        std::pair{"habitat-table", &o.habitat_table}, std::pair{"age-rates", &o.age_rates}}) {
    if (!text->empty()) request.options.emplace_back(name, *text);
  }
  for (size_t i = 0; i < kEventOptions.size(); ++i) {
    if (!o.event_texts[i].empty())
      request.options.emplace_back(kEventOptions[i].name, o.event_texts[i]);
  }
  return request;
}

}  // namespace

bool RowSelection::Includes(int row) const {
  if (range && (row < range->first || row > range->second)) return false;
  if (share && (row - 1) % share->second != share->first) return false;
  return true;
}

Sweep::Sweep(const std::string& table, const std::string& dir, std::optional<uint64_t> sweep_seed,
             int32_t quasi)
    : dir_(dir),
      folder_(fs::path(table).parent_path().string()),
      scenarios_(ReadScenarioTable(table)),
      quasi_(quasi) {
  if (sweep_seed) {
    sweep_seed_ = *sweep_seed;
  } else {
    // Running a sweep again without its seed continues it with the seed it was started with.
    // The record of the table has it even when the sweep was stopped before a scenario ended.
    std::optional<uint64_t> earlier;
    auto seed_of = [](const json& record) -> std::optional<uint64_t> {
      if (record.is_object() && record.contains("sweep_seed") &&
          record["sweep_seed"].is_number_unsigned()) {
        return record["sweep_seed"].get<uint64_t>();
      }
      return std::nullopt;
    };
    // One record at a time: a table of many rows must not be held whole.
    for (const Scenario& s : scenarios_) {
      if (auto record = ReadScenarioRecord((fs::path(dir_) / s.name).string())) {
        if ((earlier = seed_of(*record))) break;
      }
    }
    if (!earlier) {
      if (const auto study = ReadStudyRecord(dir_)) {
        for (const json& identity : (*study)["scenarios"]) {
          if ((earlier = seed_of(identity))) break;
        }
      }
    }
    sweep_seed_ = earlier ? *earlier : ClockSeed(kMaxSweepSeed);
  }
  const bool made = CheckFolder();
  RecordStudy();
  design_warning_ = RecordDesign(table, dir_);
  // A new folder's name in its own folder is confirmed with the first scenarios; its records,
  // the only things in it yet, with it.
  if (made) confirmed_.Add(dir_);
}

Sweep::Sweep(const std::string& table, const std::string& dir, uint64_t sweep_seed, int32_t quasi,
             Unchecked)
    : dir_(dir),
      folder_(fs::path(table).parent_path().string()),
      scenarios_(ReadScenarioTable(table)),
      sweep_seed_(sweep_seed),
      quasi_(quasi) {}

uint32_t Sweep::SeedOf(const Scenario& scenario) const {
  return scenario.seed ? *scenario.seed : DeriveSeed(sweep_seed_, scenario.row);
}

json Sweep::RecordOf(const Scenario& s) const {
  json record = {{"scenario", s.name}, {"row", s.row}, {"seed", SeedOf(s)}};
  if (!s.seed) record["sweep_seed"] = sweep_seed_;
  record["quasi_threshold"] = quasi_;
  json parameters = json::object();
  for (const ParameterInfo& p : kParameters) parameters[p.name] = s.texts.*p.text;
  record["parameters"] = parameters;
  record["map"] = s.texts.MAPNAME;
  // Only the options a row gives, so that the records of rows without them stay as they were.
  if (s.options) {
    const ScenarioOptions& o = *s.options;
    for (const auto& [key, text] :
         {std::pair{"start", &o.start}, std::pair{"start_grid", &o.start_grid},
          std::pair{"years", &o.years}, std::pair{"landscape", &o.landscape},
          std::pair{"target_width", &o.target_width}, std::pair{"max_sim", &o.max_sim}}) {
      if (!text->empty()) record[key] = *text;
    }
    for (size_t i = 0; i < kEventOptions.size(); ++i) {
      if (!o.event_texts[i].empty()) record[kEventOptions[i].name] = o.event_texts[i];
    }
    for (const auto& [key, text] :
         {std::pair{"habitat-table", &o.habitat_table}, std::pair{"age-rates", &o.age_rates}}) {
      if (!text->empty()) record[key] = *text;
    }
  }
  return record;
}

bool Sweep::CheckFolder() {
  std::error_code ec;
  const bool made = fs::create_directories(dir_, ec);
  if (ec || !fs::is_directory(dir_)) {
    throw RunError("cannot create the folder " + dir_ + ": " + ec.message());
  }
  std::map<std::string, const Scenario*> by_name;
  for (const Scenario& s : scenarios_) by_name[s.name] = &s;
  for (const fs::directory_entry& entry : fs::directory_iterator(dir_)) {
    const std::string name = entry.path().filename().string();
    if (IsStudyFileName(name) || name.front() == '.') continue;
    const auto scenario = by_name.find(name);
    const auto record = ReadScenarioRecord(entry.path().string());
    // A scenario's folder without a record that reads is one that a power loss caught before the
    // disk had it: Run takes it for unfinished and replaces it, as long as it holds nothing but
    // the files a scenario writes. Anything else in it is someone's, and stays.
    std::error_code folder_ec;
    if (scenario != by_name.end() && !record && entry.is_directory(folder_ec)) {
      for (const fs::directory_entry& inside : fs::directory_iterator(entry.path())) {
        const std::string file = inside.path().filename().string();
        std::error_code file_ec;
        if ((file == kScenarioRecordFile || file == "report.json" || file == "output.txt") &&
            !inside.is_directory(file_ec)) {
          continue;
        }
        throw RunError((fs::path(dir_) / name).string() + " holds \"" + file +
                       "\", which is not a file of a scenario; move it away, or give the sweep "
                       "another --out folder");
      }
      continue;
    }
    if (scenario == by_name.end() || !record) {
      throw RunError(dir_ + " holds \"" + name + "\", which is not a scenario of this table; " +
                     "give the sweep another --out folder");
    }
    if (ScenarioIdentity(*record) != RecordOf(*scenario->second)) {
      throw RunError((fs::path(dir_) / name).string() +
                     " holds the results of another table or other options (its scenario.json "
                     "differs); give the sweep another --out folder");
    }
  }
  return made;
}

void Sweep::RecordStudy() const {
  // The text of StudyRecord(...).dump(2), made row by row: the records of a table of many rows,
  // held as one JSON value or one text, would take far more memory than a row's.
  const auto for_each_piece = [&](const std::function<bool(std::string_view)>& take) {
    if (!take("{\n  \"rows\": " + std::to_string(scenarios_.size()) + ",\n  \"scenarios\": [")) {
      return false;
    }
    for (size_t i = 0; i < scenarios_.size(); ++i) {
      std::string text = i == 0 ? "\n    " : ",\n    ";
      for (const char c : RecordOf(scenarios_[i]).dump(2)) {
        text += c;
        if (c == '\n') text += "    ";
      }
      if (!take(text)) return false;
    }
    return take(scenarios_.empty() ? "]\n}\n" : "\n  ]\n}\n");
  };
  // Array tasks write the same record at the same time; an equal one is left untouched. What a
  // sweep killed while writing it had begun goes either way.
  const std::string file = (fs::path(dir_) / kStudyRecordFile).string();
  RemoveStaleTemporaries(file);
  std::error_code ec;
  if (fs::is_regular_file(file, ec)) {
    std::ifstream in(file, std::ios::binary);
    std::string read;
    const bool same =
        in && for_each_piece([&](std::string_view piece) {
          read.resize(piece.size());
          return in.read(read.data(), static_cast<std::streamsize>(piece.size())) && read == piece;
        });
    if (same && in.peek() == std::char_traits<char>::eof()) return;
  }
  // Confirmed on the disk with the first scenarios: a sweep that lost it runs again and writes it.
  AtomicFile out(file, SyncMode::kLater);
  for_each_piece([&](std::string_view piece) {
    out.Write(piece);
    return true;
  });
  out.Commit();
  confirmed_.Add(file);
}

bool Sweep::MapChanged(const Scenario& scenario,
                       std::map<std::string, std::string>& checksums) const {
  const auto record = ReadScenarioRecord((fs::path(dir_) / scenario.name).string());
  // Scenarios run by earlier versions have no checksum to compare.
  if (!record || !record->contains("map_sha256")) return false;
  auto known = checksums.find(scenario.map_path);
  if (known == checksums.end()) {
    std::string checksum;  // a map that no longer reads has changed too
    try {
      checksum = Sha256Hex(ReadRegularFile(scenario.map_path));
    } catch (const std::exception&) {
    }
    known = checksums.emplace(scenario.map_path, checksum).first;
  }
  return (*record)["map_sha256"] != known->second;
}

bool Sweep::IsFinished(const Scenario& scenario) const {
  const fs::path folder = fs::path(dir_) / scenario.name;
  const auto record = ReadScenarioRecord(folder.string());
  if (!record || record->value("state", "") != "done" ||
      ScenarioIdentity(*record) != RecordOf(scenario)) {
    return false;
  }
  // A power loss can leave a file of the folder empty although its record reads: the disk may
  // have kept the names and not yet the text. A done scenario's report never is, nor is its
  // output unless the batch had no runs.
  std::error_code ec;
  const auto report_size = fs::file_size(folder / "report.json", ec);
  if (ec || report_size == 0) return false;
  const auto output_size = fs::file_size(folder / "output.txt", ec);
  if (ec) return false;
  if (output_size > 0) return true;
  try {
    const json report = json::parse(ReadCsvFile((folder / "report.json").string()), nullptr, false);
    return report.is_object() && report.value("runs", json()) == json(0);
  } catch (const RunError&) {
    return false;
  }
}

ScenarioOutcome Sweep::RunScenario(const Scenario& s) const {
  const ScenarioLock lock(dir_, s.name);
  if (!lock.held()) return {ScenarioOutcome::State::kElsewhere, kElsewhereText};
  return RunLocked(s);
}

ScenarioOutcome Sweep::RunLocked(const Scenario& s) const {
  const fs::path final_folder = fs::path(dir_) / s.name;
  const fs::path temp = fs::path(dir_) / ("." + s.name + ".partial");
  fs::remove_all(temp);
  fs::create_directory(temp);

  ScenarioOutcome outcome;
  json record = RecordOf(s);
  BatchRequest request = RequestOf(s, folder_);
  request.seed = SeedOf(s);
  request.quasi = quasi_;
  request.output = (temp / "output.txt").string();
  BatchHooks hooks;
  try {
    const BatchResult result = RunBatch(request, hooks);
    WriteFileAtomically((temp / "report.json").string(), result.ReportText(), SyncMode::kLater);
    record["map_sha256"] = result.origin.map.sha256;
  } catch (const RunError& e) {
    outcome = {ScenarioOutcome::State::kFailed, e.Describe()};
  } catch (const std::bad_alloc&) {
    outcome = {ScenarioOutcome::State::kFailed, msg::kOutOfMemory};
  }
  record["state"] = outcome.state == ScenarioOutcome::State::kDone ? "done" : "failed";
  if (!outcome.error.empty()) record["error"] = outcome.error;
  WriteFileAtomically((temp / kScenarioRecordFile).string(), record.dump(2) + '\n',
                      SyncMode::kLater);
  fs::remove_all(final_folder);
  fs::rename(temp, final_folder);
  // The files are whole and in place; waiting here for the disk to confirm them would make the
  // threads take turns at it.
  confirmed_.Add(final_folder.string());
  return outcome;
}

Sweep::Result Sweep::RunBeside(const RowSelection& rows, int threads, Progress& progress,
                               std::atomic<bool>& stop, const std::function<void()>& between) {
  Result result;
  std::exception_ptr fault;
  std::mutex mutex;
  std::condition_variable ended;
  bool done = false;
  std::thread runner([&] {
    try {
      result = Run(rows, threads, progress, stop);
    } catch (...) {
      fault = std::current_exception();
    }
    const std::lock_guard lock(mutex);
    done = true;
    ended.notify_all();
  });
  std::exception_ptr fault_here;
  for (;;) {
    bool finished;
    {
      std::unique_lock lock(mutex);
      finished = ended.wait_for(lock, std::chrono::milliseconds(100), [&] { return done; });
    }
    try {
      between();
    } catch (...) {
      // The runner is told to stop and joined before anything leaves this frame.
      stop.store(true);
      fault_here = std::current_exception();
      break;
    }
    if (finished) break;
  }
  runner.join();
  if (fault_here) std::rethrow_exception(fault_here);
  if (fault) std::rethrow_exception(fault);
  return result;
}

Sweep::Plan Sweep::PlanOf(const RowSelection& rows) const {
  Plan plan;
  std::vector<ScenarioOutcome>& outcomes = plan.outcomes;
  std::vector<size_t>& work = plan.work;
  std::vector<bool>& redo = plan.redo;
  outcomes.resize(scenarios_.size());
  redo.assign(scenarios_.size(), false);
  std::vector<int> changed;
  std::map<std::string, std::string> checksums;  // by map path: one read of each map
  for (size_t i = 0; i < scenarios_.size(); ++i) {
    if (!rows.Includes(scenarios_[i].row)) continue;
    if (IsFinished(scenarios_[i]) && MapChanged(scenarios_[i], checksums)) {
      changed.push_back(scenarios_[i].row);
      redo[i] = redo_changed_;
    }
    if (IsFinished(scenarios_[i]) && !redo[i]) {
      outcomes[i].state = ScenarioOutcome::State::kSkipped;
      ScenarioLock::ClearStale(dir_, scenarios_[i].name);
    } else {
      outcomes[i].state = ScenarioOutcome::State::kNotRun;
      work.push_back(i);
    }
  }
  if (!changed.empty() && !redo_changed_) {
    throw RunError(dir_ + ": rows " + RowList(changed) +
                   " ran on a map that has changed since; run the sweep with --redo-changed to "
                   "run them again");
  }
  return plan;
}

Sweep::Result Sweep::Run(const RowSelection& rows, int threads, Progress& progress,
                         const std::atomic<bool>& stop) {
  Plan plan = PlanOf(rows);
  std::vector<ScenarioOutcome>& outcomes = plan.outcomes;
  const std::vector<size_t>& work = plan.work;
  const std::vector<bool>& redo = plan.redo;
  progress.Started(work.size());

  std::atomic<size_t> next{0};
  std::mutex mutex;
  std::exception_ptr fault;
  auto worker = [&] {
    for (;;) {
      if (stop.load()) return;
      const size_t k = next.fetch_add(1);
      if (k >= work.size()) return;
      const Scenario& s = scenarios_[work[k]];
      try {
        // Another process may have run the scenario since the look above, or be running it.
        const ScenarioLock lock(dir_, s.name);
        if (!lock.held()) {
          outcomes[work[k]] = {ScenarioOutcome::State::kElsewhere, kElsewhereText};
        } else if (IsFinished(s) && !redo[work[k]]) {
          outcomes[work[k]].state = ScenarioOutcome::State::kSkipped;
        } else {
          outcomes[work[k]] = RunLocked(s);
        }
      } catch (...) {
        // Writing into the sweep's folder failed: nothing further can be kept there.
        const std::lock_guard lock(mutex);
        if (!fault) fault = std::current_exception();
        next.store(work.size());
        return;
      }
      const std::lock_guard lock(mutex);
      progress.Finished(s, outcomes[work[k]]);
    }
  };
  const size_t count = std::clamp<size_t>(static_cast<size_t>(std::max(threads, 1)), 1,
                                          std::max<size_t>(work.size(), 1));
  std::vector<std::thread> pool;
  for (size_t t = 1; t < count; ++t) pool.emplace_back(worker);
  worker();
  for (std::thread& t : pool) t.join();
  if (fault) std::rethrow_exception(fault);

  // The outcomes of the selected rows are taken out of the plan, and the plan let go, before
  // the survey of the folder holds a status for every row.
  Result result;
  bool every_row = true;
  for (const Scenario& s : scenarios_) every_row = every_row && rows.Includes(s.row);
  if (every_row) {
    result.outcomes = std::move(outcomes);
  } else {
    for (size_t i = 0; i < scenarios_.size(); ++i) {
      if (rows.Includes(scenarios_[i].row)) result.outcomes.push_back(std::move(outcomes[i]));
    }
  }
  plan = Plan();
  // results.csv never lists a scenario that the disk does not hold yet.
  confirmed_.Flush();
  result.study = FinishResults(dir_, summary_, threads);
  return result;
}

std::optional<std::pair<int, int>> ParseRowRange(const std::string& text) {
  const size_t colon = text.find(':');
  if (colon == std::string::npos) return std::nullopt;
  auto number = [](const std::string& digits) -> std::optional<int> {
    if (digits.empty() || digits.size() > 9) return std::nullopt;
    int value = 0;
    for (const char c : digits) {
      if (c < '0' || c > '9') return std::nullopt;
      value = value * 10 + (c - '0');
    }
    return value;
  };
  const auto a = number(text.substr(0, colon)), b = number(text.substr(colon + 1));
  if (!a || !b || *a < 1 || *b < *a) return std::nullopt;
  return std::pair{*a, *b};
}

SweepCounts CountOutcomes(const std::vector<ScenarioOutcome>& outcomes) {
  SweepCounts counts;
  counts.selected = outcomes.size();
  for (const ScenarioOutcome& outcome : outcomes) {
    switch (outcome.state) {
      case ScenarioOutcome::State::kDone:
        ++counts.done;
        break;
      case ScenarioOutcome::State::kFailed:
        ++counts.failed;
        break;
      case ScenarioOutcome::State::kSkipped:
        ++counts.before;
        break;
      case ScenarioOutcome::State::kNotRun:
        ++counts.not_run;
        break;
      case ScenarioOutcome::State::kElsewhere:
        ++counts.elsewhere;
        break;
    }
  }
  return counts;
}

}  // namespace marlune
