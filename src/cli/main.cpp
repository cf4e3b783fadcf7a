#include <unistd.h>

#include <iostream>

#include "cli/cli.hpp"

int main(int argc, char** argv) {
  return marlune::RunCommandLine(argc, argv, std::cout, std::cerr, isatty(STDERR_FILENO) != 0);
}
