// Runs one batch of the population model with the default parameters on a map and prints the
// count of every year of every run as it happens, then the batch's summary. The batch goes
// through a batch request, as the command line's does: the request names the map, the number
// of runs and the output file (output.txt, in the working folder), and the result holds the
// summary and the report.
// Usage: marlune_embed MAP SEED RUNS
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <iostream>
#include <string>

#include "model/error.hpp"
#include "model/observer.hpp"
#include "request/batch_request.hpp"

// Follows the batch: it hears of the end of each year of each run.
class YearlyCounts : public marlune::BatchObserver {
 public:
  void YearEnded(const marlune::YearView& view) override {
    std::cout << view.run << ' ' << view.year << ' ' << view.count << '\n';
  }
};

int main(int argc, char** argv) {
  char* end = nullptr;
  const unsigned long seed = argc == 4 ? std::strtoul(argv[2], &end, 10) : 0;
  if (argc != 4 || end == argv[2] || *end != '\0' || seed > UINT32_MAX) {
    std::cerr << "usage: marlune_embed MAP SEED RUNS (a SEED from 0 to 4294967295)\n";
    return 2;
  }
  marlune::BatchRequest request;  // the defaults but for the map and the number of runs
  request.texts.MAPNAME = argv[1];
  request.texts.N_SIM = argv[3];
  request.seed = static_cast<uint32_t>(seed);
  // Options beside the parameters go by their names, as on the command line:
  // request.options = {{"years", "50"}, {"harvest", "10%@5-40"}};
  YearlyCounts counts;
  marlune::BatchHooks hooks;
  hooks.observers.push_back(&counts);
  try {
    const marlune::BatchResult result = marlune::RunBatch(request, hooks);
    std::cout << result.HumanText();
  } catch (const marlune::RunError& error) {
    std::cerr << "marlune_embed: " << error.Describe() << '\n';
    return 1;
  } catch (const std::exception& error) {
    std::cerr << "marlune_embed: " << error.what() << '\n';
    return 2;
  }
}
