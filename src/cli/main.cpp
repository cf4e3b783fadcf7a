#include <csignal>
#include <cstdlib>
#include <iostream>

#include "cli/cli.hpp"
#include "model/platform.hpp"

namespace {

// A signal handler can reach nothing but such flags, hence the one variable at namespace scope.
marlune::Interruption interruption;
static_assert(std::atomic<bool>::is_always_lock_free);

extern "C" void OnInterrupt(int signal_number) {
  if (!interruption.armed.load()) {
    std::signal(signal_number, SIG_DFL);
    std::raise(signal_number);
    return;
  }
  // The first Ctrl-C lets a sweep finish the scenarios in progress; a second ends the process
  // at once. Scenarios in progress live in temporary folders, so no final name holds a
  // half-written file. SIGTERM comes from a batch system or a shutdown that will not wait for
  // a scenario to end: it stops the sweep at once, as a second Ctrl-C would.
  const bool again = interruption.requested.exchange(true);
  if (signal_number == SIGTERM) std::_Exit(128 + SIGTERM);
  if (again) std::_Exit(130);
  std::signal(signal_number, OnInterrupt);  // where the handler is reset on delivery
}

}  // namespace

int main(int argc, char** argv) {
  std::signal(SIGINT, OnInterrupt);
  std::signal(SIGTERM, OnInterrupt);
  return marlune::RunCommandLine(argc, argv, std::cout, std::cerr,
                                 marlune::platform::StandardErrorIsTerminal(), &interruption);
}
