/*
 * Converts parameter texts to values, finds a parameter's table entry by name and computes rate
 * curves from the values read.
 */
#include "model/parameters.hpp"

#include "model/numtext.hpp"

namespace marlune {

void ReadParameters(const ParameterTexts& t, Parameters& p) {
  // A malformed text becomes 0 without an error, but a real that overflows throws, and the fields
  // assigned before it have then changed already.
  p.N_INI = TextToInteger(t.N_INI);
  p.REP_PROB = TextToReal(t.REP_PROB);
  p.SURV_PROB = TextToReal(t.SURV_PROB);
  p.MAX_AGE = TextToInteger(t.MAX_AGE);
  p.N_SIM = TextToInteger(t.N_SIM);
  p.ALPHAS = TextToReal(t.ALPHAS);
  p.BETAS = TextToReal(t.BETAS);
  p.ALPHAR = TextToReal(t.ALPHAR);
  p.BETAR = TextToReal(t.BETAR);
  p.SETT_PROB = TextToReal(t.SETT_PROB);
  p.ALPHAD = TextToReal(t.ALPHAD);
  p.BETAD = TextToReal(t.BETAD);
  p.AVG_STEPS = TextToInteger(t.AVG_STEPS);
  p.SINK = TextToReal(t.SINK);
  p.MAPNAME = t.MAPNAME;
}

const ParameterInfo* FindParameter(const std::string& name) {
  for (const ParameterInfo& parameter : kParameters) {
    if (name == parameter.name) return &parameter;
  }
  return nullptr;
}

void RateCurves(const Parameters& parameters, RateCurveSet& curves) {
  // Clearing keeps the capacity, so a set passed in again is refilled without new allocations.
  for (std::vector<double>& curve : curves) curve.clear();
  const RateTriple triples[3] = {parameters.Reproduction(), parameters.Survival(),
                                 parameters.Settlement()};
  for (size_t i = 0; i < 6; ++i) {
    curves[i].reserve(100);
    for (int32_t n = 1; n <= 100; ++n) {
      // Curves 0 to 2 pass false and 3 to 5 true for the same triples: curve 4 is survival with
      // true. Element n - 1 belongs to n.
      curves[i].push_back(DENSITY_RATE(triples[i % 3], n, i >= 3, parameters.SINK));
    }
  }
}

RateCurveSet RateCurves(const Parameters& parameters) {
  RateCurveSet curves;
  RateCurves(parameters, curves);
  return curves;
}

}  // namespace marlune
