#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace marlune {

// How an uncertain parameter's value of a run spreads around the value the parameter is given
// (its centre): a normal distribution of that standard deviation, a uniform one from the centre
// less that half-width to the centre plus it, or, for a probability, the beta distribution of
// that mean and standard deviation. Normal and uniform values are cut to the parameter's range.
enum class Spread : char { kNormal = 'n', kUniform = 'u', kBeta = 'b' };

// A numeric parameter whose value is not known better than a distribution: each run of a batch
// draws it once, from a stream of its own (UncertainSeed), and runs with the value drawn.
// `parameter` is the parameter's place in kParameters.
struct UncertainParameter {
  size_t parameter = 0;
  Spread kind = Spread::kNormal;
  double spread = 0;  // the standard deviation, or the half-width of a uniform range
};

// The values a parameter can take: a probability 0..1, any other 0 or more (a whole number at
// most 2147483647).
struct ParameterRange {
  double low = 0;
  double high = 0;
};
ParameterRange RangeOf(size_t parameter);

// The distribution's name as texts and reports give it: "normal", "uniform" or "beta".
const char* SpreadName(Spread kind);

// The value of a run from one uniform draw u in [0, 1): the quantile of the distribution cut
// to the range (its mass within the range is spread over u), rounded to a whole number for an
// integer parameter. A spread of 0 gives the centre exactly. The arguments must have passed
// UncertainProblem.
double DrawUncertain(const UncertainParameter& uncertain, double centre, double u);

// What is wrong with that spread around that centre, as the messages say it ("surv-prob:
// beta(0.5) around 0.8 needs a standard deviation below 0.4"); empty when nothing is.
// Without a centre (`centred` false) only what the text alone tells: a negative spread, beta
// for a parameter that is no probability, n-sim.
std::string UncertainProblem(const UncertainParameter& uncertain, double centre, bool centred);

// The seed of a batch's stream of uncertain values: two SplitMix64 steps from the batch's seed,
// where the event stream takes one (EventSeed), its upper 32 bits.
uint32_t UncertainSeed(uint32_t seed);

}  // namespace marlune
