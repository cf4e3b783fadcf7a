#include "error.hpp"

#include <cstdio>

namespace marlune {

std::string UnknownRunTimeError(int number) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "Unknown Run-Time error : %3.3d", number);
  return buffer;
}

}  // namespace marlune
