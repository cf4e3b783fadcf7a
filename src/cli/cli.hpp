#pragma once

#include <iosfwd>

namespace marlune {

// The batch tool: reads its options, seeds, runs one batch like a press of "Run" and reports.
// Exit status 0 on success, 1 on a run-time error, 2 on bad options.
int RunCommandLine(int argc, char** argv, std::ostream& out, std::ostream& err,
                   bool err_is_terminal);

}  // namespace marlune
