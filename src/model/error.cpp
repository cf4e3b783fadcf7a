#include "error.hpp"

#include <unistd.h>

#include <cstdio>

namespace marlune {

std::string UnknownRunTimeError(int number) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "Unknown Run-Time error : %3.3d", number);
  return buffer;
}

void RequireMemory(long double bytes) {
  const long double physical =
      static_cast<long double>(sysconf(_SC_PHYS_PAGES)) * sysconf(_SC_PAGE_SIZE);
  if (physical > 0 && bytes > physical) throw RunError(msg::kOutOfMemory);
}

}  // namespace marlune
