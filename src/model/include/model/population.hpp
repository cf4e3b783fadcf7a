#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "limits.hpp"

namespace marlune {

// One individual: a plain record kept by value in the population's contiguous storage.
struct AGENT {
  char SEX = 'f';  // 'f' or 'm'
  int32_t AGE = 0;
  int8_t STATUS = 0;  // 0 disperser, 1 settled
  uint16_t COOR_X = 0;
  uint16_t COOR_Y = 0;
  int32_t N_STEPS = 0;
};

// The individuals of a run in list order, which fixes the order of every draw, and the size
// the last pass of the cycle counted.
class Population {
 public:
  std::vector<AGENT> POPULATION;
  int32_t POPULATIONSIZE = 0;

  // Makes room in POPULATION for at least one more individual, when the list is known to end
  // up with at most `bound` of them; never beyond limits.animals. "Out of memory", described
  // with the limit, when the list holds that many already.
  void GrowPopulation(size_t bound, const BatchLimits& limits);
};

}  // namespace marlune
