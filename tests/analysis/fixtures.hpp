#pragma once

#include <algorithm>
#include <string>
#include <vector>

#include "analysis/batch_summary.hpp"
#include "model/output_file.hpp"

namespace marlune {

// A run given by its first counts; the last count given holds for the remaining years.
inline YearCounts RunOf(std::vector<int32_t> head) {
  YearCounts counts(MAX_YEARS);
  for (int32_t i = 0; i < MAX_YEARS; ++i) {
    counts[i] = head[std::min<size_t>(static_cast<size_t>(i), head.size() - 1)];
  }
  return counts;
}

// The output file a batch with these runs writes.
inline std::string OutputText(const std::vector<YearCounts>& runs) {
  std::string text;
  std::vector<int64_t> sums(MAX_YEARS, 0);
  for (size_t r = 0; r < runs.size(); ++r) {
    for (int32_t i = 0; i < MAX_YEARS; ++i) {
      text += std::to_string(r + 1) + ' ' + std::to_string(i + 1) + ' ' +
              std::to_string(runs[r][i]) + "\r\n";
      sums[i] += runs[r][i];
    }
  }
  for (int32_t i = 0; i < MAX_YEARS; ++i) {
    text += "avg " + std::to_string(i + 1) + ' ' +
            FormatMean(Extended(sums[i]) / Extended(runs.size())) + "\r\n";
  }
  return text;
}

}  // namespace marlune
