/*
 * Describes the shared commands' options to the parser and ties each option to a field of the
 * caller's option structs. Registering runs no command: the parser fills the fields later, when it
 * reads the command line, so the structs must still exist then. The returned pointers belong to
 * the parent app and tell the caller which command was given. Seeds and the thread count go
 * through a common text check before the parser turns them into numbers, and a design's seed is
 * checked once more against its other options at the end of the parse.
 */
#include "cli/command_options.hpp"

#include <optional>

#include "analysis/message_text.hpp"
#include "model/numtext.hpp"

namespace marlune {

namespace {

// More threads than this are surely a typing error.
constexpr uint64_t kMaxThreads = 4096;

// Takes the limit from kMaxThreads, so the message and the check that uses it in AddSweepCommands
// stay in step.
std::string ThreadsRule() {
  return "the number of threads is a whole number from 1 to " + std::to_string(kMaxThreads);
}

}  // namespace

// A validator returns an error message, or an empty string to accept the text. The three arguments
// are captured by value because the validator is kept by the option and runs long after this call
// has returned.
CLI::Validator DecimalOption(uint64_t min, uint64_t max, const std::string& rule) {
  return CLI::Validator(
      [min, max, rule](std::string& text) -> std::string {
        // The upper limit is passed to ParseDecimal, so only the lower one is compared here. With
        // a range of 1 to 4096, "0" parses but is below min and yields `rule`.
        const std::optional<uint64_t> value = ParseDecimal(text, max);
        if (!value || *value < min) return rule;
        // Writing back into `text` changes what the parser converts next, so "010" arrives as
        // "10". This needs the validator to be attached with transform(); check() would run it on
        // a copy and drop the change.
        text = std::to_string(*value);
        return std::string();
      },
      "", "");
}

// Zero is an accepted seed. The range and the message are both built from `max`, so they cannot
// disagree.
CLI::Validator SeedOption(uint64_t max) {
  return DecimalOption(0, max, SeedRule(max));
}

CLI::Option* AddQuasiOption(CLI::App& app, std::string& text, const std::string& help) {
  return app.add_option("--quasi", text, help);
}

// All three commands fill one SweepOptions. Merge and status share `dirs`, and sweep and merge
// share `summary`, so the fields alone do not tell which command ran; the returned apps do. The
// two --out options are kept apart, as `out` for sweep and `merge_out` for merge, since one names
// a folder and the other a file.
SweepCommands AddSweepCommands(CLI::App& parent, SweepOptions& o) {
  CLI::App* sweep = parent.add_subcommand(
      "sweep", "Runs every scenario of a table into one folder, on all the CPUs it may use.");
  sweep->add_option("TABLE", o.table, "scenario table (CSV)")->required();
  sweep->add_option("--out", o.out, "folder for the results")->required();
  // Zero threads is refused, so the default is asked for by leaving the option out, not by giving
  // 0.
  sweep->add_option("--threads", o.threads, "threads; default: the CPUs this process may use")
      ->transform(DecimalOption(1, kMaxThreads, ThreadsRule()));
  sweep->add_option("--seed", o.seed, "seed from which rows without a seed of their own get one")
      ->transform(SeedOption(kMaxSweepSeed));
  sweep->add_option("--rows", o.rows, "run only rows A to B (1-based, inclusive): A:B");
  sweep->add_flag("--array-task", o.array_task,
                  "run this Slurm array task's share of the rows (every COUNT-th row)");
  AddQuasiOption(*sweep, o.quasi);
  sweep->add_flag("--redo-changed", o.redo_changed,
                  "run again the finished rows whose map has changed since they ran");
  sweep->add_flag("--summary", o.summary,
                  "also write DIR/summary.csv: every scenario's per-year figures");

  CLI::App* merge = parent.add_subcommand(
      "merge",
      "Rebuilds DIR/results.csv from the scenario folders in DIR once every row of the table "
      "has its results; lists the rows that have none.");
  merge->add_option("DIR", o.dirs, "folder of a sweep, or several that hold parts of one sweep")
      ->required();
  merge->add_option("--out", o.merge_out,
                    "results file; default: DIR/results.csv (needed for several folders)");
  merge->add_flag("--summary", o.summary,
                  "also write summary.csv, every scenario's per-year figures, beside the results "
                  "file");

  CLI::App* status = parent.add_subcommand(
      "status", "Tells how far the sweep in DIR is: its rows done, failed, partial and missing.");
  status->add_option("DIR", o.dirs, "folder of a sweep, or several that hold parts of one sweep")
      ->required();
  // The order must follow the fields of SweepCommands. All three have the same type, so a swap
  // would compile and make the caller run the wrong command.
  return {sweep, merge, status};
}

// The callback below keeps a reference to `options`, besides those the parser holds for each
// field. The rule on --seed is the only one between options that is enforced at this point.
CLI::App* AddDesignCommand(CLI::App& parent, DesignOptions& options) {
  CLI::App* design = parent.add_subcommand(
      "design",
      "Writes a scenario table: a full factorial design, a Latin hypercube, or a one-at-a-time, "
      "Morris or Saltelli design for sensitivity analysis.");
  // Each use takes exactly one text, so two columns need --vary twice, as in --vary a=1:5:3 --vary
  // b=2,4. Without the limit a list option would go on taking the words after it as further
  // values. The commas stay inside the text, as no delimiter is set.
  design
      ->add_option("--vary", options.vary,
                   "a column and its levels: NAME=FROM:TO:COUNT (evenly spaced) or NAME=a,b,c; "
                   "with --lhs, --morris or --sobol NAME=FROM:TO. The first varies slowest. Map "
                   "names are written as given and read relative to the table's folder")
      ->type_size(1)
      ->allow_extra_args(false);
  design
      ->add_option("--set", options.set,
                   "a column held at one value on every row: NAME=VALUE (any design)")
      ->type_size(1)
      ->allow_extra_args(false);
  design->add_option("--lhs", options.lhs, "rows of a Latin hypercube over the --vary ranges");
  design->add_flag("--oat", options.oat,
                   "one at a time: the base row, then each level of each --vary other than its "
                   "base, the others at their base");
  // One text per use, as for --vary: several varied columns need several --base options.
  design->add_option("--base", options.base, "the base of a varied column with --oat: NAME=VALUE")
      ->type_size(1)
      ->allow_extra_args(false);
  design->add_option("--morris", options.morris,
                     "trajectories of a Morris design over the --vary ranges");
  design->add_option("--levels", options.levels,
                     "levels of the Morris grid, an even number; default: 4");
  design->add_option("--sobol", options.sobol,
                     "rows of each Saltelli matrix A and B over the --vary ranges (N(k+2) rows)");
  // The parser would take "-1" as 2^64 - 1 and "010" as 8; a seed is written in decimal.
  design
      ->add_option("--seed", options.seed,
                   "seed of a Latin hypercube, Morris or Saltelli design; default: the clock")
      ->transform(SeedOption(kMaxSweepSeed));
  // A factorial or one-at-a-time design draws nothing: a seed given to one is a mistake.
  design->callback([&options] {
    // This runs once the subcommand's options have been read, so the order in which they were
    // typed does not matter. The parser's own needs() would not do, as it demands all the listed
    // options, while here one of the three is enough.
    if (options.seed && !options.lhs && !options.morris && !options.sobol) {
      // Throwing a parser error makes this fail like any other bad option, out of the parse and
      // before the command starts.
      throw CLI::RequiresError("--seed", "--lhs, --morris or --sobol");
    }
  });
  // Both names belong to one option and fill the same field.
  design->add_option("--n-sim,--replicates", options.n_sim,
                     "number of simulations of every scenario (an n-sim column)");
  design->add_option("--out", options.out, "file to write; default: standard output");
  return design;
}

CLI::App* AddAnalyzeCommand(CLI::App& parent, AnalyzeOptions& options) {
  CLI::App* analyze = parent.add_subcommand(
      "analyze",
      "Computes the sensitivity indices of a finished sweep of a one-at-a-time, Morris, Saltelli "
      "or Latin hypercube design: DIR/sensitivity.csv and DIR/sensitivity.json.");
  analyze->add_option("DIR", options.dir, "folder of a finished sweep")->required();
  // One column name per use, so --response is repeated for each further column.
  analyze
      ->add_option("--response", options.responses,
                   "a column of results.csv to analyse (any number); default: "
                   "extinction_probability, final_mean, mean_time_to_extinction")
      ->type_size(1)
      ->allow_extra_args(false);
  analyze->add_option("--design", options.design,
                      "the record of the design that made the sweep's table (TABLE.design.json); "
                      "default: DIR/design.json, which a sweep of an unchanged design keeps");
  analyze->add_flag("--svg", options.svg, "also draw the indices into DIR/sensitivity.svg");
  analyze->add_flag("--png", options.png,
                    "also draw the indices into DIR/sensitivity.png (the same picture as PNG)");
  analyze
      ->add_option("--seed", options.seed,
                   "seed of the bootstrap of Sobol' intervals; default: the design's seed")
      ->transform(SeedOption(kMaxSweepSeed));
  return analyze;
}

// Three kinds of comparison share this command: a pair, a baseline and a plot against a parameter.
// Registration only records what was given and does not choose between them.
CLI::App* AddCompareCommand(CLI::App& parent, CompareOptions& options) {
  CLI::App* compare = parent.add_subcommand(
      "compare",
      "Compares scenarios of a finished sweep: B - A of the extinction probability, the expected "
      "minimum abundance and the mean final size, with paired and unpaired 95 % intervals; or "
      "every scenario against a baseline; or the extinction probability against a parameter.");
  compare->add_option("DIR", options.dir, "folder of a finished sweep")->required();
  // Two names or none: a single name is an error, but the pair is not required, so --baseline and
  // --plot-by can be used without it. The order counts, as the first name is subtracted from the
  // second.
  compare->add_option("A B", options.scenarios, "the two scenarios to compare (B - A)")
      ->expected(2);
  compare->add_option("--baseline", options.baseline, "compare every scenario with this one");
  compare->add_option("--plot-by", options.plot_by,
                      "the extinction probability of every scenario against this parameter or "
                      "option (the figure's x axis)");
  compare->add_option("--group", options.group,
                      "with --plot-by: one line per value of this parameter or option");
  compare->add_option("--csv", options.csv, "also write the table as CSV to this file");
  compare->add_option("--json", options.json, "also write the table as JSON to this file");
  compare->add_option("--svg", options.svg,
                      "draw the differences (or the --plot-by figure) as SVG into this file");
  compare->add_option("--png", options.png,
                      "draw the same figure as PNG (twice the SVG's size) into this file");
  return compare;
}

}  // namespace marlune
