#pragma once

#include <string>
#include <string_view>

namespace marlune {

// The SHA-256 digest of the bytes, as 64 lower-case hexadecimal digits. Written out here so
// that the command line needs no library beyond the C++ one on any platform.
std::string Sha256Hex(std::string_view bytes);

}  // namespace marlune
