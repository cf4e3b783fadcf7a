#pragma once

#include <string>
#include <string_view>

#include "model/demography.hpp"

namespace marlune {

// Reads a habitat table: a CSV file (see csv_records.hpp) whose header names the columns
// `code`, `rep`, `surv` and `sett`, and optionally `capacity`, in any order, then one habitat
// code a row: the code (0 to 255 in decimal digits, each at most once), the multipliers of the
// reproduction, survival and settlement maxima (numbers in the parameters' syntax, 0 or more)
// and the most animals a cell of the code may hold for one more to settle (a whole number, 0 or
// more; an empty cell or no column: no ceiling). A fault throws RunError naming the file, the
// line and the column: `habitat.csv line 4, column 1 (code): "256" is not a habitat code (a
// whole number from 0 to 255)`.
HabitatTable ReadHabitatTable(const std::string& path);

// Reads rates by age and sex: a CSV file whose header names the columns `age`, `sex`, `rep`
// and `surv`, in any order, then one row per age and sex: the age (0 to 100000 in decimal
// digits), the sex (f, m or both), and the multipliers of the reproduction and survival maxima
// (numbers in the parameters' syntax, 0 or more). An age and sex may be given once (`both`
// counts as f and m). Faults are thrown as ReadHabitatTable throws them.
AgeRates ReadAgeRates(const std::string& path);

// The same on the text a file would hold, handed over in memory (a front end's data frame):
// `where` stands for the file's name in the messages, and the table has no name, hence no
// file in the report.
HabitatTable ParseHabitatTable(std::string_view text, const std::string& where);
AgeRates ParseAgeRates(std::string_view text, const std::string& where);

}  // namespace marlune
