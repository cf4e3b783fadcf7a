#pragma once

#include <QString>
#include <cstdint>
#include <optional>

namespace marlune {

// The value of the --seed option: decimal digits only, 0 to 4294967295. Anything else gives
// no value.
std::optional<uint32_t> ParseSeed(const QString& text);

}  // namespace marlune
