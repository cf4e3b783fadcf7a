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

}  // namespace marlune
