#pragma once

#include <string>

#include "common/world.hpp"

// The yearly cycle as defined, written as plainly as possible, without the model's shortcuts
// (thresholds in place of rates, lists of counted cells, fast gears, drawing from registers):
// the yardstick the model's passes are held against, draw for draw and bit for bit, by the
// tests and the fuzz targets. It works on a World's public state, reads and writes the grids
// through their checked accessors and draws through the model's generator, one call a draw.
namespace marlune::reference {

void Reproduction(World& model);
void Survival(World& model);
void Dispersal(World& model);

// Everything the cycle reads or writes, so that two models can be compared: the population,
// the grids' shapes and cells, the counts, and the generator's position and seeds.
bool SameState(const World& a, const World& b, std::string& difference);

}  // namespace marlune::reference
