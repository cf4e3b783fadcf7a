#pragma once

#include <optional>
#include <utility>

namespace marlune {

class Random;

// The numerics behind the environmental draws: the normal distribution function, the beta
// distribution and its quantiles, and normal deviates. They use only the operations IEEE 754
// rounds exactly (+, -, *, /, square root on doubles) and the model's software exponential and
// logarithm, never the C library's transcendental functions, so that every machine and
// compiler gives the same bits from the same draws.
namespace distributions {

// ln x and e^x through the software extended arithmetic, rounded to double.
double Ln(double x);
double Exp(double x);

// ln Γ(x) for x > 0.
double LogGamma(double x);

// Φ(z), the standard normal distribution function.
double NormalCdf(double z);

// The regularized incomplete beta function I_x(a, b) for a, b > 0 and 0 <= x <= 1: the
// distribution function of the beta distribution.
double IncompleteBeta(double a, double b, double x);

// The x in 0..1 with I_x(a, b) = p, for 0 <= p <= 1.
double BetaQuantile(double a, double b, double p);

// The shape parameters (a, b) of the beta distribution with this mean and standard deviation;
// empty unless 0 < mean < 1 and 0 < sd² < mean (1 - mean), the widest spread a distribution
// on 0..1 with that mean can have.
std::optional<std::pair<double, double>> BetaShape(double mean, double sd);

// Two independent standard normal deviates by the polar method, from pairs of uniform draws of
// 53 bits each (two outputs of the generator per uniform).
std::pair<double, double> NormalPair(Random& random);

}  // namespace distributions

}  // namespace marlune
