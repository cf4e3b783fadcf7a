#pragma once

#include <cstdint>
#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

namespace marlune {

// The options of the "analyze" command, which computes the sensitivity indices of a finished
// sweep of a design's table.
struct AnalyzeOptions {
  std::string dir;                     // the sweep's folder
  std::vector<std::string> responses;  // columns of results.csv; the defaults if empty
  std::optional<uint64_t> seed;        // seed of the bootstrap; the design's seed, else 0
  std::optional<std::string> design;   // the design record; default DIR/design.json
  bool svg = false;                    // also draw the indices into DIR/sensitivity.svg
  bool png = false;                    // also draw them into DIR/sensitivity.png
};

// The columns of results.csv analysed when none is named.
inline const std::vector<std::string> kDefaultResponses = {"extinction_probability", "final_mean",
                                                           "mean_time_to_extinction"};

// The resamples of a Sobol' bootstrap interval.
inline constexpr int64_t kBootstrapResamples = 1000;

// The fewest base rows with every response from which Sobol' indices are given, and the fewest
// elementary effects for a factor's Morris indices; a Latin hypercube needs three rows more
// than it has factors. An index with fewer is NA, its reason stated.
inline constexpr int64_t kMinSobolRows = 10;
inline constexpr int64_t kMinMorrisEffects = 2;
inline constexpr int64_t kMinRowsBeyondFactors = 3;

// Reads DIR/results.csv of a complete sweep and the record of the design that made its table,
// and writes DIR/sensitivity.csv and DIR/sensitivity.json (each whole or not at all): for a
// Morris design mu, mu_star and sigma of every factor, for a Saltelli design S1 and ST with
// bootstrap intervals, for a Latin hypercube the partial rank correlations, for a
// one-at-a-time design the change of every response from the base row; every index says how
// many rows it used. The printed lines name the responses whose indices left rows out or were
// refused for too few. Exit status 0 on
// success, 1 when the sweep or the record cannot be analysed; the message follows "error: " on
// `err`.
int RunAnalyze(const AnalyzeOptions& options, std::ostream& out, std::ostream& err);

// What RunAnalyze does, for the packages: returns the lines the command prints and throws
// RunError with the message the command prints after "error: ".
std::string Analyze(const AnalyzeOptions& options);

}  // namespace marlune
