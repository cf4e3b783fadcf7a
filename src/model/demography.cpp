/*
 * Turns rows of rates by age into one rep and one surv table per sex, indexed by age, where a
 * later row overrides an earlier one.
 */
#include "model/demography.hpp"

#include <algorithm>

namespace marlune {

void AgeRates::Index() {
  int32_t last = -1;
  for (const Row& row : rows) last = std::max(last, row.age);
  const size_t size = static_cast<size_t>(last + 1);
  for (size_t sex = 0; sex < 2; ++sex) {
    // Ages without a row keep 1.0.
    rep[sex].assign(size, 1.0);
    surv[sex].assign(size, 1.0);
  }
  for (const Row& row : rows) {
    for (size_t sex = 0; sex < 2; ++sex) {
      if (row.sex != 'b' && row.sex != (sex == 0 ? 'f' : 'm')) continue;
      rep[sex][static_cast<size_t>(row.age)] = row.rep;
      surv[sex][static_cast<size_t>(row.age)] = row.surv;
    }
  }
}

}  // namespace marlune
