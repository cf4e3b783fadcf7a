#include "model/error.hpp"

#include "model/platform.hpp"

#include <cstdio>
#include <optional>

namespace marlune {

std::string RunError::Describe() const {
  const std::string message = what();
  if (!description_) return message;
  if (description_->find(message) != std::string::npos) return *description_;
  return *description_ + " (" + message + ")";
}

std::string UnknownRunTimeError(int number) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "Unknown Run-Time error : %3.3d", number);
  return buffer;
}

bool MemoryFits(uint64_t count, uint64_t unit_bytes) {
  uint64_t bytes;
  if (__builtin_mul_overflow(count, unit_bytes, &bytes)) return false;
  // Small blocks are left to the allocator: asking the system each time would cost more.
  constexpr uint64_t kSmallBlock = uint64_t{1} << 20;
  if (bytes <= kSmallBlock) return true;
  const std::optional<uint64_t> available = platform::AvailableMemory();
  if (!available) return true;  // the memory left is unknown
  // An eighth of what is left stays for the rest of the process and for the system.
  return bytes <= *available - *available / 8;
}

void RequireMemory(uint64_t count, uint64_t unit_bytes) {
  if (!MemoryFits(count, unit_bytes)) throw RunError(msg::kOutOfMemory);
}

}  // namespace marlune
