#pragma once

#include <atomic>
#include <iosfwd>

namespace marlune {

// Ctrl-C as the process's signal handler passes it on: `requested` once it was pressed while
// `armed`. Only a sweep arms it; otherwise Ctrl-C ends the process as usual.
struct Interruption {
  std::atomic<bool> armed{false};
  std::atomic<bool> requested{false};
};

// The batch tool: reads its options, seeds, runs one batch like a press of "Run" and reports;
// or runs one of its commands (summarize, design, sweep, merge, status, analyze). Exit status 0 on
// success, 1 on a run-time error, 2 on bad options. A sweep stops taking scenarios after a
// Ctrl-C.
int RunCommandLine(int argc, char** argv, std::ostream& out, std::ostream& err,
                   bool err_is_terminal, Interruption* interruption = nullptr);

}  // namespace marlune
