#pragma once

#include <CLI/CLI.hpp>
#include <cstdint>
#include <string>

#include "compare/compare_command.hpp"
#include "sensitivity/analyze_command.hpp"
#include "sweep/design_command.hpp"
#include "sweep/sweep_command.hpp"

namespace marlune {

// The command-line parser's side of the commands that marlune-cli and marlune-mpi share: the
// checks of their numeric options and the registration of the design, sweep, merge and status
// commands. The commands themselves run without the parser, in the sweep library.

// A check for an option that is a whole number from min to max in decimal digits, failing with
// `rule`. It also hands the parser the value without leading zeros, which the parser would
// otherwise read as octal.
CLI::Validator DecimalOption(uint64_t min, uint64_t max, const std::string& rule);

// The check of a --seed option: 0 to max (a batch's or a sweep's largest seed).
CLI::Validator SeedOption(uint64_t max);

// The --quasi option of a command, its text into `text`. ReadQuasi reads it once the command
// line is parsed, rather than the parser, so that a bad threshold gets the command's own
// message and exit status.
CLI::Option* AddQuasiOption(CLI::App& app, std::string& text,
                            const std::string& help = "quasi-extinction threshold (0: off)");

// Registers "sweep", "merge" and "status" on `parent`.
struct SweepCommands {
  CLI::App* sweep;
  CLI::App* merge;
  CLI::App* status;
};
SweepCommands AddSweepCommands(CLI::App& parent, SweepOptions& options);

// Registers the subcommand "design" and its options on `parent`; the parsed values go to
// `options`, which must outlive the parse.
CLI::App* AddDesignCommand(CLI::App& parent, DesignOptions& options);

// Registers the subcommand "analyze" and its options on `parent`.
CLI::App* AddAnalyzeCommand(CLI::App& parent, AnalyzeOptions& options);

// Registers the subcommand "compare" and its options on `parent`.
CLI::App* AddCompareCommand(CLI::App& parent, CompareOptions& options);

}  // namespace marlune
