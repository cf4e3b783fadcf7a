#include "sensitivity/analyze_command.hpp"

#include <charconv>
#include <cmath>
#include <filesystem>
#include <limits>
#include <map>
#include <nlohmann/json.hpp>
#include <ostream>

#include "analysis/atomic_file.hpp"
#include "analysis/csv_records.hpp"
#include "analysis/report.hpp"
#include "analysis/sha256.hpp"
#include "model/error.hpp"
#include "sensitivity/estimators.hpp"
#include "sensitivity/indices_svg.hpp"
#include "sweep/sweep_folder.hpp"

namespace marlune {

namespace {

using json = nlohmann::ordered_json;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// results.csv as the analysis needs it: its header and its cells, row by row.
struct Results {
  std::string file;
  std::string sha256;  // of the file's bytes, recorded so that the sweep knows what was analysed
  std::vector<std::string> header;
  std::vector<std::vector<std::string>> rows;
  std::vector<int> lines;

  int Column(const std::string& name) const {
    for (size_t c = 0; c < header.size(); ++c) {
      if (header[c] == name) return static_cast<int>(c);
    }
    return -1;
  }

  // The numbers of a column, NA (a figure the row has not) as NaN.
  std::vector<double> Numbers(int column) const {
    std::vector<double> values;
    for (size_t r = 0; r < rows.size(); ++r) {
      const std::string& text = rows[r][static_cast<size_t>(column)];
      if (text == "NA" || text.empty()) {
        values.push_back(kNaN);
        continue;
      }
      double value = 0;
      const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
      if (ec != std::errc() || end != text.data() + text.size() || !std::isfinite(value)) {
        throw RunError(file + " line " + std::to_string(lines[r]) + ", column " +
                       std::to_string(column + 1) + " (" + header[static_cast<size_t>(column)] +
                       "): " + QuotedCell(text) + " is not a number");
      }
      values.push_back(value);
    }
    return values;
  }
};

Results ReadResults(const std::string& file) {
  Results results;
  results.file = file;
  const std::string text = ReadCsvFile(file);
  results.sha256 = Sha256Hex(text);
  CsvRecords records(text, [&file](int line, size_t column) {
    return file + " line " + std::to_string(line) + ", column " + std::to_string(column);
  });
  CsvRecord record;
  if (!records.Next(record)) throw RunError(file + " is empty");
  for (const auto& cell : record.cells) results.header.push_back(cell.text);
  while (records.Next(record)) {
    if (record.Blank()) continue;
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

json ReadRecord(const std::string& file) {
  json record = json::parse(ReadCsvFile(file), nullptr, false);
  if (record.is_discarded() || !record.is_object() || !record.contains("method") ||
      !record["method"].is_string() || !record.contains("factors") ||
      !record["factors"].is_array()) {
    throw RunError(file + " is not the record of a design");
  }
  return record;
}

std::string NumberText(double value) {
  if (std::isnan(value)) return "NA";
  char buffer[32];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  return std::string(buffer, result.ptr);
}

json NumberJson(double value) {
  return std::isnan(value) ? json() : json(value);
}

// A member of the design record, or a clear refusal naming the record.
const json& Member(const json& object, const char* name, const std::string& file) {
  if (!object.is_object() || !object.contains(name)) {
    throw RunError(file + ": the design record has no \"" + name + "\"");
  }
  return object[name];
}

}  // namespace

std::string Analyze(const AnalyzeOptions& options) {
  try {
    const std::string& dir = options.dir;
    const StudyStatus study = SurveySweep({dir});
    std::vector<int> unfinished;
    for (const RowStatus& row : study.rows) {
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
    // A sweep keeps the record of its table's design in its folder when the table came from
    // "design" unchanged; otherwise the record has to be named.
    const std::string design_file =
        options.design.value_or((std::filesystem::path(dir) / kDesignRecordName).string());
    if (!options.design && !std::filesystem::exists(design_file)) {
      throw RunError(dir + " holds no design.json: its table was not written by marlune-cli " +
                     "design, or changed after; give the design's record with --design " +
                     "TABLE.design.json");
    }
    const json record = ReadRecord(design_file);
    const std::string method = record["method"].get<std::string>();
    const Results results = ReadResults(dir + "/" + kResultsFileName);

    std::vector<std::string> factors;
    for (const json& factor : record["factors"]) {
      factors.push_back(Member(factor, "name", design_file).get<std::string>());
    }
    const json empty = json::array();
    const json& roles = record.contains("row_roles") ? record["row_roles"] : empty;
    const size_t rows = results.rows.size();
    if (Member(record, "rows", design_file) != json(rows) ||
        (!roles.empty() && roles.size() != rows)) {
      throw RunError(results.file + " has " + std::to_string(rows) + " rows; the design in " +
                     design_file + " has " + record["rows"].dump());
    }
    const int scenario_column = results.Column("scenario");
    if (scenario_column < 0) throw RunError(results.file + " has no column \"scenario\"");
    for (size_t r = 0; r < roles.size(); ++r) {
      const std::string& name = results.rows[r][static_cast<size_t>(scenario_column)];
      if (Member(roles[r], "scenario", design_file) != json(name)) {
        throw RunError(results.file + " line " + std::to_string(results.lines[r]) + ": scenario " +
                       QuotedCell(name) + " is not row " + std::to_string(r + 1) +
                       " of the design in " + design_file);
      }
    }

    const std::vector<std::string>& responses =
        options.responses.empty() ? kDefaultResponses : options.responses;
    std::vector<std::vector<double>> values;
    for (const std::string& response : responses) {
      const int column = results.Column(response);
      if (column < 0) {
        throw RunError(results.file + " has no column \"" + response + "\" to analyse");
      }
      values.push_back(results.Numbers(column));
    }
    uint64_t seed = 0;
    if (options.seed) {
      seed = *options.seed;
    } else if (record.contains("seed") && record["seed"].is_number_unsigned()) {
      seed = record["seed"].get<uint64_t>();
    }

    std::vector<IndexRow> indices;
    json extra = json::object();
    if (method == "morris") {
      std::vector<MorrisRow> trajectory_rows;
      for (const json& role : roles) {
        MorrisRow row;
        row.trajectory = Member(role, "trajectory", design_file).get<int64_t>();
        row.step = Member(role, "step", design_file).get<int64_t>();
        if (row.step > 0) {
          row.factor = Member(role, "factor", design_file).get<std::string>();
          row.direction = Member(role, "direction", design_file).get<int>();
        }
        trajectory_rows.push_back(row);
      }
      const double delta = Member(record, "delta", design_file).get<double>();
      extra["delta"] = delta;
      for (size_t v = 0; v < responses.size(); ++v) {
        const std::vector<MorrisIndices> morris =
            MorrisAnalysis(factors, trajectory_rows, values[v], delta);
        for (size_t f = 0; f < factors.size(); ++f) {
          indices.push_back({"morris", responses[v], factors[f], "mu", morris[f].mu});
          indices.push_back({"morris", responses[v], factors[f], "mu_star", morris[f].mu_star});
          indices.push_back({"morris", responses[v], factors[f], "sigma", morris[f].sigma});
        }
      }
    } else if (method == "saltelli") {
      const size_t n = Member(record, "n", design_file).get<size_t>();
      if (n * (factors.size() + 2) != rows) {
        throw RunError(design_file + ": a Saltelli design of " + std::to_string(n) +
                       " rows in A and B over " + std::to_string(factors.size()) + " factors has " +
                       std::to_string(n * (factors.size() + 2)) + " rows, not " +
                       std::to_string(rows));
      }
      extra["resamples"] = kBootstrapResamples;
      extra["bootstrap_seed"] = seed;
      for (size_t v = 0; v < responses.size(); ++v) {
        // Rows of A, B and AB_i in the design's order: A, B, then AB_1, AB_2, ...
        std::vector<double> a, b;
        std::vector<std::vector<double>> ab(factors.size());
        for (size_t j = 0; j < n; ++j) {
          bool complete = !std::isnan(values[v][j]) && !std::isnan(values[v][n + j]);
          for (size_t i = 0; i < factors.size(); ++i) {
            complete = complete && !std::isnan(values[v][(2 + i) * n + j]);
          }
          if (!complete) continue;
          a.push_back(values[v][j]);
          b.push_back(values[v][n + j]);
          for (size_t i = 0; i < factors.size(); ++i) ab[i].push_back(values[v][(2 + i) * n + j]);
        }
        const std::vector<SobolIndices> sobol = SobolAnalysis(a, b, ab, kBootstrapResamples, seed);
        for (size_t f = 0; f < factors.size(); ++f) {
          const SobolIndices& s = sobol[f];
          indices.push_back(
              {"saltelli", responses[v], factors[f], "S1", s.s1.value, s.s1.lower, s.s1.upper});
          indices.push_back(
              {"saltelli", responses[v], factors[f], "ST", s.st.value, s.st.lower, s.st.upper});
        }
      }
    } else if (method == "latin-hypercube") {
      std::vector<std::vector<double>> columns;
      for (const std::string& factor : factors) {
        const int column = results.Column(factor);
        if (column < 0) {
          throw RunError(results.file + " has no column \"" + factor +
                         "\": a Latin hypercube is analysed on the values of its factors");
        }
        columns.push_back(results.Numbers(column));
      }
      for (size_t v = 0; v < responses.size(); ++v) {
        std::vector<std::vector<double>> kept(factors.size());
        std::vector<double> y;
        for (size_t r = 0; r < rows; ++r) {
          // A row without the response, or without a factor's value, has no rank.
          bool complete = !std::isnan(values[v][r]);
          for (const std::vector<double>& column : columns) {
            complete = complete && !std::isnan(column[r]);
          }
          if (!complete) continue;
          y.push_back(values[v][r]);
          for (size_t f = 0; f < factors.size(); ++f) kept[f].push_back(columns[f][r]);
        }
        const std::vector<double> prcc = PartialRankCorrelations(kept, y);
        for (size_t f = 0; f < factors.size(); ++f) {
          indices.push_back({"latin-hypercube", responses[v], factors[f], "PRCC", prcc[f]});
        }
      }
    } else if (method == "one-at-a-time") {
      size_t base = rows;
      for (size_t r = 0; r < roles.size(); ++r) {
        if (Member(roles[r], "role", design_file) == "base") base = r;
      }
      if (base == rows) throw RunError(design_file + ": the design record has no base row");
      for (size_t v = 0; v < responses.size(); ++v) {
        for (size_t r = 0; r < rows; ++r) {
          if (r == base) continue;
          const std::string factor = Member(roles[r], "factor", design_file).get<std::string>();
          const int column = results.Column(factor);
          const std::string level = column >= 0
                                        ? results.rows[r][static_cast<size_t>(column)]
                                        : results.rows[r][static_cast<size_t>(scenario_column)];
          indices.push_back({"one-at-a-time", responses[v], factor + "=" + level, "change",
                             values[v][r] - values[v][base]});
        }
      }
    } else {
      throw RunError(design_file + ": a " + method +
                     " design has no sensitivity indices; analyze takes a one-at-a-time, Morris, "
                     "Saltelli or Latin hypercube design");
    }

    std::string csv = "method,response,factor,index,value,lower,upper\n";
    json list = json::array();
    for (const IndexRow& row : indices) {
      csv += CsvCell(row.method) + ',' + CsvCell(row.response) + ',' + CsvCell(row.factor) + ',' +
             row.index + ',' + NumberText(row.value) + ',' + NumberText(row.lower) + ',' +
             NumberText(row.upper) + '\n';
      json entry = {{"response", row.response},
                    {"factor", row.factor},
                    {"index", row.index},
                    {"value", NumberJson(row.value)}};
      if (!std::isnan(row.lower)) {
        entry["lower"] = row.lower;
        entry["upper"] = row.upper;
      }
      list.push_back(std::move(entry));
    }
    json document = {{"method", method},
                     {"design", design_file},
                     {"rows", rows},
                     {"results_sha256", results.sha256}};
    document["responses"] = responses;
    for (auto& [key, value] : extra.items()) document[key] = value;
    document["indices"] = std::move(list);

    // Every file is opened before any is written, so that a folder that cannot take one keeps
    // what it had; the record goes last, as it is what says the others are of these results.
    const std::string svg_name = (std::filesystem::path(dir) / kSensitivitySvgName).string();
    AtomicFile csv_file(dir + "/" + kSensitivityCsvName);
    AtomicFile json_file(dir + "/" + kSensitivityJsonName);
    std::optional<AtomicFile> svg_file;
    if (options.svg) svg_file.emplace(svg_name);
    csv_file.Commit(csv);
    if (svg_file) {
      svg_file->Commit(IndicesSvg(indices));
    } else {
      // A picture of an earlier analysis would not show these indices.
      std::error_code ec;
      std::filesystem::remove(svg_name, ec);
      if (ec) throw RunError("cannot remove " + svg_name + ": " + ec.message());
    }
    json_file.Commit(document.dump(2, ' ', false, json::error_handler_t::replace) + '\n');
    return std::to_string(indices.size()) + " indices of " + std::to_string(rows) + " rows (" +
           method + ") in " + dir + "/sensitivity.csv" + (options.svg ? ", " : " and ") + dir +
           "/sensitivity.json" + (options.svg ? " and " + svg_name : std::string());
  } catch (const json::exception&) {
    throw RunError(
        options.design.value_or((std::filesystem::path(options.dir) / kDesignRecordName).string()) +
        " is not the record of a design");
  }
}

int RunAnalyze(const AnalyzeOptions& options, std::ostream& out, std::ostream& err) {
  try {
    out << Analyze(options) << '\n';
    return 0;
  } catch (const RunError& e) {
    err << "error: " << e.what() << '\n';
    return 1;
  }
}

}  // namespace marlune
