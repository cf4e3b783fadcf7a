#include "sweep/design_command.hpp"

#include <filesystem>
#include <nlohmann/json.hpp>
#include <ostream>

#include "analysis/atomic_file.hpp"
#include "analysis/sha256.hpp"
#include "model/error.hpp"
#include "model/numtext.hpp"
#include "model/random.hpp"
#include "sweep/design.hpp"
#include "sweep/scenario_table.hpp"

namespace marlune {

namespace {

using json = nlohmann::ordered_json;

// The levels of a Morris grid when --levels is not given.
constexpr int64_t kDefaultMorrisLevels = 4;

// A table and the record of the design that made it.
struct Design {
  DesignTable table;
  json record;
  std::optional<uint64_t> clock_seed;  // the seed of a drawn design seeded from the clock
};

// The name FormatScenarioTable gives row r (from 0) of a table of `rows` rows.
std::string ScenarioName(size_t r, size_t rows) {
  const std::string number = std::to_string(r + 1);
  return "s" + std::string(std::to_string(rows).size() - number.size(), '0') + number;
}

json RoleRecord(const RowRole& role, const std::string& scenario) {
  json record = {{"scenario", scenario}};
  if (role.block == "base" || role.block == "oat") {
    record["role"] = role.block;
    if (!role.factor.empty()) record["factor"] = role.factor;
  } else if (role.block == "morris") {
    record["trajectory"] = role.group;
    record["step"] = role.step;
    if (!role.factor.empty()) {
      record["factor"] = role.factor;
      record["direction"] = role.direction;
    }
  } else {
    record["block"] = role.block;
    record["row"] = role.step;
    if (!role.factor.empty()) record["factor"] = role.factor;
  }
  return record;
}

json DesignRecord(const DesignTable& table, const char* method, std::optional<uint64_t> seed) {
  json record = {{"method", method}};
  if (seed) record["seed"] = *seed;
  record["rows"] = table.rows.size();
  json factors = json::array();
  for (const DesignFactor& factor : table.factors) {
    json entry = {{"name", factor.name}};
    if (!factor.from.empty() || !factor.to.empty()) {
      entry["from"] = factor.from;
      entry["to"] = factor.to;
    }
    if (!factor.levels.empty()) entry["levels"] = factor.levels;
    if (!factor.base.empty()) entry["base"] = factor.base;
    factors.push_back(std::move(entry));
  }
  record["factors"] = std::move(factors);
  return record;
}

// The table the options describe, and its record. Every fault in the options throws RunError.
Design MakeDesign(const DesignOptions& options) {
  if (options.vary.empty()) throw RunError("no --vary given: name at least one column to vary");
  const int designs = (options.lhs ? 1 : 0) + (options.oat ? 1 : 0) + (options.morris ? 1 : 0) +
                      (options.sobol ? 1 : 0);
  if (designs > 1) throw RunError("give only one of --lhs, --oat, --morris and --sobol");
  const bool drawn = options.lhs || options.morris || options.sobol;
  if (options.seed && !drawn) throw RunError("--seed requires --lhs, --morris or --sobol");
  if (options.levels && !options.morris) throw RunError("--levels requires --morris");
  if (!options.base.empty() && !options.oat) throw RunError("--base requires --oat");
  if (options.n_sim) {
    if (auto problem = CellProblem(ColumnKind::kInteger, *options.n_sim)) {
      throw RunError("--n-sim: " + *problem);
    }
    for (const std::string& variable : options.vary) {
      if (variable.rfind("n-sim=", 0) == 0) {
        throw RunError("--n-sim cannot be given when n-sim is varied");
      }
    }
    for (const std::string& setting : options.set) {
      if (setting.rfind("n-sim=", 0) == 0) {
        throw RunError("--n-sim cannot be given when n-sim is set");
      }
    }
  }
  Design design;
  DesignTable& table = design.table;
  const uint64_t seed = drawn ? options.seed.value_or(ClockSeed(kMaxSweepSeed)) : 0;
  if (options.lhs) {
    table = LatinHypercubeDesign(options.vary, *options.lhs, seed);
    design.record = DesignRecord(table, "latin-hypercube", seed);
    design.record["count"] = *options.lhs;
  } else if (options.morris) {
    const int64_t levels = options.levels.value_or(kDefaultMorrisLevels);
    table = MorrisDesign(options.vary, *options.morris, levels, seed);
    design.record = DesignRecord(table, "morris", seed);
    design.record["trajectories"] = *options.morris;
    design.record["levels"] = levels;
    design.record["delta"] = static_cast<double>(levels) / static_cast<double>(2 * (levels - 1));
    design.record["delta_levels"] = levels / 2;
  } else if (options.sobol) {
    table = SaltelliDesign(options.vary, *options.sobol, seed);
    design.record = DesignRecord(table, "saltelli", seed);
    design.record["n"] = *options.sobol;
  } else if (options.oat) {
    table = OneAtATimeDesign(options.vary, options.base);
    design.record = DesignRecord(table, "one-at-a-time", std::nullopt);
  } else {
    table = FactorialDesign(options.vary);
    design.record = DesignRecord(table, "factorial", std::nullopt);
  }
  const size_t varied = table.columns.size();
  SetColumns(table, options.set);
  if (options.n_sim) {
    table.columns.push_back("n-sim");
    for (auto& row : table.rows) row.push_back(*options.n_sim);
  }
  json set = json::object();
  for (size_t k = varied; k < table.columns.size(); ++k) {
    set[table.columns[k]] = table.rows.empty() ? "" : table.rows[0][k];
  }
  design.record["set"] = std::move(set);
  if (drawn && !options.seed) design.clock_seed = seed;
  return design;
}

// A file name need not be UTF-8: its stray bytes are written as U+FFFD.
std::string JsonText(const json& value, int indent) {
  return value.dump(indent, ' ', false, json::error_handler_t::replace);
}

// Writes the record of the design, with "row_roles" last, one row to a line: a design of many
// rows gets a record that is read and compared line by line, made without holding it whole.
void WriteRecord(AtomicFile& file, const Design& design) {
  const std::string head = JsonText(design.record, 2);
  const std::vector<RowRole>& roles = design.table.roles;
  if (roles.empty()) {
    file.Commit(head + "\n");
    return;
  }
  file.Write(std::string_view(head).substr(0, head.size() - 2));  // without "\n}"
  file.Write(",\n  \"row_roles\": [\n");
  for (size_t r = 0; r < roles.size(); ++r) {
    file.Write("    " + JsonText(RoleRecord(roles[r], ScenarioName(r, roles.size())), -1) +
               (r + 1 < roles.size() ? ",\n" : "\n"));
  }
  file.Commit("  ]\n}\n");
}

// Whether FILE.design.json goes beside the table: not for a device, a pipe or a socket, which
// have no folder of their own to hold it.
bool HasCompanion(const std::string& path) {
  std::error_code error;
  const auto status = std::filesystem::status(path, error);
  return !std::filesystem::exists(status) || std::filesystem::is_regular_file(status);
}

}  // namespace

DesignOutcome WriteDesign(const DesignOptions& options) {
  Design design;
  DesignOutcome outcome;
  try {
    design = MakeDesign(options);
    outcome.table = FormatScenarioTable(design.table);
    // A sweep of the table takes the record into its folder only while the table is the one
    // the record describes.
    design.record["table_sha256"] = Sha256Hex(outcome.table);
  } catch (RunError& e) {
    e.SetPlace({"design", {}, 0, 0, 0, e.what()});
    throw;
  }
  outcome.clock_seed = design.clock_seed;
  if (!options.out) return outcome;
  // Both files are opened before either is written, so that a path that cannot be written
  // leaves neither; the record goes first, as the table is what a sweep reads.
  AtomicFile table(*options.out);
  if (HasCompanion(*options.out)) {
    AtomicFile companion(*options.out + ".design.json");
    WriteRecord(companion, design);
  }
  table.Commit(outcome.table);
  return outcome;
}

int RunDesign(const DesignOptions& options, std::ostream& out, std::ostream& err) {
  DesignOutcome outcome;
  try {
    outcome = WriteDesign(options);
  } catch (const RunError& e) {
    err << "error: " << e.what() << '\n';
    return e.place() != nullptr ? 2 : 1;
  }
  if (outcome.clock_seed) err << "seed: " << *outcome.clock_seed << '\n';
  if (!options.out) out << outcome.table;
  return 0;
}

DesignOptions DesignOptionsOf(const std::vector<std::string>& vary,
                              const std::vector<std::string>& set, const std::string& method,
                              int64_t count, const std::vector<std::string>& base, int64_t levels,
                              std::optional<uint64_t> seed, const std::string& n_sim,
                              const std::string& out) {
  DesignOptions options;
  options.vary = vary;
  options.set = set;
  options.base = base;
  options.seed = seed;
  if (method == "oat") {
    options.oat = true;
  } else if (method == "lhs") {
    options.lhs = count;
  } else if (method == "morris") {
    options.morris = count;
  } else if (method == "sobol") {
    options.sobol = count;
  } else if (method != "factorial") {
    RunError error("method: \"" + method + "\" is not factorial, oat, lhs, morris or sobol");
    error.SetPlace({"method", {}, 0, 0, 0, error.what()});
    throw error;
  }
  if (levels > 0) options.levels = levels;
  if (!n_sim.empty()) options.n_sim = n_sim;
  if (!out.empty()) options.out = out;
  return options;
}

}  // namespace marlune
