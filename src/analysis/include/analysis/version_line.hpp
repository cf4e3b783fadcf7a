#pragma once

#include <string>
#include <string_view>

namespace marlune {

// The version and, when built from a checkout, the git revision: "0.2.0 (git 82cced2)".
std::string VersionText();

// What `--version` prints for `program`: its name, the version and, when built from a checkout,
// the git revision: "marlune-cli 0.2.0 (git 82cced2)", or "marlune-cli 0.2.0". No newline.
std::string VersionLine(std::string_view program);

// The git revision the library was built from; empty when it was built outside a checkout.
const char* Revision();

}  // namespace marlune
