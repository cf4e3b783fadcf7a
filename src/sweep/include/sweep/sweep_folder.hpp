#pragma once

#include <cstddef>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace marlune {

// What the folders of a sweep hold of its table. A sweep records its table in DIR/.sweep.json
// (the record of every row as each scenario.json carries it, without the state), so that the
// folder alone says which rows it lacks. Scenario folders are whole under their final names;
// DIR/.<scenario>.partial is a scenario under way, or one left by a killed sweep.
// DIR/.<scenario>.lock is the lock file of a scenario under way: the process that runs a
// scenario holds its lock from before it makes or removes the .partial folder until the folder
// is in place, so that two sweeps into one folder never run, or clear away, the same scenario.

constexpr const char* kScenarioRecordFile = "scenario.json";
constexpr const char* kStudyRecordFile = ".sweep.json";
constexpr const char* kResultsFileName = "results.csv";
constexpr const char* kSummaryFileName = "summary.csv";
// The files "marlune-cli analyze" writes beside results.csv.
constexpr const char* kSensitivityCsvName = "sensitivity.csv";
constexpr const char* kSensitivityJsonName = "sensitivity.json";
constexpr const char* kSensitivitySvgName = "sensitivity.svg";
constexpr const char* kSensitivityPngName = "sensitivity.png";
// The record of the design that made the sweep's table, copied from TABLE.design.json, so that
// "analyze" needs nothing but the folder.
constexpr const char* kDesignRecordName = "design.json";

// Whether a name in a sweep's folder is one of the files made from the whole study (the
// results, the per-year summary, the sensitivity indices and the design's record) rather than a
// scenario's folder.
inline bool IsStudyFileName(std::string_view name) {
  return name == kResultsFileName || name == kSummaryFileName || name == kSensitivityCsvName ||
         name == kSensitivityJsonName || name == kSensitivitySvgName ||
         name == kSensitivityPngName || name == kDesignRecordName;
}

// The lock of one scenario of the sweep in `dir`, taken without waiting and held for the
// object's life. Throws RunError when the lock file cannot be made.
class ScenarioLock {
 public:
  ScenarioLock(const std::string& dir, const std::string& scenario);
  ~ScenarioLock();
  ScenarioLock(const ScenarioLock&) = delete;
  ScenarioLock& operator=(const ScenarioLock&) = delete;

  // False when another process holds the lock: the scenario is under way there.
  bool held() const { return fd_ >= 0; }
  // Whether a process holds the scenario's lock, without taking it.
  static bool HeldByAnyone(const std::string& dir, const std::string& scenario);
  // Removes the scenario's lock file when no process holds it: one left by a process killed
  // after the scenario's folder was in place but before it let go of the lock.
  static void ClearStale(const std::string& dir, const std::string& scenario);

 private:
  std::string path_;
  int fd_ = -1;
};

// The record of a finished or failed scenario in `folder`, or nothing when it has none that
// reads.
std::optional<nlohmann::ordered_json> ReadScenarioRecord(const std::string& folder);

// A scenario's record without what running it added (its state, error and map checksum).
nlohmann::ordered_json ScenarioIdentity(nlohmann::ordered_json record);

// The record of a sweep's table: {"rows": N, "scenarios": [identity of row 1, ...]}.
nlohmann::ordered_json StudyRecord(const std::vector<nlohmann::ordered_json>& identities);

// DIR/.sweep.json, or nothing when DIR has none that reads.
std::optional<nlohmann::ordered_json> ReadStudyRecord(const std::string& dir);

// Where one row of the table stands.
enum class RowState { kDone, kFailed, kPartial, kMissing };

struct RowStatus {
  int row = 0;
  uint32_t dir = 0;  // of a done or failed row: the index of its sweep folder in StudyStatus::dirs
  std::string scenario;
  RowState state = RowState::kMissing;
  std::string error;  // the model's message, for a failed row
};

// Every row of a sweep's table, in order, as its folders hold it.
struct StudyStatus {
  std::vector<RowStatus> rows;
  // The sweep folders surveyed. A row names its folder by index rather than holding its path:
  // the paths of a table of many rows would take more memory than the rest of their status.
  std::vector<std::string> dirs;

  // The scenario's folder of a done or failed row.
  std::string Folder(const RowStatus& row) const;
  size_t Count(RowState state) const;
  // Every row has its results, done or failed.
  bool Complete() const { return Count(RowState::kPartial) + Count(RowState::kMissing) == 0; }
};

// Reads the folders of one sweep: one folder, or several that array tasks or row ranges wrote
// separately. They must record the same table. A row found in several folders is taken from
// the one where it is done. A row whose lock another process holds is partial unless done:
// its folder may be replaced at any moment. Throws RunError for a folder that is not a sweep's. No
// folders give no rows.
StudyStatus SurveySweep(const std::vector<std::string>& dirs);

// Writes the results table (one line per row, in row order) of a complete study to `file`.
// Throws RunError when a done scenario's report does not read. The reports are read on up to
// `threads` threads.
void WriteResults(const StudyStatus& study, const std::string& file, int threads = 1);

// Writes the per-year figures of every done row of a complete study to `file`: "scenario,"
// and the columns of a batch's per-year summary CSV, rows in row order and then year order,
// each row's years read from its report.json. A failed row has no years. Throws RunError when
// a done scenario's report does not read or its per-year figures are not a report's.
void WriteSummary(const StudyStatus& study, const std::string& file);

// The per-year figures of the finished sweep in `dir` written to `file`, as WriteSummary writes
// them; returns the number of rows. Throws RunError naming the unfinished rows when the sweep
// is not finished. The packages read a sweep's years through this.
size_t WriteSweepSummary(const std::string& dir, const std::string& file);

// Keeps DIR/results.csv true after a sweep ran into DIR: written when every row of the table
// has its results, removed otherwise. Other processes may be writing into DIR at the same
// time (array tasks); the last of them to finish sees every row and writes the file.
// DIR/summary.csv follows results.csv when `summary`; otherwise an earlier one, which may no
// longer agree with the folder, is removed. Sensitivity files of other results are removed
// (RemoveStaleSensitivity). `threads`: as for WriteResults.
StudyStatus FinishResults(const std::string& dir, bool summary = false, int threads = 1);

// Keeps DIR/design.json the record of the design that made `table`: copies TABLE.design.json
// into the folder when that record was written for the table as it is now (its "table_sha256"
// is the table's), and otherwise removes a design.json that records another table. Returns a
// warning when TABLE.design.json is there but records another table. Array tasks do this at
// the same time: an equal record is left untouched. Throws RunError when the table cannot be
// read or the record cannot be written or removed.
std::optional<std::string> RecordDesign(const std::string& table, const std::string& dir);

// Removes DIR/sensitivity.csv, .json and .svg unless sensitivity.json records the
// results.csv now in DIR (its "results_sha256"): indices of results that changed or went away
// would describe a study the folder no longer holds.
void RemoveStaleSensitivity(const std::string& dir);

// Rows as a list of ranges, "1:3, 7, 9:12".
std::string RowList(const std::vector<int>& rows);

}  // namespace marlune
