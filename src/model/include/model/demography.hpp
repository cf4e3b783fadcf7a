#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace marlune {

// What a habitat code does to the rates of the animals on its cells: multipliers of the maxima
// of reproduction, survival and settlement, and the most animals a cell may hold for one more
// to settle there (none when empty).
struct HabitatQuality {
  double rep = 1;
  double surv = 1;
  double sett = 1;
  std::optional<int32_t> capacity;
};

// The qualities of the habitat codes a study lists; a code it does not list keeps the rule of
// the model: code 1 (sink) scales all three maxima by SINK, every other code by 1, and no cell
// has a ceiling. The name is the file's, for the report.
struct HabitatTable {
  std::string name;
  std::array<std::optional<HabitatQuality>, 256> codes;
};

// Multipliers of the reproduction and survival maxima by the age and sex of an animal. An age
// the table does not list keeps 1; `rep[s][a]` and `surv[s][a]` hold the multipliers of sex s
// (0 female, 1 male) at age a, for ages from 0 to one below the vectors' common size. The name
// is the file's, for the report; `rows` keeps the rows as the file gave them.
struct AgeRates {
  struct Row {
    int32_t age = 0;
    char sex = 'b';  // 'f', 'm' or 'b' for both
    double rep = 1;
    double surv = 1;
  };
  std::string name;
  std::vector<Row> rows;
  std::array<std::vector<double>, 2> rep, surv;

  // Fills rep and surv from the rows: a row for both sexes sets both.
  void Index();
};

}  // namespace marlune
