#include "sweep/design_command.hpp"

#include <ostream>

#include "analysis/atomic_file.hpp"
#include "model/error.hpp"
#include "model/numtext.hpp"
#include "model/random.hpp"
#include "sweep/design.hpp"
#include "sweep/scenario_table.hpp"

namespace marlune {

namespace {

// The table the options describe. Every fault in the options throws RunError.
DesignTable MakeDesign(const DesignOptions& options, std::ostream& err) {
  if (options.vary.empty()) throw RunError("no --vary given: name at least one column to vary");
  // The command line's parser refuses this first, in the same words.
  if (options.seed && !options.lhs) throw RunError("--seed requires --lhs");
  if (options.n_sim) {
    if (auto problem = CellProblem(ColumnKind::kInteger, *options.n_sim)) {
      throw RunError("--n-sim: " + *problem);
    }
    for (const std::string& variable : options.vary) {
      if (variable.rfind("n-sim=", 0) == 0) {
        throw RunError("--n-sim cannot be given when n-sim is varied");
      }
    }
  }
  DesignTable table;
  if (options.lhs) {
    const uint64_t seed = options.seed.value_or(ClockSeed(kMaxSweepSeed));
    table = LatinHypercubeDesign(options.vary, *options.lhs, seed);
    // Reported only once the options have proved sound, for a table that is then written.
    if (!options.seed) err << "seed: " << seed << '\n';
  } else {
    table = FactorialDesign(options.vary);
  }
  if (options.n_sim) {
    table.columns.push_back("n-sim");
    for (auto& row : table.rows) row.push_back(*options.n_sim);
  }
  return table;
}

}  // namespace

int RunDesign(const DesignOptions& options, std::ostream& out, std::ostream& err) {
  std::string text;
  try {
    text = FormatScenarioTable(MakeDesign(options, err));
  } catch (const RunError& e) {
    err << "error: " << e.what() << '\n';
    return 2;
  }
  if (!options.out) {
    out << text;
    return 0;
  }
  try {
    WriteFileAtomically(*options.out, text);
  } catch (const RunError& e) {
    err << "error: " << e.what() << '\n';
    return 1;
  }
  return 0;
}

}  // namespace marlune
