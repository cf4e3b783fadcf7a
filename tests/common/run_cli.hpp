#pragma once

#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "cli/cli.hpp"

namespace marlune {

// What the command line printed and returned.
struct CliOutcome {
  int status;
  std::string out;
  std::string err;
};

// Runs the command line in this process on the words a user would type after "marlune-cli".
inline CliOutcome RunCli(std::vector<std::string> args, bool terminal = false) {
  args.insert(args.begin(), "marlune-cli");
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  std::ostringstream out, err;
  const int status = RunCommandLine(static_cast<int>(argv.size()), argv.data(), out, err, terminal);
  return {status, out.str(), err.str()};
}

}  // namespace marlune
