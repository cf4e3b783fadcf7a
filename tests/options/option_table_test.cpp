/*
 * Checks the table of batch options from three sides: looking an option up by name, judging the
 * text given for it, and describing it to a user or as JSON. The tests share no state beyond the
 * constant table kBatchOptions, so they can run in any order. The first walks that table itself,
 * so a new option is covered without a change here; the next two compare exact wording, and the
 * last holds the JSON against the table row by row.
 */
#include "options/option_table.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <set>
#include <string>

namespace marlune {
namespace {

TEST(OptionTable, NamesAreUniqueAndFoundInEitherSpelling) {
  std::set<std::string> names;
  for (const OptionInfo& option : kBatchOptions) {
    // insert gives false in second when the name is already in the set, so a duplicate fails here
    // under its own name.
    EXPECT_TRUE(names.insert(option.name).second) << option.name;
    EXPECT_EQ(std::string(option.name).find('_'), std::string::npos) << option.name;
    // Addresses are compared, not contents: the loop must bind by reference, since a copy of the
    // row would have another address.
    EXPECT_EQ(FindOption(option.name), &option);
    EXPECT_EQ(FindOption(PackageName(option.name)), &option) << PackageName(option.name);
    // Every example is a text the option takes.
    EXPECT_EQ(OptionProblem(option, option.example), std::nullopt) << option.name;
  }
  // A spelling written out by hand, so that the underscore form does not rest on PackageName
  // alone.
  EXPECT_EQ(FindOption("start_grid")->name, std::string("start-grid"));
  // Only hyphen and underscore stand for each other; a name with the separator left out is unknown
  // and gives null.
  EXPECT_EQ(FindOption("startgrid"), nullptr);
  EXPECT_EQ(FindOption("scenario"), nullptr);
}

TEST(OptionTable, ProblemsOfTextsNameWhatIsWrong) {
  struct Case {
    const char* option;
    const char* text;
    const char* problem;  // "" for none
  };
  // The type is spelled out because a bare list of braced rows gives the loop nothing to deduce.
  // Several rows sit on either side of a bound: max-animals takes 2147483647 and refuses
  // 2147483648. Items of a list are counted from 1, so the -1 in "0.1:0.5:0.5;0.2:-1:1" is
  // reported for catastrophe 2. A parameter typed as n_sim comes back as n-sim.
  for (const Case& c : std::initializer_list<Case>{
           {"harvest", "150%", "the percentage is 150; it lies in 0..100"},
           {"harvest", "-5%", "\"-5%\": the percentage is below 0; it lies in 0..100"},
           {"harvest", "100%", ""},
           {"harvest", "x",
            "\"x\" is not N or F% (animals or a percentage), optionally @Y1-Y2 or @Y1-Y2/K"},
           {"harvest", "5@20-10", "years 20-10: the first year comes after the last"},
           {"catastrophe", "2:0.5:0.5", "catastrophe 1: the probability is 2; it lies in 0..1"},
           {"catastrophe", "0.1:0.5:0.5;0.2:-1:1",
            "catastrophe 2: the survival factor is -1; it is 0 or more"},
           {"ev-corr", "1.5",
            "the correlation of survival and reproduction is 1.5; it lies in -1..1"},
           {"ev-surv", "-0.1",
            "the environmental standard deviation of survival is -0.1; it is 0 or more"},
           // The spread's bound depends on the maximum: the batch checks it.
           {"ev-surv", "0.9", ""},
           {"supplement", "3@500,500", ""},
           {"uncertain", "surv-prob=normal(-1)",
            "surv-prob=normal(-1): the spread is -1; it is 0 or more"},
           {"uncertain", "n_sim=uniform(2)",
            "n-sim=uniform(2): the number of runs is not drawn; it cannot be uncertain"},
           {"uncertain", "sink=normal(0.1); sink=beta(0.1)",
            "sink is given twice; a parameter has one distribution"},
           {"uncertain", "surv-prob = normal(0.1); max_age=uniform(2); sink=beta(0.1)", ""},
           {"uncertain", "surv-prob=normal 0.1",
            "\"surv-prob=normal 0.1\" is not NAME=normal(SD), NAME=uniform(HALF) or NAME=beta(SD), "
            "NAME a parameter other than n-sim"},
           // The beta's bound depends on the parameter's value: the batch checks it.
           {"uncertain", "surv-prob=beta(0.9)", ""},
           {"start", "0,3", "\"0,3\" is not a cell COL,ROW (two whole numbers, 1 or more)"},
           {"years", "10001",
            "\"10001\" is not a number of years (a whole number from 1 to 10000)"},
           {"landscape",
            "5:", "\"5:\" is not YEAR:FILE (a year from 1 to 10000, a colon, a map file)"},
           {"start-grid", "", "the file name is empty"},
           {"target-width", "0", "\"0\" is not a width (a number above 0, at most 1)"},
           {"max-sim", "0", "\"0\" is not a number of runs (a whole number, 1 or more)"},
           {"max-animals", "2147483647", ""},
           {"max-animals", "2147483648",
            "\"2147483648\" is not a number of animals (a whole number from 1 to 2147483647)"},
           {"max-cells", "18446744073709551615", ""},
           {"max-cells", "0", "\"0\" is not a number of cells (a whole number, 1 or more)"},
           {"max-cells", "1e9", "\"1e9\" is not a number of cells (a whole number, 1 or more)"},
           {"seed", "4294967296", "\"4294967296\" is not a whole number from 0 to 4294967295"},
           {"n-ini", "sixty", ""},
       }) {
    // The result of FindOption is dereferenced unchecked, so each row must name an option of the
    // table.
    const std::optional<std::string> problem = OptionProblem(*FindOption(c.option), c.text);
    // A text without a problem gives nullopt, which becomes "" here to match the rows that expect
    // none.
    EXPECT_EQ(problem.value_or(""), c.problem) << c.option << ' ' << c.text;
  }
}

TEST(OptionTable, UnknownNamesGetTheNearestSuggested) {
  struct Case {
    const char* typed;
    // Decides the spelling of the suggestion: underscores for kPackage, hyphens for the command
    // line.
    OptionPlace place;
    const char* text;
  };
  // With no name near enough, as for "elephant" or "x", the message ends after the quoted name.
  for (const Case& c : std::initializer_list<Case>{
           {"start-grdi", kTableColumn,
            "unknown column \"start-grdi\"; did you mean \"start-grid\"?"},
           {"harvest_min_ag", kPackage,
            "unknown column \"harvest_min_ag\"; did you mean \"harvest_min_age\"?"},
           {"nini", kCommandLine, "unknown column \"nini\"; did you mean \"n-ini\"?"},
           {"elephant", kTableColumn, "unknown column \"elephant\""},
           {"x", kTableColumn, "unknown column \"x\""},
       }) {
    EXPECT_EQ(UnknownOptionText("column", c.typed, c.place), c.text);
  }
  // The schedule is the column "landscape" of a table, and no command-line option of that name.
  EXPECT_EQ(NearestName("landscpe", OptionNames(kTableColumn)), "landscape");
}

TEST(OptionTable, JsonListsEveryOptionWithItsPlaces) {
  const nlohmann::json list = nlohmann::json::parse(OptionsJson());
  // Must stop the test on a mismatch, because the loop below uses the list's size to index
  // kBatchOptions.
  ASSERT_EQ(list.size(), kBatchOptions.size());
  for (size_t i = 0; i < list.size(); ++i) {
    const nlohmann::json& row = list[i];
    EXPECT_EQ(row["name"], kBatchOptions[i].name);
    EXPECT_EQ(row["package_name"], PackageName(kBatchOptions[i].name));
    EXPECT_EQ(row["example"], kBatchOptions[i].example);
  }
  // These lines rely on n-ini being the first row of the table. Its default is text, not a number.
  EXPECT_EQ(list[0]["name"], "n-ini");
  EXPECT_EQ(list[0]["default"], "100");
  EXPECT_EQ(list[0]["design"], true);
  // Returns a copy of the row, or a null value if the name is missing. Looking up a key in that
  // null gives null again, so a check against nullptr says something only for a name that is in
  // the list.
  const auto at = [&](const std::string& name) {
    for (const nlohmann::json& row : list) {
      if (row["name"] == name) return row;
    }
    return nlohmann::json();
  };
  // The column "landscape" belongs to landscape-schedule, so the option called landscape has a
  // null column.
  EXPECT_EQ(at("landscape-schedule")["table_column"], "landscape");
  EXPECT_EQ(at("landscape")["table_column"], nullptr);
  EXPECT_EQ(at("catastrophe")["design"], false);
  EXPECT_EQ(at("harvest")["integer"], true);
  EXPECT_EQ(at("start")["default"], "11,14");
  EXPECT_EQ(at("max-animals")["default"], "100000000");
  EXPECT_EQ(at("max-cells")["default"], "400000000");
  EXPECT_EQ(at("max-cells")["table_column"], nullptr);
}

}  // namespace
}  // namespace marlune
