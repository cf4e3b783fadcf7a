#include "model/population.hpp"

#include <algorithm>
#include <new>

#include "model/error.hpp"
#include "model/platform.hpp"

namespace marlune {

// The list grows by half at least, so that it is not copied every year while the population
// grows, and by twice at most; within that, no further than this pass can fill it.
void Population::GrowPopulation(size_t bound) {
  const size_t capacity = POPULATION.capacity();
  const size_t wanted =
      std::min(std::max<size_t>(capacity * 2, 16), std::max(bound, capacity + capacity / 2));
  RequireMemory(wanted, sizeof(AGENT));
  try {
    POPULATION.reserve(wanted);
  } catch (const std::bad_alloc&) {
    throw RunError(msg::kOutOfMemory);
  }
}

}  // namespace marlune
