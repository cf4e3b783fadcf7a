#include "cli/cli.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "common/temp_dir.hpp"

namespace marlune {
namespace {

namespace fs = std::filesystem;

struct Outcome {
  int status;
  std::string out;
  std::string err;
};

Outcome RunCli(std::vector<std::string> args, bool terminal = false) {
  args.insert(args.begin(), "marlune-cli");
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  std::ostringstream out, err;
  const int status = RunCommandLine(static_cast<int>(argv.size()), argv.data(), out, err, terminal);
  return {status, out.str(), err.str()};
}

std::string SmallMap() {
  std::string map = "15 15\n";
  for (int y = 0; y < 15; ++y) map += "2 2 2 1 2 2 2 2 0 2 2 2 2 2 2\n";
  return map;
}

// Each golden folder holds a map, the options of a batch, the file it must write and its result.
class Golden : public ::testing::TestWithParam<std::string> {};

TEST_P(Golden, WritesTheExpectedFileAndResult) {
  const fs::path folder = fs::path(MARLUNE_GOLDEN_DIR) / GetParam();
  TempDir dir;
  fs::copy_file(folder / "map.txt", "map.txt");
  std::vector<std::string> args;
  std::istringstream words(ReadFile((folder / "args").string()));
  for (std::string word; words >> word;) args.push_back(word);

  const Outcome outcome = RunCli(args);
  std::string result = ReadFile((folder / "result").string());
  while (!result.empty() && result.back() == '\n') result.pop_back();
  if (result.rfind("error: ", 0) == 0) {
    EXPECT_EQ(outcome.status, 1);
    EXPECT_NE(outcome.err.find(result + "\n"), std::string::npos) << outcome.err;
  } else {
    EXPECT_EQ(outcome.status, 0) << outcome.err;
    EXPECT_EQ(outcome.out, result + "\n");
  }
  EXPECT_TRUE(ReadFile("output.txt") == ReadFile((folder / "output.txt").string()))
      << "output.txt differs from the golden file";
}

INSTANTIATE_TEST_SUITE_P(Cases, Golden,
                         ::testing::Values("defaults-5-runs", "fractional-exponents",
                                           "map-too-small", "short-walks",
                                           "sink-heavy-extinctions"));

TEST(CommandLine, SameSeedSameFileAndTheSeedIsReported) {
  TempDir dir;
  WriteFile("map.txt", SmallMap());
  const Outcome first = RunCli({"--seed", "4294967295", "--n-sim=3"});
  ASSERT_EQ(first.status, 0) << first.err;
  EXPECT_EQ(first.err.rfind("seed: 4294967295\n", 0), 0u) << first.err;
  EXPECT_NE(first.err.find("run 3 of 3\n"), std::string::npos) << first.err;
  const std::string file = ReadFile("output.txt");
  EXPECT_EQ(std::count(file.begin(), file.end(), '\n'), 400);
  EXPECT_EQ(RunCli({"--seed=4294967295", "--n-sim", "3"}).status, 0);
  EXPECT_EQ(ReadFile("output.txt"), file);
}

TEST(CommandLine, ClockSeedIsPrintedAndRepeatsTheBatch) {
  TempDir dir;
  WriteFile("map.txt", SmallMap());
  const Outcome clock = RunCli({"--output", "a.txt"});
  ASSERT_EQ(clock.status, 0) << clock.err;
  ASSERT_EQ(clock.err.rfind("seed: ", 0), 0u);
  const std::string seed = clock.err.substr(6, clock.err.find('\n') - 6);
  EXPECT_EQ(RunCli({"--seed", seed, "--output", "b.txt"}).status, 0);
  EXPECT_EQ(ReadFile("a.txt"), ReadFile("b.txt"));
  EXPECT_FALSE(fs::exists("output.txt"));
}

TEST(CommandLine, TextsAreConvertedAsTheWindowConvertsThem) {
  TempDir dir;
  WriteFile("map.txt", SmallMap());
  // Not a number: no run, an empty file, success.
  for (const char* runs : {"--n-sim=abc", "--n-sim=1 ", "--n-sim=0", "--n-sim=-2"}) {
    const Outcome o = RunCli({"--seed=1", runs});
    EXPECT_EQ(o.status, 0) << runs;
    EXPECT_EQ(o.out, "") << runs;
    EXPECT_EQ(ReadFile("output.txt"), "") << runs;
  }
  // No initial population: every run is extinct from year 1.
  const Outcome empty = RunCli({"--seed=1", "--n-ini=100 ", "--n-sim=$2"});
  EXPECT_EQ(empty.status, 0);
  EXPECT_EQ(empty.out, "extinction probability: 1.00\n");
  // Negative values pass in both forms.
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"--betas=-0.5"}, std::vector<std::string>{"--betas", "-0.5"}}) {
    const Outcome o = RunCli(args);
    EXPECT_EQ(o.status, 1);
    EXPECT_NE(o.err.find("error: Invalid argument\n"), std::string::npos) << o.err;
  }
}

TEST(CommandLine, RunTimeErrorsExitWithStatusOne) {
  TempDir dir;
  WriteFile("map.txt", SmallMap());
  WriteFile("small.txt", "10 20\n");
  const std::pair<std::vector<std::string>, std::string> cases[] = {
      {{"--betas=-1"}, "Division by zero"},
      {{"--betas=-0.5"}, "Invalid argument"},
      {{"--sink=1e400"}, "Floating point overflow"},
      {{"--avg-steps=-710"}, "Floating point overflow"},
      {{"--map=missing.txt"}, "File not found"},
      {{"--map=nofolder/map.txt"}, "Invalid filename"},
      {{"--map="}, "File not found"},
      {{"--map=small.txt"}, "Range check error"},
      {{"--output=nofolder/out.txt"}, "Invalid filename"},
  };
  for (const auto& [args, message] : cases) {
    const Outcome o = RunCli(args);
    EXPECT_EQ(o.status, 1) << message;
    EXPECT_EQ(o.out, "") << message;
    EXPECT_NE(o.err.find("error: " + message + "\n"), std::string::npos) << o.err;
  }
}

TEST(CommandLine, BadOptionsGiveUsageAndStatusTwo) {
  TempDir dir;
  for (const std::vector<std::string>& args : {std::vector<std::string>{"--no-such-option"},
                                               {"--seed"},
                                               {"--seed=-1"},
                                               {"--seed=4294967296"},
                                               {"--seed=abc"},
                                               {"stray"}}) {
    const Outcome o = RunCli(args);
    EXPECT_EQ(o.status, 2) << args[0];
    EXPECT_NE(o.err.find("--avg-steps"), std::string::npos) << "usage shown for " << args[0];
    EXPECT_FALSE(fs::exists("output.txt"));
  }
  const Outcome help = RunCli({"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_NE(help.out.find("--n-ini"), std::string::npos);
}

TEST(CommandLine, ProgressBarOnATerminal) {
  TempDir dir;
  WriteFile("map.txt", SmallMap());
  const Outcome o = RunCli({"--seed=3", "--n-sim=2"}, true);
  ASSERT_EQ(o.status, 0);
  EXPECT_NE(o.err.find("] run 2 of 2"), std::string::npos) << o.err;
  EXPECT_NE(o.err.find('\r'), std::string::npos);
}

TEST(CommandLine, BundledMapRunsWithTheDefaults) {
  TempDir dir;
  fs::copy_file(fs::path(MARLUNE_SOURCE_DIR) / "map.txt", "map.txt");
  const Outcome o = RunCli({"--seed=42"});
  EXPECT_EQ(o.status, 0) << o.err;
  EXPECT_EQ(o.out.rfind("extinction probability: ", 0), 0u);
}

}  // namespace
}  // namespace marlune
