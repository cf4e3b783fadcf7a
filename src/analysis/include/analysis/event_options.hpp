#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/events.hpp"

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

inline constexpr std::array<EventOptionInfo, 8> kEventOptions = {{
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
     "P:S:R: each year with probability P the year's survival is multiplied by S and "
     "reproduction by R (repeatable, one per kind)",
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
}};

// The option of that name ("ev-surv"); nullptr for any other.
const EventOptionInfo* FindEventOption(std::string_view name);

// Reads the text of the named option into the events: a number, a catastrophe, a harvest or a
// supplement (a repeatable option adds one for each of its texts separated by ";"). Returns
// what is wrong with the text, e.g. "\"0.1:0.5\" is not P:S:R (a probability, a survival factor
// and a reproduction factor)", for the front end to prefix with the option or cell; the values'
// ranges are the batch's to check (EventProblem). An empty text sets nothing.
std::optional<std::string> ReadEventOption(std::string_view name, std::string_view text,
                                           EventOptions& events);

// The texts of the option as the report records them: a repeatable option's texts one by one
// (split at ";" and trimmed, as ReadEventOption reads them), another's text whole; none for an
// empty text.
std::vector<std::string> EventTexts(std::string_view name, std::string_view text);

}  // namespace marlune
