#include <unistd.h>

#include <csignal>
#include <iostream>

#include "cli/cli.hpp"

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
  // half-written file.
  if (interruption.requested.exchange(true)) _exit(130);
}

}  // namespace

int main(int argc, char** argv) {
  struct sigaction action {};
  action.sa_handler = OnInterrupt;
  sigemptyset(&action.sa_mask);
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
  return marlune::RunCommandLine(argc, argv, std::cout, std::cerr, isatty(STDERR_FILENO) != 0,
                                 &interruption);
}
