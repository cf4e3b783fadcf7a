#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "model/model.hpp"

namespace marlune {

// The fourteen numeric parameters of a batch under the names every front end gives them
// (command-line options without dashes, report keys, scenario table columns), with the text
// they are typed in and the model field the text is read into. Exactly one of the two field
// pointers is set.
struct ParameterInfo {
  const char* name;
  std::string ParameterTexts::*text;
  int32_t Model::*integer;
  double Model::*real;
  const char* help;
};

inline constexpr std::array<ParameterInfo, 14> kParameters = {{
    {"n-ini", &ParameterTexts::N_INI, &Model::N_INI, nullptr, "initial population size"},
    {"rep-prob", &ParameterTexts::REP_PROB, nullptr, &Model::REP_PROB,
     "maximum reproduction probability Rmax"},
    {"surv-prob", &ParameterTexts::SURV_PROB, nullptr, &Model::SURV_PROB,
     "maximum survival probability Smax"},
    {"max-age", &ParameterTexts::MAX_AGE, &Model::MAX_AGE, nullptr, "maximum age"},
    {"n-sim", &ParameterTexts::N_SIM, &Model::N_SIM, nullptr, "number of simulations"},
    {"alphas", &ParameterTexts::ALPHAS, nullptr, &Model::ALPHAS, "AlphaS"},
    {"betas", &ParameterTexts::BETAS, nullptr, &Model::BETAS, "BetaS"},
    {"alphar", &ParameterTexts::ALPHAR, nullptr, &Model::ALPHAR, "AlphaR"},
    {"betar", &ParameterTexts::BETAR, nullptr, &Model::BETAR, "BetaR"},
    {"sett-prob", &ParameterTexts::SETT_PROB, nullptr, &Model::SETT_PROB,
     "maximum settlement probability Dmax"},
    {"alphad", &ParameterTexts::ALPHAD, nullptr, &Model::ALPHAD, "AlphaD"},
    {"betad", &ParameterTexts::BETAD, nullptr, &Model::BETAD, "BetaD"},
    {"avg-steps", &ParameterTexts::AVG_STEPS, &Model::AVG_STEPS, nullptr,
     "average number of steps per year"},
    {"sink", &ParameterTexts::SINK, nullptr, &Model::SINK, "sink factor in low quality habitat"},
}};

// Whether the window's edit box reads the whole text as this parameter's number, rather than
// falling back to 0.
bool ReadsInFull(const ParameterInfo& parameter, const std::string& text);

// What to tell the user about a parameter text that the model runs with as it reads it, but
// that is almost certainly not what was meant: a text read as 0 because it is not a number of
// the parameter's kind, a number of runs below 1, a probability or sink factor outside 0..1.
// The model itself accepts them all (the window shows nothing); the front ends warn, or refuse
// when asked to be strict.
struct ParameterWarning {
  std::string problem;      // what the text is: "\"2.5\" is not a whole number"
  std::string consequence;  // what the model makes of it: "it is read as 0; the batch has no runs"

  // "PROBLEM; CONSEQUENCE"
  std::string Text() const { return problem + "; " + consequence; }
};

// The warning for this parameter's text, if it needs one.
std::optional<ParameterWarning> WarningFor(const ParameterInfo& parameter, const std::string& text);

// The parameter of that name ("n-sim"); nullptr for an unknown name.
const ParameterInfo* FindParameter(const std::string& name);

}  // namespace marlune
