/*
 * Builds the version text from the version and revision constants, adding the revision in brackets
 * only when it is not empty.
 */
#include "analysis/version_line.hpp"

#include "analysis/revision.hpp"
#include "model/version.hpp"

namespace marlune {

std::string VersionText() {
  std::string text = kVersion;
  const std::string_view revision = kRevision;
  if (!revision.empty()) text += " (git " + std::string(revision) + ')';
  return text;
}

std::string VersionLine(std::string_view program) {
  return std::string(program) + ' ' + VersionText();
}

const char* Revision() {
  return kRevision;
}

}  // namespace marlune
