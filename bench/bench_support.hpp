#pragma once

// What the benchmark programs share.

#include <cstdint>

#include "common/world.hpp"

// Places `size` animals at random on the model's map of `columns` x `rows` cells, half of them
// settled, with ages below 10 and steps drawn with the model's mean, and counts them in the
// grids as the survival pass would.
inline void ScatterPopulation(marlune::World& model, int32_t size, int32_t columns, int32_t rows) {
  for (int32_t i = 0; i < size; ++i) {
    marlune::AGENT a;
    a.SEX = model.RANDOM() < 0.5 ? 'f' : 'm';
    a.AGE = model.RANDOM(10);
    a.STATUS = static_cast<int8_t>(i % 2);
    a.COOR_X = static_cast<uint16_t>(1 + model.RANDOM(columns));
    a.COOR_Y = static_cast<uint16_t>(1 + model.RANDOM(rows));
    a.N_STEPS = model.RANDOMPOISSON(model.AVG_STEPS);
    model.POPULATION.push_back(a);
    ++model.ABUNDANCEMAP().at(a.COOR_X, a.COOR_Y);
    if (a.SEX == 'm') model.MALESMAP().at(a.COOR_X, a.COOR_Y) = 1;
  }
  model.POPULATIONSIZE = static_cast<int32_t>(model.POPULATION.size());
}
