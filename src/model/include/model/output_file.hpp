#pragma once

#include <cstdint>
#include <string>
#include <utility>

#include "extended.hpp"
#include "observer.hpp"

namespace marlune {

// The output file of a batch: created empty when the batch starts, then at the end of each
// run the run's counts by year, and after the last run the mean counts over the runs. Lines
// end in CR LF.
class OutputFileWriter : public BatchObserver {
 public:
  // The file's path, relative to the working directory.
  explicit OutputFileWriter(std::string path) : path_(std::move(path)) {}

  void BatchStarted(const Batch& batch) override;
  void RunEnded(const RunCounts& counts) override;

  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

// The mean as written to the output file: sign position, 17 significant digits rounded half up
// on the exact value, "E", sign and four exponent digits; always 25 characters. The value is
// finite.
std::string FormatMean(Extended value);

// The extinction probability extinct / runs with two decimals, rounded half up ("0.33").
std::string FormatProbability(int32_t extinct, int32_t runs);

}  // namespace marlune
