/*
 * Turns the finished results of a sweep and the record of the design behind its table into
 * sensitivity indices for each response asked for. RunAnalyze wraps Analyze, which has
 * ReadAnalysis load both sources and check them against each other, picks an index function by the
 * record's method, and hands the index rows to WriteIndices. The Morris, Saltelli and
 * one-at-a-time functions depend on those checks, as they tell a row's part in the design by its
 * position in the table. A missing figure travels as NaN from reading to writing. Faults of the
 * input are thrown as RunError, which RunAnalyze turns into a message and an exit code.
 */
#include "sensitivity/analyze_command.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <map>
#include <nlohmann/json.hpp>
#include <ostream>
#include <utility>

#include "analysis/atomic_file.hpp"
#include "analysis/csv_records.hpp"
#include "analysis/report.hpp"
#include "analysis/sha256.hpp"
#include "figures/png.hpp"
#include "model/doubletext.hpp"
#include "model/error.hpp"
#include "sensitivity/estimators.hpp"
#include "sensitivity/indices_svg.hpp"
#include "sweep/sweep_folder.hpp"

namespace marlune {

namespace {

using json = nlohmann::ordered_json;

// Stands for a figure that is missing or an index that was refused. NaN compares unequal even to
// itself, so it has to be tested with std::isnan, and any difference taken with it is NaN again.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// results.csv as the analysis needs it: its header and its cells, row by row.
struct Results {
  std::string file;
  std::string sha256;  // of the file's bytes, recorded so that the sweep knows what was analysed
  std::vector<std::string> header;
  std::vector<std::vector<std::string>> rows;
  // The line in the file of each entry of `rows`, at the same position; messages need it because
  // blank lines are skipped and a row's position does not give its line.
  std::vector<int> lines;

  // The position of the first header cell with exactly this name, counted from 0, or -1 when there
  // is none. Callers have to rule out -1 before using it as an index or passing it to Numbers.
  int Column(const std::string& name) const {
    for (size_t c = 0; c < header.size(); ++c) {
      if (header[c] == name) return static_cast<int>(c);
    }
    return -1;
  }

  // The numbers of a column, NA (a figure the row has not) as NaN.
  std::vector<double> Numbers(int column) const {
    // One value per row in the table's order, so that position r means the same row here, in
    // `rows` and in the design's roles. The cell lookup below stays in bounds because ReadResults
    // refuses a row whose width differs from the header's.
    std::vector<double> values;
    for (size_t r = 0; r < rows.size(); ++r) {
      const std::string& text = rows[r][static_cast<size_t>(column)];
      if (text == "NA" || text.empty()) {
        values.push_back(kNaN);
        continue;
      }
      const std::optional<double> value = ParseDouble(text);
      // An infinite value is refused like text that is no number, which leaves NaN as the one
      // special value the index functions have to look for. The message counts columns from 1.
      if (!value || !std::isfinite(*value)) {
        throw RunError(file + " line " + std::to_string(lines[r]) + ", column " +
                       std::to_string(column + 1) + " (" + header[static_cast<size_t>(column)] +
                       "): " + QuotedCell(text) + " is not a number");
      }
      values.push_back(*value);
    }
    return values;
  }
};

// The first record becomes the header and the later ones that are not blank become rows. A file
// without any record is refused, but one with a header alone gives zero rows.
Results ReadResults(const std::string& file) {
  Results results;
  results.file = file;
  const std::string text = ReadCsvFile(file);
  // The hash is taken from the same text that is parsed below, not from a second reading, so it
  // belongs to the very figures analysed even if the file changes meanwhile.
  results.sha256 = Sha256Hex(text);
  CsvRecords records(text, [&file](int line, size_t column) {
    return file + " line " + std::to_string(line) + ", column " + std::to_string(column);
  });
  CsvRecord record;
  if (!records.Next(record)) throw RunError(file + " is empty");
  for (const auto& cell : record.cells) results.header.push_back(cell.text);
  while (records.Next(record)) {
    if (record.Blank()) continue;
    // Later code indexes a row's cells by header position without a further check, so a short or
    // long row has to stop the reading here.
    if (record.cells.size() != results.header.size()) {
      throw RunError(file + " line " + std::to_string(record.line) + ": " +
                     std::to_string(record.cells.size()) + " cells, the header names " +
                     std::to_string(results.header.size()));
    }
    std::vector<std::string> cells;
    for (const auto& cell : record.cells) cells.push_back(cell.text);
    results.rows.push_back(std::move(cells));
    results.lines.push_back(record.line);
  }
  return results;
}

// Checks only what the choice of method and the list of factors need; the other members are
// checked where they are used, since they differ from method to method.
json ReadRecord(const std::string& file) {
  // With the last argument false, a syntax error gives a discarded value instead of an exception,
  // and so ends in the same message as a record of the wrong shape.
  json record = json::parse(ReadCsvFile(file), nullptr, false);
  if (record.is_discarded() || !record.is_object() || !record.contains("method") ||
      !record["method"].is_string() || !record.contains("factors") ||
      !record["factors"].is_array()) {
    throw RunError(file + " is not the record of a design");
  }
  return record;
}

// The CSV form of a value, with the same NA that Results::Numbers reads back as NaN.
std::string NumberText(double value) {
  if (std::isnan(value)) return "NA";
  return DoubleText(value);
}

// A number for a caption: four significant digits.
std::string ShortNumber(double value) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%.4g", value);
  return buffer;
}

// JSON has no NaN, so a missing value becomes an explicit null here.
json NumberJson(double value) {
  return std::isnan(value) ? json() : json(value);
}

// A member of the design record, or a clear refusal naming the record.
const json& Member(const json& object, const char* name, const std::string& file) {
  if (!object.is_object() || !object.contains(name)) {
    throw RunError(file + ": the design record has no \"" + name + "\"");
  }
  // The check above has to come first: on a const object, operator[] with a key that is absent is
  // undefined rather than an error.
  return object[name];
}

// Why an index was refused: "only 7 of 128 base rows with every response; Sobol' indices need
// 10 or more".
std::string RefusalNote(int64_t used, int64_t total, const std::string& what,
                        const std::string& index, int64_t needed) {
  // `used` and `total` are counted in the unit that `what` names, which differs by method: base
  // rows, elementary effects or table rows.
  return "only " + std::to_string(used) + " of " + std::to_string(total) + " " + what + "; " +
         index + " need " + std::to_string(needed) + " or more";
}

}  // namespace

namespace {

// What every method's indices are computed from: the design's record, the sweep's results and
// the responses asked for, checked against each other.
struct Analysis {
  std::string design_file;
  json record;
  // Copied from the record; Analyze compares it with the names of the four methods it can handle.
  std::string method;
  Results results;
  // The factor names in the record's order. Saltelli blocks are matched to factors by this order,
  // so it must not be sorted.
  std::vector<std::string> factors;
  json roles;  // the record's row_roles, or an empty list
  // The data rows of results.csv. ReadAnalysis has compared them with the record's own count, so
  // this is the bound for any row index taken from the record.
  size_t rows = 0;
  int scenario_column = -1;
  std::vector<std::string> responses;
  std::vector<std::vector<double>> values;  // per response, per row
  // Seeds the bootstrap of the Sobol' indices: the option's seed if given, else the design's, else
  // 0.
  uint64_t seed = 0;
  json extra = json::object();  // what a method adds to sensitivity.json

  const json& Of(const json& object, const char* name) const {
    return Member(object, name, design_file);
  }

  // A count or an index the record gives (`where` says where in it): a whole number, 0 or
  // more, never read as another kind would be (-1 would become a huge count, 2.5 would be 2).
  uint64_t WholeOf(const json& object, const char* name, const std::string& where = "") const {
    const json& value = Of(object, name);
    // The JSON parser stores a whole number without a minus sign as unsigned, so this one test
    // turns away negative numbers, fractions, texts and null alike.
    if (!value.is_number_unsigned()) {
      throw RunError(design_file + ": " + where + "\"" + name + "\" is " + value.dump() +
                     ", not a whole number");
    }
    return value.get<uint64_t>();
  }

  // Checks that `count` (the record's `name`) blocks of `per_block` rows are the table's rows;
  // the product is checked, as a crafted count can wrap it round to the table's rows. Returns
  // the count, which then indexes no further than the table.
  size_t BlocksOf(const char* name, const char* what, size_t per_block,
                  const std::string& design) const {
    const uint64_t count = WholeOf(record, name);
    uint64_t product = 0;
    // A block has at least one row, so a count above the table's rows can never fit and is refused
    // before any product is formed.
    if (count > rows || __builtin_mul_overflow(count, per_block, &product)) {
      throw RunError(design_file + ": \"" + name + "\" is " + std::to_string(count) +
                     "; the design's table has " + std::to_string(rows) + " rows");
    }
    // With 3 factors a Saltelli block has 3 + 2 = 5 rows, so a count of 128 needs exactly 640; a
    // table of 600 rows passes the test above and is refused here.
    if (product != rows) {
      throw RunError(design_file + ": " + design + " of " + std::to_string(count) + " " + what +
                     " over " + std::to_string(factors.size()) + " factors has " +
                     std::to_string(product) + " rows, not " + std::to_string(rows));
    }
    return static_cast<size_t>(count);
  }
};

// Gathers and cross-checks everything before an index is computed. The order matters: the sweep
// must be finished before its results are read, the row count must agree before roles and rows are
// walked side by side, and the scenario column must exist before its cells are compared.
Analysis ReadAnalysis(const AnalyzeOptions& options) {
  const std::string& dir = options.dir;
  const StudyStatus study = SurveySweep({dir});
  std::vector<int> unfinished;
  for (const RowStatus& row : study.rows) {
    // Only partial and missing rows hold the analysis back; a row in any other state is let
    // through, and figures it lacks are then left out as NA by the method.
    if (row.state == RowState::kPartial || row.state == RowState::kMissing) {
      unfinished.push_back(row.row);
    }
  }
  if (!unfinished.empty()) {
    throw RunError(dir + ": rows " + RowList(unfinished) + " of " +
                   std::to_string(study.rows.size()) +
                   " have no results yet; run the sweep to the end first (marlune-cli status " +
                   dir + " lists them)");
  }
  Analysis a;
  // A sweep keeps the record of its table's design in its folder when the table came from
  // "design" unchanged; otherwise the record has to be named.
  a.design_file =
      options.design.value_or((std::filesystem::path(dir) / kDesignRecordName).string());
  // Only the default place is tested here, to explain how to name a record. A file named with the
  // option goes straight to ReadRecord, which reports its own faults.
  if (!options.design && !std::filesystem::exists(a.design_file)) {
    throw RunError(dir + " holds no design.json: its table was not written by marlune-cli " +
                   "design, or changed after; give the design's record with --design " +
                   "TABLE.design.json");
  }
  a.record = ReadRecord(a.design_file);
  a.method = a.record["method"].get<std::string>();
  a.results = ReadResults(dir + "/" + kResultsFileName);
  for (const json& factor : a.record["factors"]) {
    a.factors.push_back(a.Of(factor, "name").get<std::string>());
  }
  // The roles are optional in the record; an empty list stands for their absence and switches off
  // the comparison of scenarios below.
  a.roles = a.record.contains("row_roles") ? a.record["row_roles"] : json::array();
  if (!a.roles.is_array()) throw RunError(a.design_file + ": \"row_roles\" is not a list");
  a.rows = a.results.rows.size();
  // After this test the roles are either empty or exactly one per row, so roles[r] and
  // results.rows[r] can be read with the same r.
  if (a.Of(a.record, "rows") != json(a.rows) || (!a.roles.empty() && a.roles.size() != a.rows)) {
    throw RunError(a.results.file + " has " + std::to_string(a.rows) + " rows; the design in " +
                   a.design_file + " has " + a.record["rows"].dump());
  }
  a.scenario_column = a.results.Column("scenario");
  if (a.scenario_column < 0) throw RunError(a.results.file + " has no column \"scenario\"");
  for (size_t r = 0; r < a.roles.size(); ++r) {
    const std::string& name = a.results.rows[r][static_cast<size_t>(a.scenario_column)];
    // Equal counts do not prove equal order. A table that was sorted or edited after the design
    // would give each response to the wrong point of the design, so the scenario names are
    // compared row by row.
    if (a.Of(a.roles[r], "scenario") != json(name)) {
      throw RunError(a.results.file + " line " + std::to_string(a.results.lines[r]) +
                     ": scenario " + QuotedCell(name) + " is not row " + std::to_string(r + 1) +
                     " of the design in " + a.design_file);
    }
  }
  a.responses = options.responses.empty() ? kDefaultResponses : options.responses;
  for (const std::string& response : a.responses) {
    const int column = a.results.Column(response);
    if (column < 0) {
      throw RunError(a.results.file + " has no column \"" + response + "\" to analyse");
    }
    // Pushed in the order of `responses`, so values[v] belongs to responses[v] throughout.
    a.values.push_back(a.results.Numbers(column));
  }
  // The record's seed is used only if it is a whole number of 0 or more; anything else is passed
  // over without an error, leaving the 0 that the field starts with.
  if (options.seed) {
    a.seed = *options.seed;
  } else if (a.record.contains("seed") && a.record["seed"].is_number_unsigned()) {
    a.seed = a.record["seed"].get<uint64_t>();
  }
  return a;
}

// Rebuilds the path of each trajectory from the row roles and lets MorrisAnalysis compute the
// effects for one response at a time. The result has three rows per response and factor, for mu,
// mu_star and sigma, kept next to each other, which RowsLines relies on.
std::vector<IndexRow> MorrisIndicesOf(Analysis& a) {
  const size_t k = a.factors.size();
  if (a.record.contains("trajectories")) {
    // Called for its check alone, since the trajectories themselves come from the roles. With 3
    // factors, 10 trajectories must make 10 * 4 = 40 rows.
    a.BlocksOf("trajectories", "trajectories", k + 1, "a Morris design");
  }
  std::vector<MorrisRow> trajectory_rows;
  for (size_t r = 0; r < a.roles.size(); ++r) {
    const json& role = a.roles[r];
    const std::string where = "row_roles entry " + std::to_string(r + 1) + ": ";
    // A trajectory has a row for its start and one for each factor's step.
    const uint64_t trajectory = a.WholeOf(role, "trajectory", where);
    const uint64_t step = a.WholeOf(role, "step", where);
    // No design has more trajectories than rows, so this bound refuses absurd numbers and also
    // makes the conversion to a signed number below exact.
    if (trajectory < 1 || trajectory > a.rows) {
      throw RunError(a.design_file + ": " + where + "\"trajectory\" is " +
                     std::to_string(trajectory) + "; the design's table has " +
                     std::to_string(a.rows) + " rows");
    }
    if (step > k) {
      throw RunError(a.design_file + ": " + where + "\"step\" is " + std::to_string(step) +
                     "; the design has " + std::to_string(k) + " factors");
    }
    MorrisRow row;
    row.trajectory = static_cast<int64_t>(trajectory);
    row.step = static_cast<int64_t>(step);
    // Step 0 is the start of a trajectory: nothing has moved yet, so neither a factor nor a
    // direction is asked of the record.
    if (row.step > 0) {
      row.factor = a.Of(role, "factor").get<std::string>();
      const json& direction = a.Of(role, "direction");
      // Compared as JSON values before the conversion, because get<int> would cut 1.5 down to 1
      // and accept it.
      if (direction != json(1) && direction != json(-1)) {
        throw RunError(a.design_file + ": " + where + "\"direction\" is " + direction.dump() +
                       ", not 1 or -1");
      }
      row.direction = direction.get<int>();
    }
    trajectory_rows.push_back(row);
  }
  const double delta = a.Of(a.record, "delta").get<double>();
  // Written as a negated comparison so that NaN, which is not above 0, is refused together with
  // zero and negative steps.
  if (!(delta > 0) || !std::isfinite(delta)) {
    throw RunError(a.design_file + ": \"delta\" is " + a.record["delta"].dump() +
                   ", not a step above 0");
  }
  a.extra["delta"] = delta;
  // The effects each factor has in the design: one for each step that moves it.
  std::vector<int64_t> steps(k, 0);
  for (const MorrisRow& row : trajectory_rows) {
    // Adds 1 where the row is a step of this factor and 0 otherwise. In a design of 10
    // trajectories that each move every factor once, each factor ends at 10, the total that its
    // usable effects are set against.
    for (size_t f = 0; f < k; ++f) steps[f] += row.step > 0 && row.factor == a.factors[f];
  }
  std::vector<IndexRow> indices;
  for (size_t v = 0; v < a.responses.size(); ++v) {
    const std::vector<MorrisIndices> morris =
        MorrisAnalysis(a.factors, trajectory_rows, a.values[v], delta);
    for (size_t f = 0; f < a.factors.size(); ++f) {
      MorrisIndices m = morris[f];
      std::string note;
      if (m.effects < kMinMorrisEffects) {
        note = RefusalNote(m.effects, steps[f], "elementary effects with both responses",
                           "Morris indices", kMinMorrisEffects);
        // A refused factor keeps its three rows, with NA for the values and the note as the
        // reason, so the output has the same shape however many runs are missing.
        m.mu = m.mu_star = m.sigma = kNaN;
      }
      for (const auto& [name, value] :
           {std::pair{"mu", m.mu}, {"mu_star", m.mu_star}, {"sigma", m.sigma}}) {
        IndexRow row{"morris", a.responses[v], a.factors[f], name, value};
        row.rows = m.effects;
        row.rows_total = steps[f];
        row.note = note;
        indices.push_back(std::move(row));
      }
    }
  }
  return indices;
}

// Splits each response into the blocks A, B and one AB block per factor by position alone, then
// has SobolAnalysis compute S1 and ST with their intervals. The row roles are not consulted, so
// the table must be in the design's order.
std::vector<IndexRow> SaltelliIndicesOf(Analysis& a) {
  const size_t k = a.factors.size();
  // Makes the index arithmetic below valid: the largest index used is (k + 1) * n + n - 1, which
  // is the last of the n * (k + 2) rows.
  const size_t n = a.BlocksOf("n", "rows in A and B", k + 2, "a Saltelli design");
  a.extra["resamples"] = kBootstrapResamples;
  a.extra["bootstrap_seed"] = a.seed;
  std::vector<IndexRow> indices;
  for (size_t v = 0; v < a.responses.size(); ++v) {
    const std::vector<double>& y = a.values[v];
    // Rows of A, B and AB_i in the design's order: A, B, then AB_1, AB_2, ...
    std::vector<double> rows_a, rows_b;
    std::vector<std::vector<double>> rows_ab(k);
    for (size_t j = 0; j < n; ++j) {
      bool complete = !std::isnan(y[j]) && !std::isnan(y[n + j]);
      // With n = 128 and 3 factors, base row 0 is at rows 0 (A), 128 (B), 256, 384 and 512 (the AB
      // blocks), counted from 0.
      for (size_t i = 0; i < k; ++i) complete = complete && !std::isnan(y[(2 + i) * n + j]);
      // A base row is dropped from all blocks at once. Dropping only the missing cell would shift
      // one block against the others and pair responses of different base rows.
      if (!complete) continue;
      rows_a.push_back(y[j]);
      rows_b.push_back(y[n + j]);
      for (size_t i = 0; i < k; ++i) rows_ab[i].push_back(y[(2 + i) * n + j]);
    }
    const auto used = static_cast<int64_t>(rows_a.size());
    std::string note;
    // Starts as missing in value, lower and upper bound, and stays so for every factor when too
    // few base rows are left.
    std::vector<SobolIndices> sobol(k, {{kNaN, kNaN, kNaN}, {kNaN, kNaN, kNaN}});
    if (used < kMinSobolRows) {
      note = RefusalNote(used, static_cast<int64_t>(n), "base rows with every response",
                         "Sobol' indices", kMinSobolRows);
    } else {
      // The same seed is passed for every response, so a repeated analysis of the same results
      // starts its resampling alike.
      sobol = SobolAnalysis(rows_a, rows_b, rows_ab, kBootstrapResamples, a.seed);
    }
    for (size_t f = 0; f < k; ++f) {
      const SobolIndices& s = sobol[f];
      for (const auto& [name, index] : {std::pair{"S1", s.s1}, {"ST", s.st}}) {
        IndexRow row{"saltelli",  a.responses[v], a.factors[f], name,
                     index.value, index.lower,    index.upper};
        row.rows = used;
        row.rows_total = static_cast<int64_t>(n);
        row.note = note;
        indices.push_back(std::move(row));
      }
    }
  }
  return indices;
}

// Correlates each factor with each response through partial ranks. Unlike the other methods it
// takes the factors' values from results.csv itself, so each factor needs a numeric column there.
std::vector<IndexRow> LatinHypercubeIndicesOf(const Analysis& a) {
  if (a.record.contains("count")) {
    const uint64_t count = a.WholeOf(a.record, "count");
    if (count != a.rows) {
      throw RunError(a.design_file + ": \"count\" is " + std::to_string(count) +
                     "; the design's table has " + std::to_string(a.rows) + " rows");
    }
  }
  // Indexed by factor, then row. Read once before the loop over responses, because the factors'
  // values do not depend on the response.
  std::vector<std::vector<double>> columns;
  for (const std::string& factor : a.factors) {
    const int column = a.results.Column(factor);
    if (column < 0) {
      throw RunError(a.results.file + " has no column \"" + factor +
                     "\": a Latin hypercube is analysed on the values of its factors");
    }
    columns.push_back(a.results.Numbers(column));
  }
  std::vector<IndexRow> indices;
  for (size_t v = 0; v < a.responses.size(); ++v) {
    std::vector<std::vector<double>> kept(a.factors.size());
    std::vector<double> y;
    for (size_t r = 0; r < a.rows; ++r) {
      // A row without the response, or without a factor's value, has no rank.
      bool complete = !std::isnan(a.values[v][r]);
      for (const std::vector<double>& column : columns) {
        complete = complete && !std::isnan(column[r]);
      }
      if (!complete) continue;
      y.push_back(a.values[v][r]);
      for (size_t f = 0; f < a.factors.size(); ++f) kept[f].push_back(columns[f][r]);
    }
    const auto used = static_cast<int64_t>(y.size());
    // The minimum grows with the number of factors, because a partial correlation adjusts for all
    // the other factors and each of them uses up rows.
    const auto needed = static_cast<int64_t>(a.factors.size()) + kMinRowsBeyondFactors;
    std::vector<double> prcc(a.factors.size(), kNaN);
    std::string note;
    if (used < needed) {
      note = RefusalNote(
          used, static_cast<int64_t>(a.rows), "rows with the response and every factor's value",
          "partial rank correlations of " + std::to_string(a.factors.size()) + " factors", needed);
    } else {
      prcc = PartialRankCorrelations(kept, y);
    }
    for (size_t f = 0; f < a.factors.size(); ++f) {
      IndexRow row{"latin-hypercube", a.responses[v], a.factors[f], "PRCC", prcc[f]};
      row.rows = used;
      row.rows_total = static_cast<int64_t>(a.rows);
      row.note = note;
      indices.push_back(std::move(row));
    }
  }
  return indices;
}

// Gives the plain difference of each row from the base row, one index row for each response and
// changed row. It needs the row roles, as they alone tell which row is the base and which factor
// another row moves.
std::vector<IndexRow> OneAtATimeIndicesOf(const Analysis& a) {
  // The row count is no valid index, so it serves as the mark for "not found". A record without
  // roles leaves it in place and is refused below.
  size_t base = a.rows;
  for (size_t r = 0; r < a.roles.size(); ++r) {
    if (a.Of(a.roles[r], "role") == "base") base = r;
  }
  if (base == a.rows) throw RunError(a.design_file + ": the design record has no base row");
  std::vector<IndexRow> indices;
  for (size_t v = 0; v < a.responses.size(); ++v) {
    for (size_t r = 0; r < a.rows; ++r) {
      if (r == base) continue;
      const std::string factor = a.Of(a.roles[r], "factor").get<std::string>();
      const int column = a.results.Column(factor);
      // The level is taken as text, just as the table has it. Where the factor has no column of
      // its own, the scenario's name tells the rows apart instead.
      const std::string level = column >= 0
                                    ? a.results.rows[r][static_cast<size_t>(column)]
                                    : a.results.rows[r][static_cast<size_t>(a.scenario_column)];
      // The change is signed, row minus base: 12 against a base of 15 gives -3. If either is
      // missing the result is NaN and is written as NA.
      IndexRow row{"one-at-a-time", a.responses[v], factor + "=" + level, "change",
                   a.values[v][r] - a.values[v][base]};
      // The change compares two rows: this one and the base.
      row.rows = !std::isnan(a.values[v][r]) + !std::isnan(a.values[v][base]);
      row.rows_total = 2;
      if (row.rows < 2) {
        row.note = "the row or the base row has no value of the response";
      }
      indices.push_back(std::move(row));
    }
  }
  return indices;
}

// The design the indices come from, as the figure's caption tells it.
std::string DesignCaption(const Analysis& a) {
  std::string caption;
  // The caption only informs, so an absent or odd count shows as "?" instead of stopping the
  // analysis.
  const auto count = [&a](const char* name) {
    return a.record.contains(name) && a.record[name].is_number_unsigned()
               ? std::to_string(a.record[name].get<uint64_t>())
               : std::string("?");
  };
  const std::string factors = std::to_string(a.factors.size()) + " factors";
  if (a.method == "saltelli") {
    caption = "Saltelli design: N = " + count("n") + " base rows, " + factors;
  } else if (a.method == "morris") {
    caption = "Morris design: " + count("trajectories") + " trajectories, " + count("levels") +
              " levels, " + factors;
  } else if (a.method == "latin-hypercube") {
    caption = "Latin hypercube design: " + factors;
  } else {
    caption = "One-at-a-time design: " + factors;
  }
  caption += ", " + std::to_string(a.rows) + " rows";
  // The runs of every row, from results.csv: one number where all rows agree.
  const int runs_column = a.results.Column("runs");
  if (runs_column >= 0 && a.rows > 0) {
    std::string least, most;
    // -1 marks that no row has been seen, which a count of runs cannot be. Rows with 100, 50 and
    // 100 runs end as 50 and 100 and read "50 to 100 runs per row".
    long long low = -1, high = -1;
    for (const std::vector<std::string>& row : a.results.rows) {
      const long long runs = std::atoll(row[static_cast<size_t>(runs_column)].c_str());
      low = low < 0 ? runs : std::min(low, runs);
      high = std::max(high, runs);
    }
    caption +=
        ", " +
        (low == high ? std::to_string(low) : std::to_string(low) + " to " + std::to_string(high)) +
        " runs per row";
  }
  if (a.record.contains("seed") && a.record["seed"].is_number_unsigned()) {
    caption += ", design seed " + std::to_string(a.record["seed"].get<uint64_t>());
  }
  caption += ".";
  if (a.method == "saltelli") {
    caption +=
        " Bars: first-order (S1) and total (ST) indices; whiskers: 95 % percentile "
        "bootstrap intervals (" +
        std::to_string(kBootstrapResamples) + " resamples, seed " + std::to_string(a.seed) +
        "); dashed line: 1.";
  } else if (a.method == "morris") {
    // MorrisIndicesOf puts "delta" into `extra`, so the caption can be made only after the
    // indices. The two escaped bytes are the Greek capital delta in UTF-8.
    caption += " Elementary effects in steps of \xCE\x94 = " +
               ShortNumber(a.extra["delta"].get<double>()) + " of each factor's range.";
  }
  caption += " Factors sorted by importance.";
  return caption;
}

// The lines that name what the indices of each response left out: one for the response where
// all its indices used the same rows, else one for each factor that left some out.
std::string RowsLines(const std::vector<IndexRow>& indices) {
  std::string lines;
  // Kept in order of first appearance, so the lines follow the order in which the responses were
  // analysed.
  std::vector<std::string> responses;
  for (const IndexRow& row : indices) {
    if (std::find(responses.begin(), responses.end(), row.response) == responses.end()) {
      responses.push_back(row.response);
    }
  }
  const auto line = [](const std::string& who, const IndexRow& row) {
    if (!row.note.empty()) return who + ": no indices, " + row.note + "\n";
    return who + ": indices from " + std::to_string(row.rows) + " of " +
           std::to_string(row.rows_total) + " " + RowsUnit(row.method) +
           " (the others lack a response)\n";
  };
  for (const std::string& response : responses) {
    std::vector<const IndexRow*> of;
    for (const IndexRow& row : indices) {
      if (row.response == response) of.push_back(&row);
    }
    // `of` is never empty here, since each response was collected from the index rows themselves,
    // so front() is valid.
    const bool uniform = std::all_of(of.begin(), of.end(), [&of](const IndexRow* row) {
      return row->rows == of.front()->rows && row->rows_total == of.front()->rows_total;
    });
    if (uniform) {
      // Nothing is said of a response whose indices used all their rows; 120 of 128 base rows
      // gives one line for it.
      if (of.front()->rows < of.front()->rows_total) lines += line(response, *of.front());
      continue;
    }
    std::string last;
    for (const IndexRow* row : of) {
      // A factor's index rows are adjacent, so remembering the last name is enough to print one
      // line for the three Morris measures instead of three.
      if (row->rows < row->rows_total && row->factor != last) {
        lines += line(response + ", " + row->factor, *row);
        last = row->factor;
      }
    }
  }
  return lines;
}

// Writes sensitivity.csv, sensitivity.json and, when asked, sensitivity.svg and .png into the
// sweep's folder; returns the lines that tell what was written and what the indices left out.
std::string WriteIndices(const AnalyzeOptions& options, const Analysis& a,
                         const std::string& method, const std::vector<IndexRow>& indices) {
  const std::string& dir = options.dir;
  std::string csv = "method,response,factor,index,value,lower,upper,rows,rows_total\n";
  json list = json::array();
  for (const IndexRow& row : indices) {
    csv += CsvCell(row.method) + ',' + CsvCell(row.response) + ',' + CsvCell(row.factor) + ',' +
           row.index + ',' + NumberText(row.value) + ',' + NumberText(row.lower) + ',' +
           NumberText(row.upper) + ',' + std::to_string(row.rows) + ',' +
           std::to_string(row.rows_total) + '\n';
    json entry = {{"response", row.response},
                  {"factor", row.factor},
                  {"index", row.index},
                  {"value", NumberJson(row.value)}};
    // Bounds are left out of the JSON entry where there are none, while the CSV keeps its fixed
    // columns and writes NA.
    if (!std::isnan(row.lower)) {
      entry["lower"] = row.lower;
      entry["upper"] = row.upper;
    }
    entry["rows"] = row.rows;
    entry["rows_total"] = row.rows_total;
    if (!row.note.empty()) entry["note"] = row.note;
    list.push_back(std::move(entry));
  }
  json document = {{"method", method},
                   {"design", a.design_file},
                   {"rows", a.rows},
                   {"results_sha256", a.results.sha256}};
  document["responses"] = a.responses;
  // Adds what the method recorded: the step for Morris, the resamples and their seed for Saltelli,
  // nothing for the other two.
  for (const auto& [key, value] : a.extra.items()) document[key] = value;
  document["indices"] = std::move(list);

  // The picture is drawn, and turned into PNG, before any file is written, and every file is
  // opened before any is committed, so that a folder that cannot take one keeps what it had;
  // the record goes last, as it is what says the others are of these results.
  const std::string svg_name = (std::filesystem::path(dir) / kSensitivitySvgName).string();
  const std::string png_name = (std::filesystem::path(dir) / kSensitivityPngName).string();
  // The PNG is made from the SVG text, so the SVG is drawn even when only the PNG was asked for;
  // it is then not written itself.
  const std::string svg = options.svg || options.png ? IndicesSvg(indices, DesignCaption(a)) : "";
  const std::string png = options.png ? PngOfSvg(svg) : "";
  AtomicFile csv_file(dir + "/" + kSensitivityCsvName);
  AtomicFile json_file(dir + "/" + kSensitivityJsonName);
  std::optional<AtomicFile> svg_file, png_file;
  if (options.svg) svg_file.emplace(svg_name);
  if (options.png) png_file.emplace(png_name);
  csv_file.Commit(csv);
  // A picture of an earlier analysis would not show these indices.
  for (auto& [file, name] : {std::pair{&svg_file, &svg_name}, {&png_file, &png_name}}) {
    // An empty optional means that this picture was not asked for, and a file of its name is then
    // removed. That there is none to remove is no error to filesystem::remove, so only a real
    // failure throws.
    if (*file) {
      (*file)->Commit(file == &svg_file ? svg : png);
      continue;
    }
    std::error_code ec;
    std::filesystem::remove(*name, ec);
    if (ec) throw RunError("cannot remove " + *name + ": " + ec.message());
  }
  // Bytes that are not valid UTF-8, which a path or a name from a table may hold, are replaced in
  // the text; by default dump would throw on them, after the other files had been committed.
  json_file.Commit(document.dump(2, ' ', false, json::error_handler_t::replace) + '\n');
  std::vector<std::string> written = {dir + "/sensitivity.csv", dir + "/sensitivity.json"};
  if (options.svg) written.push_back(svg_name);
  if (options.png) written.push_back(png_name);
  std::string names;
  for (size_t i = 0; i < written.size(); ++i) {
    // Joins the names as a sentence does: two give "a and b", three give "a, b and c".
    names += (i == 0 ? "" : i + 1 == written.size() ? " and " : ", ") + written[i];
  }
  return std::to_string(indices.size()) + " indices of " + std::to_string(a.rows) + " rows (" +
         method + ") in " + names + "\n" + RowsLines(indices);
}

}  // namespace

// The method's name decides which function runs, and a design of another method is refused by name
// before anything is written.
std::string Analyze(const AnalyzeOptions& options) {
  try {
    Analysis analysis = ReadAnalysis(options);
    const std::string& method = analysis.method;
    std::vector<IndexRow> indices;
    if (method == "morris") {
      indices = MorrisIndicesOf(analysis);
    } else if (method == "saltelli") {
      indices = SaltelliIndicesOf(analysis);
    } else if (method == "latin-hypercube") {
      indices = LatinHypercubeIndicesOf(analysis);
    } else if (method == "one-at-a-time") {
      indices = OneAtATimeIndicesOf(analysis);
    } else {
      throw RunError(analysis.design_file + ": a " + method +
                     " design has no sensitivity indices; analyze takes a one-at-a-time, Morris, "
                     "Saltelli or Latin hypercube design");
    }
    return WriteIndices(options, analysis, method, indices);
  } catch (const json::exception&) {
    // A member of the wrong type, such as a factor whose name is a number, surfaces as an
    // exception of the JSON library. It is turned into a RunError so that callers have one type to
    // catch; the path is worked out again because `analysis` is out of scope here.
    throw RunError(
        options.design.value_or((std::filesystem::path(options.dir) / kDesignRecordName).string()) +
        " is not the record of a design");
  }
}

// Returns 0 with the summary on `out`, or 1 with the message on `err`. Analyze returns its text
// only when done, so a failed analysis prints nothing on `out`. Exceptions other than RunError
// pass through to the caller.
int RunAnalyze(const AnalyzeOptions& options, std::ostream& out, std::ostream& err) {
  try {
    out << Analyze(options);
    return 0;
  } catch (const RunError& e) {
    err << "error: " << e.what() << '\n';
    return 1;
  }
}

}  // namespace marlune
