#pragma once

#include <QRgb>
#include <cstdint>

namespace marlune {

// The colours of the landscape view: one per habitat code, and a scale of kCountColours
// colours for the number of animals in a cell.
inline constexpr int kCountColours = 256;

QRgb HabitatColour(uint8_t code);
// Colour `index` of the count scale, 0 (fewest) to kCountColours - 1 (most).
QRgb CountScaleColour(int index);
// The place of a count of 1..largest on the scale: 1 at the bottom, largest at the top, evenly
// between. A largest count of 1 puts every count at the top.
int CountScaleIndex(int32_t count, int32_t largest);

}  // namespace marlune
