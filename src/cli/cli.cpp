#include "cli/cli.hpp"

#include <CLI/CLI.hpp>
#include <cstdint>
#include <new>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "model/model.hpp"

namespace marlune {

namespace {

// The display of the command line: no charts, a progress report after each run, and the
// extinction probability kept for the final line.
class ConsoleDisplay : public Display {
 public:
  ConsoleDisplay(const Model& model, std::ostream& err, bool terminal)
      : model_(model), err_(err), terminal_(terminal) {}

  void ClearSeries(Series) override {}
  void AppendPoint(Series, double, double) override {}
  double UpperBound() const override { return upper_bound_; }
  void SetUpperBound(double value) override { upper_bound_ = value; }
  void SetMemoText(const std::string& text) override {
    memo_ = text;
    ReportRun();
  }
  void ProcessMessages() override {}

  const std::optional<std::string>& memo() const { return memo_; }
  void Finish() const {
    if (terminal_ && memo_) err_ << '\n';
  }

 private:
  void ReportRun() {
    const int32_t run = model_.CURRENT_SIM;
    const int32_t runs = model_.N_SIM;
    if (!terminal_) {
      err_ << "run " << run << " of " << runs << '\n';
      return;
    }
    constexpr int kWidth = 30;
    const int filled = static_cast<int>(static_cast<int64_t>(run) * kWidth / runs);
    err_ << "\r[" << std::string(filled, '#') << std::string(kWidth - filled, ' ') << "] run "
         << run << " of " << runs << std::flush;
  }

  const Model& model_;
  std::ostream& err_;
  bool terminal_;
  double upper_bound_ = 0;
  std::optional<std::string> memo_;
};

}  // namespace

int RunCommandLine(int argc, char** argv, std::ostream& out, std::ostream& err,
                   bool err_is_terminal) {
  CLI::App app{"Runs one batch of the population model and writes the yearly counts to a file."};
  app.name("marlune-cli");
  std::optional<uint32_t> seed;
  Model model;
  ParameterTexts texts;
  app.add_option("--seed", seed, "seed of the generator (0..4294967295); default: the clock");
  app.add_option("--output", model.FILE_NAME, "output file")->capture_default_str();
  app.add_option("--map", texts.MAPNAME, "habitat map file")->capture_default_str();
  struct Text {
    const char* name;
    std::string* value;
    const char* help;
  };
  const Text options[] = {
      {"--n-ini", &texts.N_INI, "initial population size"},
      {"--rep-prob", &texts.REP_PROB, "maximum reproduction probability Rmax"},
      {"--surv-prob", &texts.SURV_PROB, "maximum survival probability Smax"},
      {"--max-age", &texts.MAX_AGE, "maximum age"},
      {"--n-sim", &texts.N_SIM, "number of simulations"},
      {"--alphas", &texts.ALPHAS, "AlphaS"},
      {"--betas", &texts.BETAS, "BetaS"},
      {"--alphar", &texts.ALPHAR, "AlphaR"},
      {"--betar", &texts.BETAR, "BetaR"},
      {"--sett-prob", &texts.SETT_PROB, "maximum settlement probability Dmax"},
      {"--alphad", &texts.ALPHAD, "AlphaD"},
      {"--betad", &texts.BETAD, "BetaD"},
      {"--avg-steps", &texts.AVG_STEPS, "average number of steps per year"},
      {"--sink", &texts.SINK, "sink factor in low quality habitat"},
  };
  for (const Text& option : options) {
    app.add_option(option.name, *option.value, option.help)->capture_default_str();
  }
  // "--map=" names an empty text; the parser would take the next word instead, so it is
  // handed over as an option followed by an empty value. The parser wants the words reversed.
  std::vector<std::string> words;
  for (int i = argc - 1; i >= 1; --i) {
    const std::string word = argv[i];
    if (word.size() > 3 && word.rfind("--", 0) == 0 && word.back() == '=') {
      words.emplace_back();
      words.push_back(word.substr(0, word.size() - 1));
    } else {
      words.push_back(word);
    }
  }
  try {
    app.parse(words);
  } catch (const CLI::CallForHelp&) {
    out << app.help();
    return 0;
  } catch (const CLI::ParseError& e) {
    err << "marlune-cli: " << e.what() << '\n' << app.help();
    return 2;
  }

  ConsoleDisplay display(model, err, err_is_terminal);
  try {
    err << "seed: " << model.SEED(seed) << '\n';
    model.RUN(texts, display);
  } catch (const RunError& e) {
    display.Finish();
    err << "error: " << e.what() << '\n';
    return 1;
  } catch (const std::bad_alloc&) {
    display.Finish();
    err << "error: " << msg::kOutOfMemory << '\n';
    return 1;
  }
  display.Finish();
  if (display.memo()) out << "extinction probability: " << *display.memo() << '\n';
  return 0;
}

}  // namespace marlune
