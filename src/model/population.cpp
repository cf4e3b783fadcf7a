#include "model/population.hpp"

#include <algorithm>
#include <new>
#include <string>

#include "model/error.hpp"
#include "model/platform.hpp"

namespace marlune {

// The list grows by half at least, so that it is not copied every year while the population
// grows, and by twice at most; within that, no further than this pass can fill it, nor than the
// limit.
void Population::GrowPopulation(size_t bound, const BatchLimits& limits) {
  const auto most = static_cast<size_t>(std::max(limits.animals, 0));
  if (POPULATION.size() >= most) {
    throw RunError(msg::kOutOfMemory, "the population grows past the " +
                                          std::to_string(limits.animals) + " animals a run holds" +
                                          limits.RaisedBy("max-animals"));
  }
  const size_t capacity = POPULATION.capacity();
  const size_t wanted = std::min(
      most, std::min(std::max<size_t>(capacity * 2, 16), std::max(bound, capacity + capacity / 2)));
  if (wanted <= capacity) return;
  // The limit holds; the memory the machine has free now may still be less.
  if (!MemoryFits(wanted, sizeof(AGENT))) {
    throw RunError(msg::kOutOfMemory, "the population grows past " +
                                          std::to_string(POPULATION.size()) +
                                          " animals, more than the memory left holds");
  }
  try {
    POPULATION.reserve(wanted);
  } catch (const std::bad_alloc&) {
    throw RunError(msg::kOutOfMemory);
  }
}

}  // namespace marlune
