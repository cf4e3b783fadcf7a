#pragma once

#include <string>
#include <vector>

#include "model/landscape.hpp"
#include "model/parameters.hpp"

namespace marlune {

// Reads a landscape schedule: a CSV file (see csv_records.hpp) whose header names the two
// columns `year` and `map`, in either order (names may be padded with blanks), then one change
// a row: the year, a whole number from 1 to 10000 in decimal digits, strictly rising from row to
// row, and the map in force from the start of that year. A relative map name is taken from the
// schedule's folder. Each map is read with ReadHabitatCodes (other_format for files the map text
// reader refuses, `limits` for their size), whose errors pass through as they are;
// ScheduledMap::name is the path the map was read from. Blank lines at the end are ignored. A fault
// of the file throws RunError naming the file and, where it applies, the line and the column:
// `sched.csv line 3, column 1 (year): "30" comes after year 40; the years must rise`.
// Whether the years fit the run's horizon and the maps the batch's map is the batch's check.
std::vector<ScheduledMap> ReadLandscapeSchedule(const std::string& path,
                                                const MapFormat* other_format,
                                                const BatchLimits& limits = {});

}  // namespace marlune
