// Runs one batch of the population model with the default parameters on a map and prints the
// count of every year of every run as it happens, then the batch's summary. The model writes
// the batch's output file, output.txt, into the working folder as well.
// Usage: marlune_embed MAP SEED RUNS
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <iostream>
#include <string>
#include <vector>

#include "analysis/batch_summary.hpp"
#include "analysis/report.hpp"
#include "model/display.hpp"
#include "model/error.hpp"
#include "model/model.hpp"

// Watches the batch: the model calls YearEnded after each year of each run.
class YearlyCounts : public marlune::QuietDisplay {
 public:
  void YearEnded(const marlune::Model& model, int32_t year) override {
    std::cout << model.CURRENT_SIM << ' ' << year << ' ' << model.POPULATIONSIZE << '\n';
    if (year == marlune::MAX_YEARS) runs.push_back(marlune::CountsOfLastRun(model));
  }
  std::vector<marlune::YearCounts> runs;
};

int main(int argc, char** argv) {
  char* end = nullptr;
  const unsigned long seed = argc == 4 ? std::strtoul(argv[2], &end, 10) : 0;
  if (argc != 4 || end == argv[2] || *end != '\0' || seed > UINT32_MAX) {
    std::cerr << "usage: marlune_embed MAP SEED RUNS (a SEED from 0 to 4294967295)\n";
    return 2;
  }
  marlune::ParameterTexts parameters;  // the defaults but for the map and the number of runs
  parameters.MAPNAME = argv[1];
  parameters.N_SIM = argv[3];
  marlune::Model model;
  YearlyCounts counts;
  try {
    model.SEED(static_cast<uint32_t>(seed));
    model.RUN(parameters, counts);
  } catch (const marlune::RunError& error) {
    std::cerr << "marlune_embed: " << error.Describe() << '\n';
    return 1;
  } catch (const std::exception& error) {
    std::cerr << "marlune_embed: " << error.what() << '\n';
    return 2;
  }
  std::cout << marlune::HumanReport(marlune::Summarize(counts.runs, 0));
}
