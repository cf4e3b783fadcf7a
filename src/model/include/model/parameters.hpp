#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "demography.hpp"
#include "events.hpp"
#include "landscape.hpp"
#include "limits.hpp"
#include "rates.hpp"

namespace marlune {

// The start cell of every run (column, row) and the number of years a run lasts, unless a front
// end sets others in Parameters.
inline constexpr int32_t START_X = 11;
inline constexpr int32_t START_Y = 14;
inline constexpr int32_t MAX_YEARS = 100;
// The longest horizon a batch runs.
inline constexpr int32_t MAX_HORIZON = 10000;

// A map the habitat codes change to from the start of a year on, until the next change. The
// name is the file's, for messages.
struct ScheduledMap {
  int32_t year = 1;
  std::string name;
  HabitatCodes codes;
};

// Where every run's animals start when they do not all start on one cell: a grid of counts of
// the map's size, and the name of its file, for messages.
struct StartGrid {
  std::string name;
  CountGrid grid;
};

// The fifteen texts of a run's parameters, as typed; the defaults are the window's.
struct ParameterTexts {
  std::string N_INI = "100";
  std::string REP_PROB = "0.8";
  std::string SURV_PROB = "0.95";
  std::string MAX_AGE = "10";
  std::string N_SIM = "1";
  std::string ALPHAS = "0.001";
  std::string BETAS = "1.5";
  std::string ALPHAR = "0.0001";
  std::string BETAR = "3";
  std::string SETT_PROB = "1";
  std::string ALPHAD = "0.01";
  std::string BETAD = "2";
  std::string AVG_STEPS = "10";
  std::string SINK = "0.75";
  std::string MAPNAME = "map.txt";
};

// The values a batch runs with. Front ends that have numbers set them directly; those that
// have texts read them with ReadParameters.
struct Parameters {
  int32_t N_INI = 0, MAX_AGE = 0, N_SIM = 0, AVG_STEPS = 0;
  double REP_PROB = 0, ALPHAR = 0, BETAR = 0;
  double SURV_PROB = 0, ALPHAS = 0, BETAS = 0;
  double SETT_PROB = 0, ALPHAD = 0, BETAD = 0;
  double SINK = 0;
  std::string MAPNAME;
  // Where every run's animals start (1-based, on the map) and how many years a run lasts
  // (1..MAX_HORIZON). No parameter text sets them: they keep these values unless a front end
  // gives others.
  int32_t START_COLUMN = START_X, START_ROW = START_Y;
  int32_t YEARS = MAX_YEARS;
  // The changes of the landscape, by year (strictly rising, 1..YEARS); every run starts on the
  // map read for the batch. Empty: the map stays as it is.
  std::vector<ScheduledMap> LANDSCAPE;
  // When set, the start population is this grid's, cell by cell, instead of N_INI animals on
  // the start cell. Shared: the grid does not change, and parameters are copied.
  std::shared_ptr<const StartGrid> START_GRID;
  // Environmental variation, catastrophes, harvest and supplementation; none by default.
  EventOptions EVENTS;
  // When set, the maxima of the rates are scaled by habitat code, and settlement may have a
  // ceiling per cell (HABITAT_TABLE), or by the age and sex of the animal (AGE_RATES).
  // Shared, as START_GRID: the tables do not change.
  std::shared_ptr<const HabitatTable> HABITAT_TABLE;
  std::shared_ptr<const AgeRates> AGE_RATES;
  // A batch with a target width (0: none) goes on past its N_SIM runs until the Wilson 95 %
  // interval of its extinction probability is at most this wide (0 < width <= 1), or until it
  // has made MAX_SIM runs (N_SIM or more). No parameter text sets them: without a target a batch
  // makes N_SIM runs, and MAX_SIM stays 0.
  double TARGET_WIDTH = 0;
  int32_t MAX_SIM = 0;
  // The most animals a run holds and the most cells of a map, and how the messages name the
  // options that raise them. No parameter text sets them.
  BatchLimits LIMITS;

  RateTriple Reproduction() const { return {REP_PROB, ALPHAR, BETAR}; }
  RateTriple Survival() const { return {SURV_PROB, ALPHAS, BETAS}; }
  RateTriple Settlement() const { return {SETT_PROB, ALPHAD, BETAD}; }
};

// Converts the texts in the window's order, storing each value before the next is read, so
// that a text that fails leaves the values before it read and those after it as they were.
void ReadParameters(const ParameterTexts& texts, Parameters& parameters);

// The fourteen numeric parameters of a batch under the names every front end gives them
// (command-line options without dashes, report keys, scenario table columns), with the text
// they are typed in and the value the text is read into. Exactly one of the two value
// pointers is set.
struct ParameterInfo {
  const char* name;
  std::string ParameterTexts::*text;
  int32_t Parameters::*integer;
  double Parameters::*real;
  const char* help;
};

inline constexpr std::array<ParameterInfo, 14> kParameters = {{
    {"n-ini", &ParameterTexts::N_INI, &Parameters::N_INI, nullptr, "initial population size"},
    {"rep-prob", &ParameterTexts::REP_PROB, nullptr, &Parameters::REP_PROB,
     "maximum reproduction probability Rmax"},
    {"surv-prob", &ParameterTexts::SURV_PROB, nullptr, &Parameters::SURV_PROB,
     "maximum survival probability Smax"},
    {"max-age", &ParameterTexts::MAX_AGE, &Parameters::MAX_AGE, nullptr, "maximum age"},
    {"n-sim", &ParameterTexts::N_SIM, &Parameters::N_SIM, nullptr, "number of simulations"},
    {"alphas", &ParameterTexts::ALPHAS, nullptr, &Parameters::ALPHAS, "AlphaS"},
    {"betas", &ParameterTexts::BETAS, nullptr, &Parameters::BETAS, "BetaS"},
    {"alphar", &ParameterTexts::ALPHAR, nullptr, &Parameters::ALPHAR, "AlphaR"},
    {"betar", &ParameterTexts::BETAR, nullptr, &Parameters::BETAR, "BetaR"},
    {"sett-prob", &ParameterTexts::SETT_PROB, nullptr, &Parameters::SETT_PROB,
     "maximum settlement probability Dmax"},
    {"alphad", &ParameterTexts::ALPHAD, nullptr, &Parameters::ALPHAD, "AlphaD"},
    {"betad", &ParameterTexts::BETAD, nullptr, &Parameters::BETAD, "BetaD"},
    {"avg-steps", &ParameterTexts::AVG_STEPS, &Parameters::AVG_STEPS, nullptr,
     "average number of steps per year"},
    {"sink", &ParameterTexts::SINK, nullptr, &Parameters::SINK,
     "sink factor in low quality habitat"},
}};

// The parameter of that name ("n-sim"); nullptr for an unknown name.
const ParameterInfo* FindParameter(const std::string& name);

// The six rate curves: the rates at densities 1..100, in the order reproduction, survival,
// settlement, then the same three in sink habitat. An evaluation that fails stops them; the
// curves then hold the points evaluated before it, which a chart shows as they stand.
using RateCurveSet = std::array<std::vector<double>, 6>;
void RateCurves(const Parameters& parameters, RateCurveSet& curves);
RateCurveSet RateCurves(const Parameters& parameters);

}  // namespace marlune
