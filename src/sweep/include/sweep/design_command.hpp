#pragma once

#include <cstdint>
#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

namespace marlune {

// The options of the "design" command, which writes a scenario table for a sweep, as the
// command line gives them (cli/command_options registers them with its parser).
struct DesignOptions {
  std::vector<std::string> vary;     // NAME=FROM:TO:COUNT or NAME=a,b,c; else NAME=FROM:TO
  std::vector<std::string> set;      // NAME=VALUE: a column with this value on every row
  std::optional<int64_t> lhs;        // rows of a Latin hypercube
  bool oat = false;                  // one-at-a-time around the bases
  std::vector<std::string> base;     // NAME=VALUE: the base of a varied column, with oat
  std::optional<int64_t> morris;     // trajectories of a Morris design
  std::optional<int64_t> levels;     // levels of the Morris grid; 4 if empty
  std::optional<int64_t> sobol;      // rows of the Saltelli matrices A and B
  std::optional<uint64_t> seed;      // seed of a drawn design; the clock if empty
  std::optional<std::string> n_sim;  // an n-sim column with this text on every row
  std::optional<std::string> out;    // the file to write; standard output if empty
};

// Writes the table the options describe, to `out` or to the file named by --out (whole or not
// at all). Beside a --out file that is a plain file, FILE.design.json records the design:
// its method, factors, seed and the role of every row. A drawn design seeded from the clock
// reports "seed: N" on `err`. Exit status 0 on
// success; 2 when the options do not describe a design (a malformed --vary, a column varied
// twice, ...); 1 when the table cannot be written. The message follows "error: " on `err`.
int RunDesign(const DesignOptions& options, std::ostream& out, std::ostream& err);

// What RunDesign does without its streams, for the packages: the table's text, written with its
// record to `options.out` when that is given, and the seed of a drawn design seeded from the
// clock. A fault of the options throws RunError whose place names "design"; a file that cannot be
// written throws it without a place.
struct DesignOutcome {
  std::string table;
  std::optional<uint64_t> clock_seed;
};
DesignOutcome WriteDesign(const DesignOptions& options);

// The options of a design as the packages give them: `method` one of "factorial", "oat", "lhs",
// "morris" and "sobol" (any other is refused by WriteDesign), `count` the rows of a Latin
// hypercube, the trajectories of a Morris design or N of a Saltelli design, `levels` the Morris
// grid's (0: the default), and empty texts for no --n-sim and no --out.
DesignOptions DesignOptionsOf(const std::vector<std::string>& vary,
                              const std::vector<std::string>& set, const std::string& method,
                              int64_t count, const std::vector<std::string>& base, int64_t levels,
                              std::optional<uint64_t> seed, const std::string& n_sim,
                              const std::string& out);

}  // namespace marlune
