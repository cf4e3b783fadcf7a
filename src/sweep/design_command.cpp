#include "sweep/design_command.hpp"

#include <ostream>

#include "analysis/atomic_file.hpp"
#include "model/error.hpp"
#include "model/numtext.hpp"
#include "model/random.hpp"
#include "sweep/design.hpp"
#include "sweep/scenario_table.hpp"
#include "sweep/sweep_command.hpp"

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

CLI::App* AddDesignCommand(CLI::App& parent, DesignOptions& options) {
  CLI::App* design = parent.add_subcommand(
      "design", "Writes a scenario table: a full factorial design or a Latin hypercube.");
  design
      ->add_option("--vary", options.vary,
                   "a column and its levels: NAME=FROM:TO:COUNT (evenly spaced) or NAME=a,b,c; "
                   "with --lhs NAME=FROM:TO. The first varies slowest. Map names are written "
                   "as given and read relative to the table's folder")
      ->type_size(1)
      ->allow_extra_args(false);
  CLI::Option* lhs =
      design->add_option("--lhs", options.lhs, "rows of a Latin hypercube over the --vary ranges");
  // The parser would take "-1" as 2^64 - 1 and "010" as 8; a seed is written in decimal.
  design->add_option("--seed", options.seed, "seed of the Latin hypercube; default: the clock")
      ->transform(SeedOption(kMaxSweepSeed))
      ->needs(lhs);
  design->add_option("--n-sim,--replicates", options.n_sim,
                     "number of simulations of every scenario (an n-sim column)");
  design->add_option("--out", options.out, "file to write; default: standard output");
  return design;
}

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
