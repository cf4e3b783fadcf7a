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
  std::vector<std::string> vary;     // NAME=FROM:TO:COUNT or NAME=a,b,c; with lhs NAME=FROM:TO
  std::optional<int64_t> lhs;        // rows of a Latin hypercube; a full factorial design if empty
  std::optional<uint64_t> seed;      // seed of the Latin hypercube; the clock if empty
  std::optional<std::string> n_sim;  // an n-sim column with this text on every row
  std::optional<std::string> out;    // the file to write; standard output if empty
};

// Writes the table the options describe, to `out` or to the file named by --out (whole or not
// at all). A Latin hypercube seeded from the clock reports "seed: N" on `err`. Exit status 0 on
// success; 2 when the options do not describe a design (a malformed --vary, a column varied
// twice, ...); 1 when the table cannot be written. The message follows "error: " on `err`.
int RunDesign(const DesignOptions& options, std::ostream& out, std::ostream& err);

}  // namespace marlune
