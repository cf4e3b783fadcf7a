#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/events.hpp"
#include "model/landscape.hpp"

namespace marlune {

// The event options under the names every front end gives them: command-line options without
// dashes, scenario table columns, report keys (R and Python take them with underscores).
struct EventOptionInfo {
  const char* name;
  const char* syntax;  // what a text of the option is, as the messages say it
  const char* help;
  bool repeatable;  // given several times, or as several texts separated by ";" in one cell
  bool numeric;     // one number: a design may vary it
};

inline constexpr std::array<EventOptionInfo, 14> kEventOptions = {{
    {"ev-surv", "a standard deviation, 0 or more",
     "environmental variation: standard deviation of the year's maximum survival probability",
     false, true},
    {"ev-rep", "a standard deviation, 0 or more",
     "environmental variation: standard deviation of the year's maximum reproduction "
     "probability",
     false, true},
    {"ev-corr", "a correlation from -1 to 1",
     "correlation of the year's survival and reproduction maxima (default 0)", false, true},
    {"ev-autocorr", "a correlation greater than -1 and less than 1",
     "correlation of a year's maxima with the year before (default 0)", false, true},
    {"catastrophe", "P:S:R (a probability, a survival factor and a reproduction factor)",
     "P:S:R[@AREA]: each year with probability P the year's survival is multiplied by S and "
     "reproduction by R (repeatable, one per kind); with @AREA (a rectangle C1,R1-C2,R2 or a grid "
     "file of 0 and 1 the map's size) only for the animals of its cells, S and R at most 1",
     true, false},
    {"harvest", "N or F% (animals or a percentage), optionally @Y1-Y2 or @Y1-Y2/K",
     "N or F%[@Y1-Y2[/K]]: after survival remove N animals (or F% of them) at random, in years "
     "Y1 to Y2, every K-th",
     false, true},
    {"harvest-min-age", "a whole number, 0 or more",
     "the harvest takes only animals of this age or older", false, true},
    {"supplement", "N@COL,ROW (animals and their cell), optionally @Y1-Y2 or @Y1-Y2/K",
     "N@COL,ROW[@Y1-Y2[/K]]: at the start of the year add N animals on cell COL,ROW, in years "
     "Y1 to Y2, every K-th (repeatable)",
     true, false},
    {"step-mortality", "a probability from 0 to 1",
     "each step of a disperser's walk kills it with this probability", false, true},
    {"step-cost", "a file name",
     "CSV file of the mortality of a step into a cell of each habitat code: columns "
     "code,mortality (codes not listed: 0)",
     false, false},
    {"harvest-sex", "f or m", "the harvest takes only animals of this sex (f or m)", false, false},
    {"avg-distance", "a distance above 0, in the map's units",
     "mean distance of a disperser's walk in a year, in the map's units: avg-steps becomes the "
     "nearest whole number of steps of the map's cell size",
     false, true},
    {"uncertain",
     "NAME=normal(SD), NAME=uniform(HALF) or NAME=beta(SD), NAME a parameter other than n-sim",
     "NAME=normal(SD), NAME=uniform(HALF) or NAME=beta(SD): each run draws parameter NAME once "
     "around its value, normal with standard deviation SD or uniform within HALF of it (both cut "
     "to the parameter's range), or beta with that mean and SD for a probability; whole-number "
     "parameters are rounded (repeatable, one per parameter)",
     true, false},
    {"translocate",
     "N@SOURCE->COL,ROW (animals, the cells they come from: a rectangle C1,R1-C2,R2 or a grid "
     "file of 0 and 1, and their cell), optionally @Y1-Y2 or @Y1-Y2/K",
     "N@SOURCE->COL,ROW[@Y1-Y2[/K]]: at the start of the year move N animals chosen at random "
     "from the cells of SOURCE (a rectangle C1,R1-C2,R2 or a grid file of 0 and 1 the map's "
     "size) to cell COL,ROW, where they settle; in years Y1 to Y2, every K-th (repeatable)",
     true, false},
}};

// The event options every report of a batch with events lists, given or not: the first ones of
// kEventOptions. Those after them are listed only when given, so that the report of a batch
// without them stays as it was.
inline constexpr size_t kEventOptionsAlwaysReported = 8;

// The option of that name ("ev-surv"); nullptr for any other.
const EventOptionInfo* FindEventOption(std::string_view name);

// Reads the text of the named option into the events: a number, a catastrophe, a harvest or a
// supplement (a repeatable option adds one for each of its texts separated by ";"). Returns
// what is wrong with the text, e.g. "\"0.1:0.5\" is not P:S:R (a probability, a survival factor
// and a reproduction factor)", for the front end to prefix with the option or cell; the values'
// ranges are the batch's to check (EventProblem). An empty text sets nothing. The text of
// step-cost names a file, which the front end reads (ReadStepCosts); here it sets nothing. A
// translocation from a grid file gets the file's name as mask_name and no mask: the front end
// reads it (SetAreaMask); so does a local catastrophe's.
std::optional<std::string> ReadEventOption(std::string_view name, std::string_view text,
                                           EventOptions& events);

// The texts of the option as the report records them: a repeatable option's texts one by one
// (split at ";" and trimmed, as ReadEventOption reads them), another's text whole; none for an
// empty text.
std::vector<std::string> EventTexts(std::string_view name, std::string_view text);

// The mortality of a step into a cell of each of the 256 habitat codes, from a CSV file with
// the columns code and mortality (a code from 0 to 255, once at most; a probability from 0 to
// 1); codes the file leaves out have 0. A fault throws RunError naming the file, the line, the
// column and the value: `costs.csv line 3, column 2 (mortality): "1.5" is not a probability
// from 0 to 1`.
std::vector<double> ReadStepCosts(const std::string& path);

// Gives the area the cells of the grid `grid`, read from the file `path`: every value is 0 or
// 1, else RunError naming the file, the cell and the value: `mask.txt row 3, column 7: the
// value is 2; a grid of cells holds 0 or 1`. Whether it fits the map is the batch's to check.
void SetAreaMask(CellArea& area, const std::string& path, const CountGrid& grid);

}  // namespace marlune
