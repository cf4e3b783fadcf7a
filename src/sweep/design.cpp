#include "sweep/design.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <set>
#include <utility>

#include "analysis/message_text.hpp"
#include "analysis/parameters.hpp"
#include "analysis/report.hpp"
#include "model/doubletext.hpp"
#include "model/error.hpp"
#include "model/extended.hpp"
#include "model/numtext.hpp"
#include "sweep/scenario_table.hpp"

namespace marlune {

namespace {

// One --vary text (or a --set or --base one), split into its column and the text after "=".
// Faults name the option and the whole text.
class Variable {
 public:
  explicit Variable(std::string_view text, std::string option = "--vary")
      : option_(std::move(option)), text_(text) {
    const bool setting = option_ != "--vary";
    const size_t eq = text.find('=');
    if (eq == std::string_view::npos) {
      Fail(setting ? "expected NAME=VALUE"
                   : "expected NAME=FROM:TO:COUNT, NAME=a,b,c or, with --lhs, NAME=FROM:TO");
    }
    name_ = text.substr(0, eq);
    value_ = text.substr(eq + 1);
    // One seed on every row makes the rows differ by their factors alone.
    if (name_ == "seed" && option_ == "--set") return;
    column_ = FindParameterColumn(name_);
    // A start cell's comma would split the list of levels; so would a supplement's, and a
    // catastrophe's colons read as a range. Those are given in a table's cells, or set whole.
    const bool split =
        column_ != nullptr && (column_->kind == ColumnKind::kStart ||
                               (column_->event != nullptr && !column_->event->numeric));
    if (column_ == nullptr || (split && option_ != "--set")) {
      if (name_ == "scenario" || name_ == "seed" || column_ != nullptr) {
        Fail(QuotedText(name_) + (option_ == "--set" ? " cannot be set" : " cannot be varied"));
      }
      Fail(UnknownColumnText(name_));
    }
  }

  [[noreturn]] void Fail(const std::string& problem) const {
    throw RunError(option_ + " " + QuotedText(text_) + ": " + problem);
  }

  const std::string& name() const { return name_; }
  ColumnKind kind() const { return column_->kind; }
  // Levels that are whole numbers, spread over a range as integers: a harvest's range is one
  // of numbers of animals.
  bool whole() const {
    return kind() == ColumnKind::kInteger || kind() == ColumnKind::kYears ||
           kind() == ColumnKind::kRuns ||
           (column_->event != nullptr && (name_ == "harvest" || name_ == "harvest-min-age"));
  }
  // Levels that are file names, given as a list only.
  bool file() const { return kind() == ColumnKind::kMap || kind() == ColumnKind::kFile; }
  std::string_view value() const { return value_; }

  // An event level is always given: an empty cell would leave the option out of its row.
  std::string EmptyEventProblem() const {
    return std::string("the level is empty; ") + column_->event->name + " takes " +
           column_->event->syntax;
  }

  // A text that the model must read in full for this column.
  void Check(std::string_view level) const {
    if (column_ == nullptr) {  // the seed column
      if (!ParseSeed(level, kMaxBatchSeed)) {
        Fail(QuotedText(level) + " is not a seed (a whole number from 0 to 4294967295)");
      }
      return;
    }
    // A table leaves an option out of a row with an empty cell; a level is always given.
    if (level.empty() && kind() == ColumnKind::kYears) Fail(YearsProblem(level));
    if (level.empty() && kind() == ColumnKind::kWidth) Fail(TargetWidthProblem(level));
    if (level.empty() && kind() == ColumnKind::kRuns) Fail(MaxSimProblem(level));
    if (level.empty() && kind() == ColumnKind::kFile) Fail("the file name is empty");
    if (level.empty() && kind() == ColumnKind::kEvent) Fail(EmptyEventProblem());
    if (auto problem = CellProblem(*column_, level)) Fail(*problem);
  }

  // FROM or TO of a range, checked and read as the model reads it.
  double Bound(std::string_view text) const {
    if (kind() == ColumnKind::kYears) {
      const std::optional<int32_t> years = ParseYears(text);
      if (!years) Fail(YearsProblem(text));
      return *years;
    }
    Check(text);
    if (kind() == ColumnKind::kWidth) return *ParseTargetWidth(text);
    if (kind() == ColumnKind::kRuns) return *ParseMaxSim(text);
    if (kind() == ColumnKind::kEvent) {
      if (!whole()) return TextToReal(text);
      // A harvest text may also be a percentage or carry its years: not a bound of a range.
      const std::optional<uint64_t> animals = ParseDecimal(text, INT32_MAX);
      if (!animals) Fail(QuotedText(text) + " is not a whole number, 0 or more");
      return static_cast<double>(*animals);
    }
    return kind() == ColumnKind::kInteger ? TextToInteger(text) : TextToReal(text);
  }

  // Whether the model reads two levels that passed Check as the same value.
  bool Same(std::string_view a, std::string_view b) const {
    if (a == b) return true;
    if (kind() == ColumnKind::kInteger) return TextToInteger(a) == TextToInteger(b);
    if (kind() == ColumnKind::kReal) return TextToReal(a) == TextToReal(b);
    if (kind() == ColumnKind::kYears) return ParseYears(a) == ParseYears(b);
    if (kind() == ColumnKind::kWidth) return ParseTargetWidth(a) == ParseTargetWidth(b);
    if (kind() == ColumnKind::kRuns) return ParseMaxSim(a) == ParseMaxSim(b);
    if (kind() == ColumnKind::kEvent && column_->event->numeric) {
      if (!whole()) return TextToReal(a) == TextToReal(b);
      // A harvest may also be a percentage or carry years: those are compared as texts.
      const std::optional<uint64_t> x = ParseDecimal(a, INT32_MAX);
      const std::optional<uint64_t> y = ParseDecimal(b, INT32_MAX);
      return x && y && *x == *y;
    }
    return false;
  }

 private:
  std::string option_;
  std::string text_;
  std::string name_;
  std::string value_;
  const ParameterColumn* column_ = nullptr;
};

int64_t ParseCount(const Variable& variable, std::string_view text) {
  int64_t count = 0;
  bool valid = !text.empty() && text.size() <= 7;
  for (const char c : text) {
    if (c < '0' || c > '9') valid = false;
    if (valid) count = count * 10 + (c - '0');
  }
  if (!valid || count < 1 || count > kMaxDesignRows) {
    variable.Fail("COUNT " + QuotedText(text) + " is not a whole number from 1 to " +
                  std::to_string(kMaxDesignRows));
  }
  return count;
}

std::string IntegerText(int64_t value) {
  return std::to_string(value);
}

// The COUNT evenly spaced levels of an integer range, each offset from FROM rounded to the
// nearest integer with halves away from FROM. The offsets are exact rationals here, so the
// levels do not depend on floating-point rounding.
std::vector<std::string> IntegerLevels(const Variable& variable, int64_t from, int64_t to,
                                       int64_t count) {
  const int64_t span = to - from;
  if (count - 1 > (span < 0 ? -span : span)) {
    variable.Fail(std::to_string(count) + " different integer levels do not fit between " +
                  IntegerText(from) + " and " + IntegerText(to));
  }
  std::vector<std::string> levels;
  for (int64_t i = 0; i < count; ++i) {
    int64_t offset = 0;
    if (count > 1) {
      const int64_t numerator = span * i;
      const int64_t magnitude = numerator < 0 ? -numerator : numerator;
      const int64_t rounded = (2 * magnitude + (count - 1)) / (2 * (count - 1));
      offset = numerator < 0 ? -rounded : rounded;
    }
    levels.push_back(IntegerText(from + offset));
  }
  return levels;
}

// Significant digits of a decimal text such as "-0.0250e+03" (3).
int SignificantDigits(std::string_view text) {
  text = text.substr(0, text.find_first_of("eE"));
  std::string digits;
  for (const char c : text) {
    if (c >= '0' && c <= '9') digits += c;
  }
  const size_t first = digits.find_first_not_of('0');
  if (first == std::string::npos) return 0;
  return static_cast<int>(digits.find_last_not_of('0') - first + 1);
}

// The text of a level between FROM and TO: the double nearest the exact level, unless a decimal
// with fewer digits lies within `tolerance` of it. The doubles of FROM and TO can each be off
// from the decimals typed by half a step of the larger magnitude, and so can the exact level
// computed from them: with 0.1:0.9:5 they put the fourth level a hair above 0.7, nearest to
// 0.7000000000000001, where the user meant 0.7.
// The value of a decimal in scientific notation ("7.25e-01"), in extended precision.
Extended ScientificValue(std::string_view text) {
  int64_t digits = 0;
  size_t i = 0;
  for (; i < text.size() && text[i] != 'e'; ++i) {
    if (text[i] >= '0' && text[i] <= '9') digits = digits * 10 + (text[i] - '0');
  }
  const size_t point = text.find('.');
  const int fraction =
      point == std::string_view::npos || point > i ? 0 : static_cast<int>(i - point - 1);
  int exponent = 0;
  std::from_chars(text.data() + i + 1 + (text[i + 1] == '+'), text.data() + text.size(), exponent);
  exponent -= fraction;
  Extended scale = 1;
  for (int k = 0; k < std::abs(exponent); ++k) scale *= Extended(10);
  return exponent < 0 ? Extended(digits) / scale : Extended(digits) * scale;
}

std::string TidyLevelText(Extended exact, Extended tolerance) {
  if (Abs(exact) <= tolerance) return "0";
  const double nearest_value = static_cast<double>(exact);
  const std::string nearest = RealLevelText(nearest_value);
  for (int precision = 1; precision < SignificantDigits(nearest); ++precision) {
    const std::string decimal = ScientificDoubleText(nearest_value, precision - 1);
    if (Abs(ScientificValue(decimal) - exact) <= tolerance) {
      return RealLevelText(TextToReal(decimal));
    }
  }
  return nearest;
}

// COUNT evenly spaced levels, computed in extended precision; FROM and TO are kept as read.
std::vector<std::string> RealLevels(double from, double to, int64_t count) {
  const double magnitude = std::max(std::fabs(from), std::fabs(to));
  const Extended tolerance =
      (Extended(std::nextafter(magnitude, INFINITY)) - Extended(magnitude)) / Extended(2);
  const Extended first = from;
  const Extended span = Extended(to) - first;
  std::vector<std::string> levels;
  for (int64_t i = 0; i < count; ++i) {
    if (i == 0) {
      levels.push_back(RealLevelText(from));
    } else if (i == count - 1) {
      levels.push_back(RealLevelText(to));
    } else {
      levels.push_back(TidyLevelText(first + span * Extended(i) / Extended(count - 1), tolerance));
    }
  }
  return levels;
}

std::vector<std::string> FactorLevels(const Variable& variable) {
  const std::string_view value = variable.value();
  if (variable.file() || value.find(':') == std::string_view::npos) {
    std::vector<std::string> levels;
    for (const std::string_view level : SplitText(value, ',')) {
      variable.Check(level);
      levels.emplace_back(level);
    }
    return levels;
  }
  const std::vector<std::string_view> parts = SplitText(value, ':');
  if (parts.size() != 3) variable.Fail("expected FROM:TO:COUNT (FROM:TO is for --lhs)");
  const double from = variable.Bound(parts[0]);
  const double to = variable.Bound(parts[1]);
  const int64_t count = ParseCount(variable, parts[2]);
  if (variable.whole()) {
    return IntegerLevels(variable, static_cast<int64_t>(from), static_cast<int64_t>(to), count);
  }
  return RealLevels(from, to, count);
}

void CheckNewColumn(const Variable& variable, std::set<std::string>& names) {
  if (!names.insert(variable.name()).second) {
    variable.Fail(QuotedText(variable.name()) + " is already varied");
  }
}

void CheckRowCount(int64_t rows) {
  if (rows > kMaxDesignRows) {
    throw RunError("the design has more than " + std::to_string(kMaxDesignRows) + " rows");
  }
}

// The factor of a --vary as its record tells it: FROM and TO of a range form, and its levels.
DesignFactor FactorOf(const Variable& variable, std::vector<std::string> levels) {
  DesignFactor factor{variable.name(), "", "", std::move(levels), ""};
  if (!variable.file() && variable.value().find(':') != std::string_view::npos) {
    const std::vector<std::string_view> parts = SplitText(variable.value(), ':');
    factor.from = parts[0];
    factor.to = parts[1];
  }
  return factor;
}

// A "NAME=FROM:TO" of a design that draws or steps over numbers.
struct Range {
  Variable variable;
  bool integer;
  double from, to;
};

// The ranges of a design whose values are numbers. `numbers` says why a file column is
// refused ("a Latin hypercube draws numbers"), `option` names the design's option.
std::vector<Range> ReadRanges(const std::vector<std::string>& variables, DesignTable& table,
                              const std::string& numbers, const std::string& option) {
  std::vector<Range> ranges;
  std::set<std::string> names;
  for (const std::string& text : variables) {
    const Variable variable(text);
    CheckNewColumn(variable, names);
    if (variable.kind() == ColumnKind::kMap) {
      variable.Fail(numbers + "; vary the map without " + option);
    }
    if (variable.file()) {
      variable.Fail(numbers + "; vary " + variable.name() + " without " + option);
    }
    const std::vector<std::string_view> parts = SplitText(variable.value(), ':');
    if (parts.size() != 2) variable.Fail("expected FROM:TO with " + option);
    const Range range{variable, variable.whole(), variable.Bound(parts[0]),
                      variable.Bound(parts[1])};
    if (range.from > range.to) variable.Fail("FROM is greater than TO");
    if (!std::isfinite(range.to - range.from)) variable.Fail("the range is too wide");
    ranges.push_back(range);
    table.columns.push_back(variable.name());
    table.factors.push_back(FactorOf(variable, {}));
  }
  return ranges;
}

// The cell at `position` of `count` equal strata of a range (position in [0, count)).
std::string ScaledCell(const Range& range, double position, double count) {
  if (range.integer) {
    // The integers FROM..TO make TO - FROM + 1 equal strata of [FROM, TO + 1).
    const double value = std::floor(range.from + (range.to - range.from + 1) * position / count);
    return IntegerText(static_cast<int64_t>(std::min(value, range.to)));
  }
  return RealLevelText(range.from + (range.to - range.from) * position / count);
}

}  // namespace

DesignTable FactorialDesign(const std::vector<std::string>& variables) {
  DesignTable table;
  std::vector<std::vector<std::string>> factors;
  std::set<std::string> names;
  int64_t rows = 1;
  for (const std::string& text : variables) {
    const Variable variable(text);
    CheckNewColumn(variable, names);
    factors.push_back(FactorLevels(variable));
    rows *= static_cast<int64_t>(factors.back().size());
    CheckRowCount(rows);
    table.columns.push_back(variable.name());
    table.factors.push_back(FactorOf(variable, factors.back()));
  }
  // Row r is r written in mixed radix, the last factor the least significant digit.
  table.rows.assign(static_cast<size_t>(rows), std::vector<std::string>(factors.size()));
  for (int64_t r = 0; r < rows; ++r) {
    int64_t rest = r;
    for (size_t k = factors.size(); k-- > 0;) {
      const auto size = static_cast<int64_t>(factors[k].size());
      table.rows[r][k] = factors[k][rest % size];
      rest /= size;
    }
  }
  return table;
}

DesignTable LatinHypercubeDesign(const std::vector<std::string>& variables, int64_t count,
                                 uint64_t seed) {
  if (count < 1 || count > kMaxDesignRows) {
    throw RunError("the Latin hypercube needs 1 to " + std::to_string(kMaxDesignRows) +
                   " rows, not " + std::to_string(count));
  }
  DesignTable table;
  const std::vector<Range> ranges =
      ReadRanges(variables, table, "a Latin hypercube draws numbers", "--lhs");

  std::mt19937_64 generator(seed);
  table.rows.assign(static_cast<size_t>(count), std::vector<std::string>(ranges.size()));
  std::vector<int64_t> order(static_cast<size_t>(count));
  const auto n = static_cast<double>(count);
  for (size_t k = 0; k < ranges.size(); ++k) {
    for (int64_t i = 0; i < count; ++i) order[i] = i;
    for (int64_t i = count - 1; i >= 1; --i) {
      std::swap(order[i], order[DrawBelow(generator, static_cast<uint64_t>(i) + 1)]);
    }
    for (int64_t r = 0; r < count; ++r) {
      const double position = static_cast<double>(order[r]) + DrawUnit(generator);
      table.rows[r][k] = ScaledCell(ranges[k], position, n);
    }
  }
  return table;
}

DesignTable OneAtATimeDesign(const std::vector<std::string>& variables,
                             const std::vector<std::string>& bases) {
  DesignTable table;
  std::vector<Variable> factors;
  std::set<std::string> names;
  int64_t rows = 1;
  for (const std::string& text : variables) {
    factors.emplace_back(text);
    CheckNewColumn(factors.back(), names);
    table.factors.push_back(FactorOf(factors.back(), FactorLevels(factors.back())));
    table.columns.push_back(factors.back().name());
    rows += static_cast<int64_t>(table.factors.back().levels.size());
    CheckRowCount(rows);
  }
  std::vector<bool> given(factors.size(), false);
  for (const std::string& text : bases) {
    const Variable base(text, "--base");
    const auto found = std::find(table.columns.begin(), table.columns.end(), base.name());
    if (found == table.columns.end()) base.Fail(QuotedText(base.name()) + " is not varied");
    const auto k = static_cast<size_t>(found - table.columns.begin());
    if (given[k]) base.Fail(QuotedText(base.name()) + " already has a base");
    base.Check(base.value());
    given[k] = true;
    table.factors[k].base = base.value();
  }
  std::vector<std::string> base_row;
  for (size_t k = 0; k < factors.size(); ++k) {
    if (!given[k]) throw RunError("no --base given for " + QuotedText(factors[k].name()));
    base_row.push_back(table.factors[k].base);
  }
  table.rows.push_back(base_row);
  table.roles.push_back({"base", 0, 0, "", 0});
  for (size_t k = 0; k < factors.size(); ++k) {
    for (const std::string& level : table.factors[k].levels) {
      if (factors[k].Same(level, base_row[k])) continue;
      table.rows.push_back(base_row);
      table.rows.back()[k] = level;
      table.roles.push_back({"oat", 0, 0, factors[k].name(), 0});
    }
  }
  return table;
}

DesignTable MorrisDesign(const std::vector<std::string>& variables, int64_t trajectories,
                         int64_t levels, uint64_t seed) {
  if (trajectories < 1 || trajectories > kMaxDesignRows) {
    throw RunError("the Morris design needs 1 to " + std::to_string(kMaxDesignRows) +
                   " trajectories, not " + std::to_string(trajectories));
  }
  if (levels < 2 || levels % 2 != 0 || levels > kMaxDesignRows) {
    throw RunError("the Morris design needs an even number of levels from 2 to " +
                   std::to_string(kMaxDesignRows) + ", not " + std::to_string(levels));
  }
  DesignTable table;
  const std::vector<Range> ranges =
      ReadRanges(variables, table, "a Morris design steps over numbers", "--morris");
  const size_t k = ranges.size();
  CheckRowCount(trajectories * static_cast<int64_t>(k + 1));
  for (size_t j = 0; j < k; ++j) {
    const Range& range = ranges[j];
    table.factors[j].levels = range.integer
                                  ? IntegerLevels(range.variable, static_cast<int64_t>(range.from),
                                                  static_cast<int64_t>(range.to), levels)
                                  : RealLevels(range.from, range.to, levels);
  }

  const int64_t half = levels / 2;  // the step, in levels of the grid
  std::mt19937_64 generator(seed);
  std::vector<int64_t> index(k);
  std::vector<int> direction(k);
  std::vector<size_t> order(k);
  for (int64_t t = 1; t <= trajectories; ++t) {
    for (size_t j = 0; j < k; ++j) index[j] = static_cast<int64_t>(DrawBelow(generator, half));
    for (size_t j = 0; j < k; ++j) direction[j] = DrawBelow(generator, 2) == 0 ? 1 : -1;
    for (size_t j = 0; j < k; ++j) order[j] = j;
    for (size_t i = k; i-- > 1;) std::swap(order[i], order[DrawBelow(generator, i + 1)]);
    for (size_t j = 0; j < k; ++j) {
      if (direction[j] < 0) index[j] += half;
    }
    for (size_t step = 0; step <= k; ++step) {
      std::string factor;
      int moved = 0;
      if (step > 0) {
        const size_t j = order[step - 1];
        index[j] += direction[j] * half;
        factor = table.columns[j];
        moved = direction[j];
      }
      std::vector<std::string> row;
      for (size_t j = 0; j < k; ++j) row.push_back(table.factors[j].levels[index[j]]);
      table.rows.push_back(std::move(row));
      table.roles.push_back({"morris", t, static_cast<int64_t>(step), factor, moved});
    }
  }
  return table;
}

DesignTable SaltelliDesign(const std::vector<std::string>& variables, int64_t count,
                           uint64_t seed) {
  if (count < 1 || count > kMaxDesignRows) {
    throw RunError("the Saltelli design needs 1 to " + std::to_string(kMaxDesignRows) +
                   " rows in A and B, not " + std::to_string(count));
  }
  DesignTable table;
  const std::vector<Range> ranges =
      ReadRanges(variables, table, "a Saltelli design draws numbers", "--sobol");
  const size_t k = ranges.size();
  CheckRowCount(count * static_cast<int64_t>(k + 2));

  std::mt19937_64 generator(seed);
  std::vector<std::vector<std::string>> matrices[2];
  for (auto& matrix : matrices) {
    for (int64_t r = 0; r < count; ++r) {
      std::vector<std::string> row;
      for (size_t j = 0; j < k; ++j) row.push_back(ScaledCell(ranges[j], DrawUnit(generator), 1));
      matrix.push_back(std::move(row));
    }
  }
  const char* const blocks[2] = {"A", "B"};
  for (int m = 0; m < 2; ++m) {
    for (int64_t r = 0; r < count; ++r) {
      table.rows.push_back(matrices[m][r]);
      table.roles.push_back({blocks[m], 0, r + 1, "", 0});
    }
  }
  for (size_t i = 0; i < k; ++i) {
    for (int64_t r = 0; r < count; ++r) {
      table.rows.push_back(matrices[0][r]);
      table.rows.back()[i] = matrices[1][r][i];
      table.roles.push_back({"AB", 0, r + 1, table.columns[i], 0});
    }
  }
  return table;
}

void SetColumns(DesignTable& table, const std::vector<std::string>& settings) {
  const std::set<std::string> varied(table.columns.begin(), table.columns.end());
  std::set<std::string> names;
  for (const std::string& text : settings) {
    const Variable setting(text, "--set");
    if (varied.count(setting.name()) != 0) {
      setting.Fail(QuotedText(setting.name()) + " is already varied");
    }
    if (!names.insert(setting.name()).second) {
      setting.Fail(QuotedText(setting.name()) + " is already set");
    }
    setting.Check(setting.value());
    table.columns.push_back(setting.name());
    for (auto& row : table.rows) row.emplace_back(setting.value());
  }
}

uint64_t DrawBelow(std::mt19937_64& generator, uint64_t bound) {
  // 2^64 mod bound, computed without 2^64: (2^64 - bound) mod bound.
  const uint64_t threshold = (0 - bound) % bound;
  while (true) {
    const uint64_t draw = generator();
    if (draw >= threshold) return draw % bound;
  }
}

double DrawUnit(std::mt19937_64& generator) {
  return static_cast<double>(generator() >> 11) * 0x1p-53;
}

std::string RealLevelText(double value) {
  const std::string shortest = DoubleText(value);
  if (TextToReal(shortest) == value) return shortest;
  // The model builds its value in its own way and may miss the correctly rounded one by a
  // bit; more digits steer it back.
  for (int precision = 1; precision <= 40; ++precision) {
    const std::string text = GeneralDoubleText(value, precision);
    if (TextToReal(text) == value) return text;
  }
  return shortest;
}

std::string FormatScenarioTable(const DesignTable& table) {
  const size_t width = std::to_string(table.rows.size()).size();
  std::string text = "scenario";
  for (const std::string& column : table.columns) text += "," + CsvCell(column);
  text += '\n';
  for (size_t r = 0; r < table.rows.size(); ++r) {
    const std::string number = std::to_string(r + 1);
    text += "s" + std::string(width - number.size(), '0') + number;
    for (const std::string& cell : table.rows[r]) text += "," + CsvCell(cell);
    text += '\n';
  }
  return text;
}

}  // namespace marlune
