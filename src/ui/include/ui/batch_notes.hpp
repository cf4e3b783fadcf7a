#pragma once

#include <QString>
#include <QStringList>
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include "analysis/parameters.hpp"
#include "model/parameters.hpp"

namespace marlune {

// The numeric parameters, as indices into kParameters, in the order their boxes appear in the
// window: the panel of parameters from top to bottom, then the number of simulations.
inline constexpr std::array<size_t, kParameters.size()> kWindowOrder = {0, 3, 2,  5,  6,  1,  7,
                                                                        8, 9, 10, 11, 12, 13, 4};

// The names of the fourteen parameter boxes as the window shows them (their labels), by
// kParameters index.
using BoxNames = std::array<QString, kParameters.size()>;

// One line for each box whose text the window reads as 0 because it is not a number of the box's
// kind, in the order of the window and in the command line's words: `Maximum reproduction
// probability Rmax: "0,8" is not a number; it is read as 0`, `Number of simulations: "2.5" is
// not a whole number; it is read as 0; the batch has no runs`.
QStringList ReadAsZeroNotes(const ParameterTexts& texts, const BoxNames& names);

// What failed, for a batch that ended with `message`: the located message (RunError::Describe)
// when the error has one, `description`, as the command line prints it. Otherwise a batch that
// failed before its rate curves failed reading its parameters (a number beyond the range of
// doubles, named with its box and text) or its map (named by its file).
QString ErrorNote(const std::string& message, const std::string& description,
                  bool before_rate_curves, const ParameterTexts& texts, const BoxNames& names);

// The caption line of a saved figure: the seed, the map and, in the order of the window, the
// parameters whose values differ from the window's defaults, each under its command-line name
// with the value the batch reads from its text.
QString FigureCaption(uint32_t seed, const ParameterTexts& texts);

}  // namespace marlune
