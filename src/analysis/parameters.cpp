#include "analysis/parameters.hpp"

#include "model/numtext.hpp"

namespace marlune {

bool ReadsInFull(const ParameterInfo& parameter, const std::string& text) {
  return parameter.integer ? IsIntegerText(text) : IsRealText(text);
}

}  // namespace marlune
