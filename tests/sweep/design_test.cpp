/*
 * Checks how scenario tables are generated, from the text of each varied column through to the
 * rows written out. Factorial and Latin hypercube builders are called directly, and their rows are
 * compared as cells, as formatted text, or as scenarios read back by ReadScenarioText, so a table
 * has to survive its own round trip. Number formatting and the bounded draw beneath those builders
 * are tested separately against exact results. The second half goes through the design command,
 * where parse failures throw and other refusals come back as a status with a message. Randomised
 * cases pass a fixed seed, except the one that checks the seed reported when none is given.
 */
#include "sweep/design.hpp"

#include <gtest/gtest.h>

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cmath>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "cli/command_options.hpp"
#include "common/expect_error.hpp"
#include "common/temp_dir.hpp"
#include "model/numtext.hpp"
#include "sweep/design_command.hpp"
#include "sweep/scenario_table.hpp"

namespace marlune {
namespace {

// The index k counts varied columns from 0. The scenario name is not among them, because it is
// added when the table is formatted.
std::vector<std::string> Column(const DesignTable& table, size_t k) {
  std::vector<std::string> cells;
  for (const auto& row : table.rows) cells.push_back(row[k]);
  return cells;
}

// Expected rows come from nested loops in the order of the variables, 3 * 2 * 2 = 12 in all. The
// innermost loop is the last variable, so the map changes on every row and n-ini only after four.
TEST(FactorialDesign, HasEveryCombinationOnceTheLastVaryingFastest) {
  const DesignTable table = FactorialDesign({"n-ini=10:30:3", "sink=0.5,0.75", "map=a.txt,b c"});
  EXPECT_EQ(table.columns, (std::vector<std::string>{"n-ini", "sink", "map"}));
  std::string expected = "scenario,n-ini,sink,map\n";
  int row = 0;
  for (const char* n_ini : {"10", "20", "30"}) {
    for (const char* sink : {"0.5", "0.75"}) {
      for (const char* map : {"a.txt", "b c"}) {
        ++row;
        // Scenario names are padded to the width of the largest number: with 12 rows the first is
        // s01, while the six-row tables further down start at s1.
        expected += (row < 10 ? "s0" : "s") + std::to_string(row) + "," + n_ini + "," + sink + "," +
                    map + "\n";
      }
    }
  }
  const std::string text = FormatScenarioTable(table);
  EXPECT_EQ(text, expected);

  // The table reads back as the scenarios it describes.
  const std::vector<Scenario> scenarios = ReadScenarioText(text, "sweep/t.csv");
  // File names are resolved against the directory of the table, so the cell "b c" read from
  // sweep/t.csv becomes "sweep/b c". The varied parameters stay text, as the comparison with "30"
  // shows.
  ASSERT_EQ(scenarios.size(), 12u);
  EXPECT_EQ(scenarios[11].name, "s12");
  EXPECT_EQ(scenarios[11].texts.N_INI, "30");
  EXPECT_EQ(scenarios[11].map_path, "sweep/b c");
}

// A list is split at its commas without trimming, so the level after "1," is " 3" with its space.
// The formatter must quote that cell for the space to survive, and the reader must hand it back
// unchanged.
TEST(FormatScenarioTable, QuotesCellsAsEveryTableDoes) {
  const std::string text = FormatScenarioTable(FactorialDesign({"n-sim=1, 3", "map=a,b.txt"}));
  EXPECT_EQ(text,
            "scenario,n-sim,map\n"
            "s1,1,a\n"
            "s2,1,b.txt\n"
            "s3,\" 3\",a\n"
            "s4,\" 3\",b.txt\n");
  EXPECT_EQ(ReadScenarioText(text, "t.csv")[2].texts.N_SIM, " 3");
}

TEST(FactorialDesign, SpacesRangesEvenlyAndKeepsListsAsTyped) {
  struct Case {
    const char* vary;
    std::vector<std::string> levels;
  };
  // Ranges are computed and rewritten in shortest form, while lists keep their spelling: 1e-5 as
  // the start of a range comes out as 1e-05, but 1e-4 in a list stays 1e-4. Integer ends may be
  // hexadecimal, so $10:20:3 runs from 16 and gives 16, 18, 20. The halfway level of 0:3:3 is 1.5,
  // which becomes 2 going up and 1 going down from 3. A COUNT of 1 yields FROM alone. For file
  // columns a colon is part of the name, so only commas separate levels.
  const Case cases[] = {
      {"sink=0.1:0.9:5", {"0.1", "0.3", "0.5", "0.7", "0.9"}},
      {"alphas=0:1:4", {"0", "0.3333333333333333", "0.6666666666666666", "1"}},
      {"alphar=1e-5:3e-5:3", {"1e-05", "2e-05", "3e-05"}},
      {"sink=-1:1:3", {"-1", "0", "1"}},
      {"sink=0.3:-0.1:5", {"0.3", "0.2", "0.1", "0", "-0.1"}},
      {"alphas=0:2:4", {"0", "0.6666666666666666", "1.3333333333333333", "2"}},
      {"betas=1e-5:2e-5:2", {"1e-05", "2e-05"}},
      {"rep-prob=0.80:0.9:1", {"0.8"}},
      {"n-ini=0:3:3", {"0", "2", "3"}},  // 1.5 rounds away from FROM
      {"n-ini=3:0:3", {"3", "1", "0"}},
      {"max-age=$10:20:3", {"16", "18", "20"}},
      {"avg-steps=5:5:1", {"5"}},
      {"n-sim=1,$2, 3", {"1", "$2", " 3"}},
      {"alphar=1e-4", {"1e-4"}},
      {"map=a:b.txt,c", {"a:b.txt", "c"}},
      {"years=10:100:10", {"10", "20", "30", "40", "50", "60", "70", "80", "90", "100"}},
      {"years=10:100:4", {"10", "40", "70", "100"}},
      {"years=10,50,0100", {"10", "50", "0100"}},
      {"landscape=c:/s.csv,t.csv", {"c:/s.csv", "t.csv"}},
  };
  // Each case varies a single column, so the design has one row per level and column 0 is the
  // whole list in order.
  for (const Case& c : cases) {
    EXPECT_EQ(Column(FactorialDesign({c.vary}), 0), c.levels) << c.vary;
  }
}

// Two properties matter: the text is the shortest one, pinned by the table, and it loses nothing,
// checked on random values. A lossy text would make the scenarios run with values other than those
// designed.
TEST(RealLevelText, IsTheShortestTextTheModelReadsBack) {
  struct Case {
    double value;
    const char* text;
  };
  const Case cases[] = {{0.1, "0.1"},    {1.0 / 3, "0.3333333333333333"},
                        {1e-5, "1e-05"}, {123456789.0, "123456789"},
                        {1e21, "1e+21"}, {-2.5, "-2.5"},
                        {0.0, "0"}};
  for (const Case& c : cases) EXPECT_EQ(RealLevelText(c.value), c.text);

  std::mt19937_64 generator(7);
  for (int i = 0; i < 20000; ++i) {
    // The exponent cycles from -100 to 99, so the 20000 draws cover 100 values at each of 200
    // magnitudes. Scaling by a power of two is exact here, which keeps the full set of random
    // digits in the value.
    const double value = std::ldexp(DrawUnit(generator), static_cast<int>(i % 200) - 100);
    const std::string text = RealLevelText(value);
    // Compared with exact equality, not a tolerance: a difference in the last bit would already be
    // a failure.
    ASSERT_EQ(TextToReal(text), value) << text;
  }
}

TEST(DrawBelow, RejectsTheDrawsThatWouldFavourSmallNumbers) {
  std::mt19937_64 generator(99);
  // With a bound of 1 the sole possible result is 0, and 2^64 mod 1 = 0 means that no draw has to
  // be refused.
  for (int i = 0; i < 100; ++i) EXPECT_EQ(DrawBelow(generator, 1), 0u);

  // For a bound just above 2^63, 2^64 mod bound = 2^63 - 1: about half of all draws are
  // refused, and the result is the first accepted draw less the bound if needed.
  const uint64_t bound = (uint64_t{1} << 63) + 1;
  const uint64_t threshold = (uint64_t{1} << 63) - 1;
  for (int i = 0; i < 20; ++i) {
    // The copy replays the same stream, so the loop below works out independently which draw
    // should be accepted.
    std::mt19937_64 copy = generator;
    uint64_t draw = copy();
    while (draw < threshold) draw = copy();
    // Accepted draws run from 2^63 - 1 to 2^64 - 1, which is exactly 2^63 + 1 values, one full
    // cycle of the bound. Each remainder therefore comes from one draw, and none is favoured.
    EXPECT_EQ(DrawBelow(generator, bound), draw % bound);
    // Equal states prove that both sides consumed the same number of draws. One draw more or less
    // would give the right number here and still shift everything drawn afterwards from that
    // generator.
    EXPECT_EQ(generator, copy);
  }
}

TEST(LatinHypercubeDesign, MatchesTheDocumentedDraws) {
  // Computed independently with a Python implementation of the generator and the procedure.
  const std::string expected =
      "scenario,rep-prob,n-ini,alphas\n"
      "s1,0.5871333642140021,39,-0.29383098980094635\n"
      "s2,0.5603023743252016,182,-0.6311869932116682\n"
      "s3,0.8542183403821897,102,-0.9528439108533724\n"
      "s4,0.781156694894753,76,-0.059908871157795196\n"
      "s5,0.7282225906017504,130,-0.4610102408440646\n";
  // The exact text fixes the order in which random numbers are consumed as well as the arithmetic;
  // changing either would make a recorded seed give another table. For rep-prob the five strata
  // are 0.08 wide, and rows s1 to s5 fall in strata 1, 0, 4, 3 and 2, counting from 0.
  const std::vector<std::string> variables = {"rep-prob=0.5:0.9", "n-ini=10:200", "alphas=-1:1e-3"};
  EXPECT_EQ(FormatScenarioTable(LatinHypercubeDesign(variables, 5, 20240601)), expected);
  EXPECT_NE(FormatScenarioTable(LatinHypercubeDesign(variables, 5, 20240602)), expected);
}

// The strata are recomputed from the cells. Each variable has 50 rows to place, so 50 distinct
// stratum numbers in a set mean that none was hit twice and none was missed.
TEST(LatinHypercubeDesign, HitsEveryStratumOfEveryVariableOnce) {
  constexpr int kRows = 50;
  const DesignTable table =
      LatinHypercubeDesign({"sink=0.25:0.75", "n-ini=1:100", "n-sim=1:50"}, kRows, 3);
  ASSERT_EQ(table.rows.size(), size_t{kRows});
  std::set<int> sink_strata, n_ini_strata, n_sim_values;
  for (const auto& row : table.rows) {
    const double sink = TextToReal(row[0]);
    ASSERT_GE(sink, 0.25);
    // The upper end of a real range is excluded; a value of 0.75 would be given stratum 50 below,
    // one past the last.
    ASSERT_LT(sink, 0.75);
    // Maps the range onto 0 to 50 and rounds down: a sink of 0.5 gives 0.25 / 0.5 * 50 = 25.
    sink_strata.insert(static_cast<int>(std::floor((sink - 0.25) / 0.5 * kRows)));
    const int n_ini = TextToInteger(row[1]);
    ASSERT_TRUE(n_ini >= 1 && n_ini <= 100) << n_ini;
    n_ini_strata.insert((n_ini - 1) / 2);  // 100 integers, 2 to a stratum
    // The range 1:50 holds as many integers as there are rows, so every integer has to appear
    // once, both ends included.
    n_sim_values.insert(TextToInteger(row[2]));
  }
  EXPECT_EQ(sink_strata.size(), size_t{kRows});
  EXPECT_EQ(n_ini_strata.size(), size_t{kRows});
  EXPECT_EQ(n_sim_values.size(), size_t{kRows});
  EXPECT_EQ(*n_sim_values.begin(), 1);
  EXPECT_EQ(*n_sim_values.rbegin(), 50);
}

// Fewer integers than rows is allowed here, unlike in a factorial range, where five levels between
// 1 and 3 are refused. Two of each value account for six of the seven rows, which leaves one row
// over.
TEST(LatinHypercubeDesign, RepeatsIntegersWhenRowsOutnumberThem) {
  const DesignTable table = LatinHypercubeDesign({"max-age=1:3"}, 7, 11);
  std::vector<std::string> values = Column(table, 0);
  for (const char* value : {"1", "2", "3"}) {
    EXPECT_GE(std::count(values.begin(), values.end(), value), 2) << value;
  }
  EXPECT_EQ(values.size(), 7u);
}

// Six rows over three whole years leave two strata for each year, so the counts are exact whatever
// the shuffle.
TEST(LatinHypercubeDesign, DrawsWholeYears) {
  const std::vector<std::string> values = Column(LatinHypercubeDesign({"years=10:12"}, 6, 5), 0);
  for (const char* value : {"10", "11", "12"}) {
    EXPECT_EQ(std::count(values.begin(), values.end(), value), 2) << value;
  }
}

struct BadDesign {
  std::vector<std::string> variables;
  // Chooses the builder: a value is the row count of a Latin hypercube, no value means a factorial
  // design.
  std::optional<int64_t> lhs;
  // The complete text of the error, so a case also fixes which check speaks first when several
  // could.
  std::string message;
};

// GoogleTest finds this overload by argument-dependent lookup and uses it to describe the
// parameter; without it the struct would be printed as raw bytes.
void PrintTo(const BadDesign& c, std::ostream* os) {
  *os << ::testing::PrintToString(c.variables);
}

class BadDesigns : public ::testing::TestWithParam<BadDesign> {};

TEST_P(BadDesigns, AreRefused) {
  const BadDesign& c = GetParam();
  // Tests whether a count is present, not whether it is nonzero, so the case with 0 rows still
  // reaches the Latin hypercube and its own message.
  if (c.lhs) {
    EXPECT_RUN_ERROR(LatinHypercubeDesign(c.variables, *c.lhs, 1), c.message);
  } else {
    EXPECT_RUN_ERROR(FactorialDesign(c.variables), c.message);
  }
}

// Several cases sit right at a limit. 1000 * 1001 = 1001000 rows passes the maximum of 1000000
// although each COUNT is allowed on its own. harvest=0:3:5 asks for five levels where 0 to 3 holds
// four integers, and years=10:20:20 for twenty where there are eleven. The range -1e308:1e308 has
// finite ends, but its width of 2e308 overflows a double. A column that cannot be varied is
// reported before the shape of its levels, as scenario=a with a row count shows.
INSTANTIATE_TEST_SUITE_P(
    Cases, BadDesigns,
    ::testing::Values(
        BadDesign{{"n-ini"},
                  {},
                  "--vary \"n-ini\": expected NAME=FROM:TO:COUNT, NAME=a,b,c or, with --lhs, "
                  "NAME=FROM:TO"},
        BadDesign{{"foo=1,2"}, {}, "--vary \"foo=1,2\": unknown column \"foo\""},
        // A long --vary is echoed cut short, and so is its column name.
        BadDesign{{std::string(100, 'v') + "=1,2"},
                  {},
                  "--vary \"" + std::string(60, 'v') + "...\": unknown column \"" +
                      std::string(60, 'v') + "...\""},
        BadDesign{{"seed=1,2"}, {}, "--vary \"seed=1,2\": \"seed\" cannot be varied"},
        BadDesign{{"scenario=a"}, 3, "--vary \"scenario=a\": \"scenario\" cannot be varied"},
        BadDesign{{"n-ini=1:5"},
                  {},
                  "--vary \"n-ini=1:5\": expected FROM:TO:COUNT (FROM:TO is for --lhs)"},
        BadDesign{{"sink=0:1:2:3"},
                  {},
                  "--vary \"sink=0:1:2:3\": expected FROM:TO:COUNT (FROM:TO is for --lhs)"},
        BadDesign{{"n-ini=1:5:0"},
                  {},
                  "--vary \"n-ini=1:5:0\": COUNT \"0\" is not a whole number from 1 to 1000000"},
        BadDesign{{"sink=0:1:1000001"},
                  {},
                  "--vary \"sink=0:1:1000001\": COUNT \"1000001\" is not a whole number from 1 "
                  "to 1000000"},
        BadDesign{{"sink=0:1:+3"},
                  {},
                  "--vary \"sink=0:1:+3\": COUNT \"+3\" is not a whole number from 1 to 1000000"},
        // Event options: the numeric ones only, their levels read as the table reads them.
        BadDesign{{"catastrophe=0.1:0:1"},
                  {},
                  "--vary \"catastrophe=0.1:0:1\": \"catastrophe\" cannot be varied"},
        BadDesign{{"supplement=5@1,1"},
                  3,
                  "--vary \"supplement=5@1,1\": \"supplement\" cannot be varied"},
        BadDesign{{"harvest=10%:20%:3"},
                  {},
                  "--vary \"harvest=10%:20%:3\": \"10%\" is not a whole number, 0 or more"},
        BadDesign{{"harvest=0:3:5"},
                  {},
                  "--vary \"harvest=0:3:5\": 5 different integer levels do not fit between 0 "
                  "and 3"},
        BadDesign{{"ev-surv=0.1,x"},
                  {},
                  "--vary \"ev-surv=0.1,x\": \"x\" is not a standard deviation, 0 or more"},
        BadDesign{{"harvest=10,"},
                  {},
                  "--vary \"harvest=10,\": the level is empty; harvest takes N or F% (animals or "
                  "a percentage), optionally @Y1-Y2 or @Y1-Y2/K"},
        BadDesign{{"harvest-min-age=a:3"},
                  4,
                  "--vary \"harvest-min-age=a:3\": \"a\" is not a whole number, 0 or more"},
        BadDesign{{"n-ini=1.5:5:3"}, {}, "--vary \"n-ini=1.5:5:3\": \"1.5\" is not an integer"},
        BadDesign{{"sink=0:1,5:3"}, {}, "--vary \"sink=0:1,5:3\": \"1,5\" is not a number"},
        BadDesign{{"sink=0.5,abc"}, {}, "--vary \"sink=0.5,abc\": \"abc\" is not a number"},
        BadDesign{{"n-sim=1,,3"}, {}, "--vary \"n-sim=1,,3\": \"\" is not an integer"},
        BadDesign{{"sink=1e999:1:2"}, {}, "--vary \"sink=1e999:1:2\": \"1e999\" is out of range"},
        BadDesign{{"map=a.txt,"}, {}, "--vary \"map=a.txt,\": the file name is empty"},
        BadDesign{{"n-ini=1:3:5"},
                  {},
                  "--vary \"n-ini=1:3:5\": 5 different integer levels do not fit between 1 and 3"},
        BadDesign{{"n-ini=1,2", "sink=0.5", "n-ini=3,4"},
                  {},
                  "--vary \"n-ini=3,4\": \"n-ini\" is already varied"},
        BadDesign{
            {"n-ini=1:1000:1000", "sink=0:1:1001"}, {}, "the design has more than 1000000 rows"},
        BadDesign{{"map=a,b"},
                  3,
                  "--vary \"map=a,b\": a Latin hypercube draws numbers; vary the map without "
                  "--lhs"},
        BadDesign{{"sink=0:1:3"}, 3, "--vary \"sink=0:1:3\": expected FROM:TO with --lhs"},
        BadDesign{{"sink=0.5"}, 3, "--vary \"sink=0.5\": expected FROM:TO with --lhs"},
        BadDesign{{"sink=0.9:0.1"}, 3, "--vary \"sink=0.9:0.1\": FROM is greater than TO"},
        BadDesign{{"n-ini=x:5"}, 3, "--vary \"n-ini=x:5\": \"x\" is not an integer"},
        BadDesign{{"sink=-1e308:1e308"}, 3, "--vary \"sink=-1e308:1e308\": the range is too wide"},
        BadDesign{{"sink=0:1", "sink=0:2"}, 3, "--vary \"sink=0:2\": \"sink\" is already varied"},
        BadDesign{{"sink=0:1"}, 0, "the Latin hypercube needs 1 to 1000000 rows, not 0"},
        // The batch's options: whole years, files as lists, no start cell.
        BadDesign{{"years=0:100:3"},
                  {},
                  "--vary \"years=0:100:3\": \"0\" is not a number of years (a whole number "
                  "from 1 to 10000)"},
        BadDesign{{"years=10,,30"},
                  {},
                  "--vary \"years=10,,30\": \"\" is not a number of years (a whole number from 1 "
                  "to 10000)"},
        BadDesign{{"years=10:20:20"},
                  {},
                  "--vary \"years=10:20:20\": 20 different integer levels do not fit between 10 "
                  "and 20"},
        BadDesign{{"years=5:20001"},
                  3,
                  "--vary \"years=5:20001\": \"20001\" is not a number of years (a whole number "
                  "from 1 to 10000)"},
        BadDesign{{"start=1,2"}, {}, "--vary \"start=1,2\": \"start\" cannot be varied"},
        BadDesign{{"landscape=a.csv,"}, {}, "--vary \"landscape=a.csv,\": the file name is empty"},
        BadDesign{{"start_grid=a.txt,b.txt"},
                  3,
                  "--vary \"start_grid=a.txt,b.txt\": a Latin hypercube draws numbers; vary "
                  "start_grid without --lhs"}));

// The design command, parsed as the command line parses it.
struct Outcome {
  // As returned by RunDesign: 0 when the table was written, 1 when the output file could not be
  // written, 2 when the design was refused.
  int status;
  std::string out;
  std::string err;
};

// Arguments the parser rejects never become an Outcome: app.parse throws CLI::ParseError straight
// through to the test. RunDesign is reached after a successful parse and reports through its
// status and the two streams.
Outcome RunDesignCommand(std::vector<std::string> args) {
  CLI::App app;
  DesignOptions options;
  AddDesignCommand(app, options);
  args.insert(args.begin(), "design");
  // CLI11 takes the arguments of a vector from its back, so they must be reversed. The subcommand
  // name, inserted first, ends up last and is read first.
  std::reverse(args.begin(), args.end());
  app.parse(args);
  std::ostringstream out, err;
  const int status = RunDesign(options, out, err);
  return {status, out.str(), err.str()};
}

// A replicate count that is not varied becomes a constant last column n-sim, the same under both
// spellings of the option.
TEST(DesignCommand, WritesTheTableWithItsReplicates) {
  const std::string expected =
      "scenario,sink,n-sim\n"
      "s1,0.5,20\n"
      "s2,0.75,20\n";
  for (const char* option : {"--n-sim", "--replicates"}) {
    const Outcome outcome = RunDesignCommand({"--vary", "sink=0.5,0.75", option, "20"});
    EXPECT_EQ(outcome.status, 0) << outcome.err;
    EXPECT_EQ(outcome.out, expected);
    EXPECT_EQ(outcome.err, "");
  }

  TempDir dir;
  const Outcome outcome = RunDesignCommand({"--vary=sink=0.5,0.75", "--n-sim=20", "--out=t.csv"});
  EXPECT_EQ(outcome.status, 0) << outcome.err;
  // With --out the table goes to the file and standard output stays empty.
  EXPECT_EQ(outcome.out, "");
  EXPECT_EQ(ReadFile("t.csv"), expected);

  const Outcome unwritable = RunDesignCommand({"--vary=sink=0.5", "--out=none/t.csv"});
  // A failure to write has status 1, which sets it apart from a refused design with status 2.
  EXPECT_EQ(unwritable.status, 1);
  EXPECT_EQ(unwritable.err, "error: cannot write none/t.csv: No such file or directory\n");
}

// A horizon varies like any integer parameter, and the table reads its levels back.
TEST(DesignCommand, VariesTheYears) {
  for (const char* vary : {"years=10,50,100", "years=10:100:3"}) {
    const Outcome outcome = RunDesignCommand({"--vary", vary, "--vary", "sink=0.5,0.75"});
    EXPECT_EQ(outcome.status, 0) << outcome.err;
    // The list names 50 itself, whereas the range 10:100:3 puts its middle level at (10 + 100) / 2
    // = 55. All other cells agree, so one expected text serves both.
    const std::string middle = std::string(vary).find(':') == std::string::npos ? "50" : "55";
    EXPECT_EQ(outcome.out,
              "scenario,years,sink\n"
              "s1,10,0.5\n"
              "s2,10,0.75\n"
              "s3," +
                  middle +
                  ",0.5\n"
                  "s4," +
                  middle +
                  ",0.75\n"
                  "s5,100,0.5\n"
                  "s6,100,0.75\n");
    // The scenario holds its years as text, and ParseYears turns that into a number. Index 5 is
    // s6, a row with the last horizon.
    EXPECT_EQ(ParseYears(ReadScenarioText(outcome.out, "t.csv")[5].options->years), 100);
  }
}

// A target width varies as a real and max-sim as a whole number; a level outside their ranges
// is refused with the table's message.
TEST(DesignCommand, VariesTheTarget) {
  // The width steps by (0.25 - 0.05) / 2 = 0.1 and must print as 0.15, free of rounding digits. A
  // COUNT of 2 gives just the two ends, 100 and 201.
  const Outcome outcome =
      RunDesignCommand({"--vary", "target_width=0.05:0.25:3", "--vary", "max_sim=100:201:2"});
  ASSERT_EQ(outcome.status, 0) << outcome.err;
  EXPECT_EQ(outcome.out,
            "scenario,target_width,max_sim\n"
            "s1,0.05,100\n"
            "s2,0.05,201\n"
            "s3,0.15,100\n"
            "s4,0.15,201\n"
            "s5,0.25,100\n"
            "s6,0.25,201\n");
  const std::vector<Scenario> rows = ReadScenarioText(outcome.out, "t.csv");
  EXPECT_EQ(rows[2].options->target_width, "0.15");
  EXPECT_EQ(rows[5].options->max_sim, "201");
  const Outcome wide = RunDesignCommand({"--vary", "target_width=0.5,2"});
  // Levels are checked while the design is built, so a bad width gives status 2 and is not left
  // for the reader of the table to find.
  EXPECT_EQ(wide.status, 2);
  EXPECT_EQ(wide.err,
            "error: --vary \"target_width=0.5,2\": \"2\" is not a width (a number above 0, at "
            "most 1)\n");
}

// The numeric event options vary as their kind says: standard deviations and correlations as
// reals, a harvest's animals and least age as whole numbers; a list takes a harvest's every
// form. The table reads back into the events.
TEST(DesignCommand, VariesTheNumericEventOptions) {
  const Outcome outcome =
      RunDesignCommand({"--vary", "ev-surv=0:0.1:3", "--vary", "harvest=0:25:3", "--vary",
                        "harvest-min-age=1,2", "--vary", "ev-corr=-0.5"});
  ASSERT_EQ(outcome.status, 0) << outcome.err;
  const std::vector<Scenario> scenarios = ReadScenarioText(outcome.out, "t.csv");
  // 3 survival levels * 3 harvests * 2 least ages * 1 correlation = 18 rows, with ev-surv changing
  // every six rows and harvest every two.
  ASSERT_EQ(scenarios.size(), 18u);
  // Cuts the output just after its second newline, which leaves the header and the first row.
  EXPECT_EQ(outcome.out.substr(0, outcome.out.find('\n', outcome.out.find('\n') + 1) + 1),
            "scenario,ev-surv,harvest,harvest-min-age,ev-corr\ns01,0,0,1,-0.5\n");
  // The last row carries the last level of every variable, so its events show each upper end after
  // parsing.
  const ScenarioOptions& last = *scenarios[17].options;
  EXPECT_EQ(last.events.EV_SURV, 0.1);
  EXPECT_EQ(last.events.EV_CORR, -0.5);
  EXPECT_EQ(last.events.HARVEST->animals, 25);
  EXPECT_EQ(last.events.HARVEST->min_age, 2);
  // Row index 2 is the first with the middle harvest, (0 + 25) / 2 = 12.5, which a whole number of
  // animals cannot hold.
  EXPECT_EQ(scenarios[2].options->event_texts[5], "13");  // 12.5 rounded away from 0
  // Row index 6 is the first with the middle ev-surv, since the other three variables make blocks
  // of six rows.
  EXPECT_EQ(scenarios[6].options->event_texts[0], "0.05");

  const DesignTable lhs = LatinHypercubeDesign({"harvest=5:9", "ev-rep=0:0.2"}, 5, 3);
  const std::vector<std::string> drawn = Column(lhs, 0);
  const std::set<std::string> animals(drawn.begin(), drawn.end());
  // Five rows over the five integers 5 to 9 draw each of them once; the set removes the dependence
  // on the shuffled order.
  EXPECT_EQ(animals, (std::set<std::string>{"5", "6", "7", "8", "9"}));
  // A list accepts percentages and year spans as typed, though a range does not: 10%:20%:3 is
  // among the refused designs above.
  EXPECT_EQ(FactorialDesign({"harvest=10,10%@5-50/5"}).rows,
            (std::vector<std::vector<std::string>>{{"10"}, {"10%@5-50/5"}}));
}

// Without --seed the command picks one and reports it on the error stream, which keeps the table
// on standard output clean. The reported number has to be enough to reproduce the table exactly.
TEST(DesignCommand, ReportsTheClockSeedOfALatinHypercube) {
  const Outcome first =
      RunDesignCommand({"--lhs", "4", "--vary", "sink=0:1", "--vary", "n-ini=1:9"});
  ASSERT_EQ(first.status, 0) << first.err;
  ASSERT_EQ(first.err.rfind("seed: ", 0), 0u) << first.err;
  ASSERT_EQ(first.err.back(), '\n');
  // Drops the 6 characters of "seed: " and the final newline, 7 in all, leaving the bare number.
  const std::string seed = first.err.substr(6, first.err.size() - 7);
  const Outcome again =
      RunDesignCommand({"--lhs", "4", "--seed", seed, "--vary", "sink=0:1", "--vary", "n-ini=1:9"});
  EXPECT_EQ(again.status, 0);
  // A seed the user gave is not reported back.
  EXPECT_EQ(again.err, "");
  EXPECT_EQ(again.out, first.out);
  // Five newlines are the header and the four rows asked for with --lhs.
  EXPECT_EQ(std::count(first.out.begin(), first.out.end(), '\n'), 5);
}

// The options are filled in directly, without the parser. That is how RunDesign's own check of a
// seed without a seeded design is reached, because on the command line the parser already refuses
// that combination by throwing.
TEST(DesignCommand, RefusesOptionsThatDescribeNoDesign) {
  struct Case {
    std::vector<std::string> vary;
    std::optional<int64_t> lhs;
    std::optional<uint64_t> seed;
    std::optional<std::string> n_sim;
    std::string message;
  };
  const Case cases[] = {
      {{}, {}, {}, {}, "no --vary given: name at least one column to vary"},
      {{"sink=0:1"}, {}, 5, {}, "--seed requires --lhs, --morris or --sobol"},
      {{"sink=0.5"}, {}, {}, "many", "--n-sim: \"many\" is not an integer"},
      {{"n-sim=1,2"}, {}, {}, "3", "--n-sim cannot be given when n-sim is varied"},
      {{"n-sim=1:5"}, 3, {}, "3", "--n-sim cannot be given when n-sim is varied"},
      {{"sink"},
       {},
       {},
       {},
       "--vary \"sink\": expected NAME=FROM:TO:COUNT, NAME=a,b,c or, with --lhs, NAME=FROM:TO"},
      {{"sink=0:1"}, -2, {}, {}, "the Latin hypercube needs 1 to 1000000 rows, not -2"},
  };
  for (const Case& c : cases) {
    DesignOptions options;
    options.vary = c.vary;
    options.lhs = c.lhs;
    options.seed = c.seed;
    options.n_sim = c.n_sim;
    std::ostringstream out, err;
    EXPECT_EQ(RunDesign(options, out, err), 2) << c.message;
    EXPECT_EQ(err.str(), "error: " + c.message + "\n");
    // A refused design must leave the output empty, so that no partial table can be taken for a
    // result.
    EXPECT_EQ(out.str(), "");
  }
}

// The sensitivity designs as the command line gives them, with the same seed the same table.
TEST(DesignCommand, ParsesTheSensitivityDesigns) {
  const Outcome morris =
      RunDesignCommand({"--morris", "3", "--levels", "6", "--seed", "4", "--vary", "sink=0:1",
                        "--vary", "n-ini=10:60", "--set", "map=m.txt"});
  ASSERT_EQ(morris.status, 0) << morris.err;
  DesignTable table = MorrisDesign({"sink=0:1", "n-ini=10:60"}, 3, 6, 4);
  // The --set column is added after the design has been made, so it is constant over all rows and
  // stands behind the varied columns.
  SetColumns(table, {"map=m.txt"});
  EXPECT_EQ(morris.out, FormatScenarioTable(table));

  const Outcome sobol =
      RunDesignCommand({"--sobol", "4", "--seed=8", "--vary=sink=0:1", "--replicates", "2"});
  ASSERT_EQ(sobol.status, 0) << sobol.err;
  table = SaltelliDesign({"sink=0:1"}, 4, 8);
  // The expected table gets its n-sim column by hand, which shows that --replicates appends a last
  // column and leaves the Saltelli draws unchanged.
  table.columns.push_back("n-sim");
  for (auto& row : table.rows) row.push_back("2");
  EXPECT_EQ(sobol.out, FormatScenarioTable(table));

  const Outcome oat =
      RunDesignCommand({"--oat", "--vary", "sink=0:1:3", "--base", "sink=1", "--set", "n-ini=30"});
  ASSERT_EQ(oat.status, 0) << oat.err;
  // The base comes first, then one row for each level that differs from it. Level 1 of sink equals
  // the base and is not repeated, so three levels give three rows.
  EXPECT_EQ(oat.out,
            "scenario,sink,n-ini\n"
            "s1,1,30\n"
            "s2,0,30\n"
            "s3,0.5,30\n");

  // A one-at-a-time design draws nothing at random, and a seed with it is refused by the parser.
  EXPECT_THROW(
      RunDesignCommand({"--oat", "--seed", "1", "--vary", "sink=0.5", "--base", "sink=0.5"}),
      CLI::ParseError);
  // --base takes one assignment each time it is given, so the loose "n-ini=1" is an error and not
  // a second base value.
  EXPECT_THROW(RunDesignCommand({"--oat", "--base", "sink=0.5", "n-ini=1", "--vary", "sink=0.5"}),
               CLI::ParseError);
}

// If --vary took several values, a forgotten second --vary would pass unnoticed. The other two
// cases are a seed without a random design and a negative seed, both stopped by the parser before
// RunDesign is called.
TEST(DesignCommand, TakesOneVariableAfterEachVary) {
  EXPECT_THROW(RunDesignCommand({"--vary", "sink=0.5", "n-ini=1"}), CLI::ParseError);
  EXPECT_THROW(RunDesignCommand({"--seed", "1", "--vary", "sink=0.5"}), CLI::ParseError);
  EXPECT_THROW(RunDesignCommand({"--lhs", "2", "--seed", "-1", "--vary", "sink=0:1"}),
               CLI::ParseError);
}

}  // namespace
}  // namespace marlune
