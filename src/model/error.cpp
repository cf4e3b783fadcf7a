#include "error.hpp"

#include "platform.hpp"

#include <cstdio>

namespace marlune {

std::string UnknownRunTimeError(int number) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "Unknown Run-Time error : %3.3d", number);
  return buffer;
}

void RequireMemory(uint64_t count, uint64_t unit_bytes) {
  const uint64_t physical = platform::PhysicalMemory();
  if (physical == 0) return;  // the size of memory is unknown
  uint64_t bytes;
  if (__builtin_mul_overflow(count, unit_bytes, &bytes) || bytes > physical) {
    throw RunError(msg::kOutOfMemory);
  }
}

}  // namespace marlune
