/*
 * Turns the texts of event options into the fields of an EventOptions and reads the table of step
 * costs from a CSV file. ReadEventOption checks the name with FindEventOption, cuts list options
 * at ';' and hands the pieces to the Parse functions, which return nothing for text they cannot
 * read; that becomes a message to the caller. Problems in file contents are raised as errors
 * instead, by SetAreaMask and ReadStepCosts. An area given by a file holds just the file's name
 * until SetAreaMask fills in its cells.
 */
#include "analysis/event_options.hpp"

#include <algorithm>
#include <cstring>
#include <vector>

#include "analysis/csv_records.hpp"
#include "analysis/message_text.hpp"
#include "analysis/parameters.hpp"
#include "model/error.hpp"
#include "model/numtext.hpp"
#include "model/parameters.hpp"

namespace marlune {

namespace {

// The pieces of a text between the separators.
// A real in the program's number syntax, read in full and within the double range.
std::optional<double> Real(std::string_view text) {
  // The syntax is checked first, so the catch below is left with numbers that are well formed but
  // cannot be converted. Both cases give an empty result, which lets callers treat them alike.
  if (!IsRealText(text)) return std::nullopt;
  try {
    return TextToReal(text);
  } catch (const RunError&) {
    return std::nullopt;
  }
}

// A whole number from 0 to max, or nothing. The cast loses no digits as long as max is at most
// INT32_MAX, so a caller must not pass a larger one.
std::optional<int32_t> Whole(std::string_view text, uint64_t max = INT32_MAX) {
  const std::optional<uint64_t> value = ParseDecimal(text, max);
  if (!value) return std::nullopt;
  return static_cast<int32_t>(*value);
}

// "Y1-Y2" or "Y1-Y2/K", years of the horizon's range.
std::optional<YearRange> Years(std::string_view text) {
  const size_t slash = text.find('/');
  // Without a slash, find gives npos and substr takes the whole text. "3-8/2" is cut into the span
  // "3-8" and the interval "2"; "3-8" alone keeps the interval 1 set below.
  const std::string_view span = text.substr(0, slash);
  const size_t dash = span.find('-');
  if (dash == std::string_view::npos) return std::nullopt;
  const auto first = Whole(span.substr(0, dash), MAX_HORIZON);
  const auto last = Whole(span.substr(dash + 1), MAX_HORIZON);
  if (!first || !last) return std::nullopt;
  YearRange years{*first, *last, 1};
  if (slash != std::string_view::npos) {
    const auto every = Whole(text.substr(slash + 1), MAX_HORIZON);
    if (!every) return std::nullopt;
    years.every = *every;
  }
  return years;
}

// "AMOUNT" or "AMOUNT@YEARS", the amount a number of animals or a percentage. "10%@3-8/2" sets
// percent to 10 and the years to 3, 8 and 2; "10" sets animals to 10 and leaves percent and years
// at their defaults. The least age and the sex come from options of their own, so they are not set
// here.
std::optional<Harvest> ParseHarvest(std::string_view text) {
  const std::vector<std::string_view> parts = SplitText(text, '@');
  if (parts.size() > 2) return std::nullopt;
  Harvest harvest;
  const std::string_view amount = parts[0];
  // The empty test must come first, since back() on an empty view is undefined. An empty amount
  // then goes to Whole.
  if (!amount.empty() && amount.back() == '%') {
    const auto percent = Real(amount.substr(0, amount.size() - 1));
    if (!percent) return std::nullopt;
    harvest.percent = *percent;
  } else {
    const auto animals = Whole(amount);
    if (!animals) return std::nullopt;
    harvest.animals = *animals;
  }
  if (parts.size() == 2) {
    const auto years = Years(parts[1]);
    if (!years) return std::nullopt;
    harvest.years = *years;
  }
  return harvest;
}

// "ANIMALS@COLUMN,ROW", with "@YEARS" as an optional third part: "5@3,4@2-10" adds 5 animals at
// column 3, row 4 with the years 2 to 10. Without the third part the years keep their defaults.
std::optional<Supplement> ParseSupplement(std::string_view text) {
  const std::vector<std::string_view> parts = SplitText(text, '@');
  if (parts.size() < 2 || parts.size() > 3) return std::nullopt;
  const auto animals = Whole(parts[0]);
  const auto cell = ParseStartCell(parts[1]);
  if (!animals || !cell) return std::nullopt;
  Supplement supplement{*animals, cell->first, cell->second, {}};
  if (parts.size() == 3) {
    const auto years = Years(parts[2]);
    if (!years) return std::nullopt;
    supplement.years = *years;
  }
  return supplement;
}

// "NAME=normal(SD)", "NAME=uniform(HALF)" or "NAME=beta(SD)", NAME one of the numeric
// parameters, dashed or with underscores.
std::optional<UncertainParameter> ParseUncertain(std::string_view text) {
  const size_t equals = text.find('=');
  if (equals == std::string_view::npos) return std::nullopt;
  std::string name(TrimBlanks(text.substr(0, equals)));
  // Underscores become dashes before the lookup, so both spellings of a name find the same
  // parameter.
  for (char& c : name) {
    if (c == '_') c = '-';
  }
  const std::string_view spread = TrimBlanks(text.substr(equals + 1));
  const size_t open = spread.find('(');
  // An empty spread has no '(' and is refused before back() is reached. Once both tests pass, the
  // ')' stands after the '(', so the length size - open - 2 used below cannot wrap around:
  // "normal(0.1)" has 11 characters and open is 6, which leaves 3 for "0.1".
  if (open == std::string_view::npos || spread.back() != ')') return std::nullopt;
  const std::string_view kind = spread.substr(0, open);
  UncertainParameter uncertain;
  if (kind == "normal") {
    uncertain.kind = Spread::kNormal;
  } else if (kind == "uniform") {
    uncertain.kind = Spread::kUniform;
  } else if (kind == "beta") {
    uncertain.kind = Spread::kBeta;
  } else {
    return std::nullopt;
  }
  const auto value = Real(TrimBlanks(spread.substr(open + 1, spread.size() - open - 2)));
  const ParameterInfo* parameter = FindParameter(name);
  if (!value || parameter == nullptr) return std::nullopt;
  // The parameter is kept as its index in kParameters, so the pointer from FindParameter has to
  // point into that same array for the subtraction to be valid.
  uncertain.parameter = static_cast<size_t>(parameter - kParameters.data());
  uncertain.spread = *value;
  return uncertain;
}

// "C1,R1-C2,R2", a rectangle; a text of digits, commas, dashes and blanks that is not one is
// refused rather than taken for a file's name. Any other text names a grid file.
std::optional<CellArea> ParseArea(std::string_view text) {
  if (text.empty()) return std::nullopt;
  CellArea area;
  const bool rectangle = text.find_first_not_of("0123456789,- \t") == std::string_view::npos;
  if (!rectangle) {
    // Just the name is kept; the file is not opened here, so a missing or malformed grid does not
    // show up at this point.
    area.mask_name = std::string(text);
    return area;
  }
  // Cells are written with a comma, so the first dash is the one between the corners: "2,3-10,12"
  // gives columns 2 to 10 and rows 3 to 12. A single cell such as "2,3" has no dash and is
  // refused.
  const size_t dash = text.find('-');
  if (dash == std::string_view::npos) return std::nullopt;
  const auto first = ParseStartCell(text.substr(0, dash));
  const auto last = ParseStartCell(text.substr(dash + 1));
  if (!first || !last) return std::nullopt;
  area.first_column = first->first;
  area.first_row = first->second;
  area.last_column = last->first;
  area.last_row = last->second;
  return area;
}

// "P:S:R", or "P:S:R@AREA" for a local catastrophe.
std::optional<Catastrophe> ParseCatastrophe(std::string_view text) {
  const size_t at = text.find('@');
  // The area is cut off before the split at ':', so a colon in a grid file's name does not add to
  // the three parts.
  const std::vector<std::string_view> parts = SplitText(text.substr(0, at), ':');
  if (parts.size() != 3) return std::nullopt;
  const auto p = Real(parts[0]), s = Real(parts[1]), r = Real(parts[2]);
  if (!p || !s || !r) return std::nullopt;
  Catastrophe catastrophe{*p, *s, *r, std::nullopt};
  if (at != std::string_view::npos) {
    // An '@' with nothing after it is refused, because ParseArea returns nothing for empty text;
    // it does not pass as a catastrophe without an area.
    catastrophe.area = ParseArea(TrimBlanks(text.substr(at + 1)));
    if (!catastrophe.area) return std::nullopt;
  }
  return catastrophe;
}

// "ANIMALS@AREA->COLUMN,ROW", with "@YEARS" optional at the end. "10@2,3-4,5->8,9@1-5" takes 10
// animals from the rectangle 2,3 to 4,5 to column 8, row 9, with the years 1 to 5. The text is cut
// at the arrow first, so that its dash is not mistaken for the one in a rectangle and each side
// has its own '@'.
std::optional<Translocation> ParseTranslocation(std::string_view text) {
  const size_t arrow = text.find("->");
  if (arrow == std::string_view::npos) return std::nullopt;
  const std::string_view from = text.substr(0, arrow);
  const size_t at = from.find('@');
  if (at == std::string_view::npos) return std::nullopt;
  const auto animals = Whole(TrimBlanks(from.substr(0, at)));
  const auto source = ParseArea(TrimBlanks(from.substr(at + 1)));
  if (!animals || !source) return std::nullopt;
  const std::vector<std::string_view> to = SplitText(text.substr(arrow + 2), '@');
  if (to.size() > 2) return std::nullopt;
  const auto cell = ParseStartCell(to[0]);
  if (!cell) return std::nullopt;
  Translocation translocation{*animals, *source, cell->first, cell->second, {}};
  if (to.size() == 2) {
    const auto years = Years(to[1]);
    if (!years) return std::nullopt;
    translocation.years = *years;
  }
  return translocation;
}

}  // namespace

// Copies a grid of 0 and 1 into the area's mask, cell for cell in the grid's own order. The name,
// size and part of the mask are already set when a bad value throws, so an area must not be used
// after an error.
void SetAreaMask(CellArea& area, const std::string& path, const CountGrid& grid) {
  area.mask_name = path;
  area.mask_columns = grid.columns;
  area.mask_rows = grid.rows;
  area.mask.assign(grid.counts.size(), 0);
  for (size_t i = 0; i < grid.counts.size(); ++i) {
    const int32_t value = grid.counts[i];
    if (value != 0 && value != 1) {
      // The index runs along the rows: with 5 columns, i = 7 is row 2, column 3. The maximum with
      // 1 keeps the division defined if the grid reports no columns.
      const size_t columns = static_cast<size_t>(std::max(grid.columns, 1));
      throw RunError(path + " row " + std::to_string(i / columns + 1) + ", column " +
                     std::to_string(i % columns + 1) + ": the value is " + std::to_string(value) +
                     "; a grid of cells holds 0 or 1");
    }
    area.mask[i] = static_cast<uint8_t>(value);
  }
}

// The single texts an option's value consists of: a repeatable option is cut at ';' and its pieces
// trimmed, while another option's value is kept whole and untrimmed. An unknown name is treated as
// not repeatable.
std::vector<std::string> EventTexts(std::string_view name, std::string_view text) {
  std::vector<std::string> texts;
  const EventOptionInfo* option = FindEventOption(name);
  if (option != nullptr && option->repeatable) {
    for (const std::string_view piece : SplitText(text, ';')) {
      texts.emplace_back(TrimBlanks(piece));
    }
  } else if (!text.empty()) {
    texts.emplace_back(text);
  }
  return texts;
}

// The result points into kEventOptions and is null for an unknown name, so callers must test it
// before use.
const EventOptionInfo* FindEventOption(std::string_view name) {
  for (const EventOptionInfo& option : kEventOptions) {
    if (name == option.name) return &option;
  }
  return nullptr;
}

// Returns nothing on success and a message on failure. Lists are appended to, not replaced, and
// pieces read before a bad one stay in events, so events should be dropped after a message.
std::optional<std::string> ReadEventOption(std::string_view name, std::string_view text,
                                           EventOptions& events) {
  const EventOptionInfo* option = FindEventOption(name);
  if (option == nullptr) return "unknown event option " + QuotedText(name);
  // An empty value counts as the option not being given: events stays as it was.
  if (text.empty()) return std::nullopt;
  const auto problem = [&](std::string_view piece) -> std::optional<std::string> {
    return QuotedText(piece) + " is not " + option->syntax;
  };
  if (name == "uncertain") {
    for (const std::string_view piece : SplitText(text, ';')) {
      const std::string_view one = TrimBlanks(piece);
      const auto uncertain = ParseUncertain(one);
      if (!uncertain) return problem(one);
      events.UNCERTAIN.push_back(*uncertain);
    }
    return std::nullopt;
  }
  if (name == "catastrophe" || name == "supplement" || name == "translocate") {
    for (const std::string_view piece : SplitText(text, ';')) {
      const std::string_view one = TrimBlanks(piece);
      if (name == "translocate") {
        const auto translocation = ParseTranslocation(one);
        if (!translocation) return problem(one);
        events.TRANSLOCATIONS.push_back(*translocation);
      } else if (name == "catastrophe") {
        const auto catastrophe = ParseCatastrophe(one);
        if (!catastrophe) return problem(one);
        events.CATASTROPHES.push_back(*catastrophe);
      } else {
        const auto supplement = ParseSupplement(one);
        if (!supplement) return problem(one);
        events.SUPPLEMENTS.push_back(*supplement);
      }
    }
    return std::nullopt;
  }
  if (name == "harvest") {
    const auto harvest = ParseHarvest(text);
    if (!harvest) return problem(text);
    // A negative percentage would read as a harvest of a number of animals, and take none.
    if (harvest->percent < 0 && text.find('%') != std::string_view::npos) {
      return QuotedText(text) + ": the percentage is below 0; it lies in 0..100";
    }
    // The options of a harvest may come in any order, so a least age or sex read earlier is
    // carried over. With harvest-min-age 2 read before harvest 10%, the second would otherwise
    // reset the age.
    const int32_t min_age = events.HARVEST ? events.HARVEST->min_age : 0;
    const char sex = events.HARVEST ? events.HARVEST->sex : 0;
    events.HARVEST = *harvest;
    events.HARVEST->min_age = min_age;
    events.HARVEST->sex = sex;
    return std::nullopt;
  }
  if (name == "harvest-min-age" || name == "harvest-sex") {
    // Also tells the two options apart below: it holds a value just when the name is
    // harvest-min-age.
    std::optional<int32_t> age;
    if (name == "harvest-min-age") {
      age = Whole(text);
      if (!age) return problem(text);
    } else if (text != "f" && text != "m") {
      return problem(text);
    }
    if (!events.HARVEST) {
      // The least age and the sex wait for the harvest they belong to; a harvest of none takes
      // nobody.
      events.HARVEST = Harvest{0, -1, {}, 0, 0};
    }
    if (age) {
      events.HARVEST->min_age = *age;
    } else {
      events.HARVEST->sex = text[0];
    }
    return std::nullopt;
  }
  // The value is accepted unread; without this line it would be parsed as a real number below.
  if (name == "step-cost") return std::nullopt;
  const auto value = Real(text);
  if (!value) return problem(text);
  // Each numeric option needs its own line here; one added to kEventOptions alone would have its
  // value read and then dropped.
  if (name == "ev-surv") events.EV_SURV = *value;
  if (name == "ev-rep") events.EV_REP = *value;
  if (name == "ev-corr") events.EV_CORR = *value;
  if (name == "ev-autocorr") events.EV_AUTOCORR = *value;
  if (name == "step-mortality") events.STEP_MORTALITY = *value;
  if (name == "avg-distance") events.AVG_DISTANCE = *value;
  return std::nullopt;
}

// Returns 256 mortalities indexed by habitat code; a code the table does not list costs 0.
std::vector<double> ReadStepCosts(const std::string& path) {
  const std::string text = ReadCsvFile(path);  // the table reads it in place
  CsvTable table(text, path, "the table of step costs");
  // Columns are numbered from 1, so 0 means not found yet. The cells are therefore read at column
  // - 1 further down.
  size_t code_column = 0, mortality_column = 0;
  table.ReadHeader([](std::string_view name) { return std::string(name); },
                   [&](const std::string& name, size_t column) {
                     if (name == "code") {
                       code_column = column;
                     } else if (name == "mortality") {
                       mortality_column = column;
                     } else {
                       table.Fail(1, column,
                                  "unknown column " + QuotedCell(name) +
                                      " (a table of step costs has the columns code and "
                                      "mortality)");
                     }
                   });
  for (const char* name : {"code", "mortality"}) {
    if ((std::string_view(name) == "code" ? code_column : mortality_column) == 0) {
      table.Fail(1, 0, "the header has no column " + QuotedCell(name));
    }
  }
  std::vector<double> costs(256, 0.0);
  std::vector<int> given(256, 0);  // the line that gave each code
  CsvRecord row;
  while (table.NextRow(row)) {
    const CsvCell& code_cell = row.cells[code_column - 1];
    const auto code = Whole(TrimBlanks(code_cell.text), 255);
    if (!code) {
      table.Fail(code_cell.line, code_column,
                 QuotedCell(code_cell.text) +
                     " is not a habitat code (a whole number from 0 to "
                     "255)");
    }
    const size_t c = static_cast<size_t>(*code);
    if (given[c] != 0) {
      table.Fail(code_cell.line, code_column,
                 "code " + std::to_string(c) + " is given on line " + std::to_string(given[c]) +
                     " already");
    }
    given[c] = code_cell.line;
    const CsvCell& cell = row.cells[mortality_column - 1];
    const auto mortality = Real(TrimBlanks(cell.text));
    // The range test is written as a negation so that a NaN, for which both comparisons are false,
    // would be refused too.
    if (!mortality || !(*mortality >= 0 && *mortality <= 1)) {
      table.Fail(cell.line, mortality_column,
                 QuotedCell(cell.text) + " is not a probability from 0 to 1");
    }
    costs[c] = *mortality;
  }
  return costs;
}

}  // namespace marlune
