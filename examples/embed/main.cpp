// Runs one batch of the population model with the default parameters on a map and prints the
// count of every year of every run as it happens, then the batch's summary. The batch writes
// its output file, output.txt, into the working folder as well, because this program attaches
// the writer of that file.
// Usage: marlune_embed MAP SEED RUNS
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <iostream>
#include <string>

#include "analysis/batch_summary.hpp"
#include "analysis/report.hpp"
#include "model/batch.hpp"
#include "model/error.hpp"
#include "model/output_file.hpp"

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
  marlune::ParameterTexts parameters;  // the defaults but for the map and the number of runs
  parameters.MAPNAME = argv[1];
  parameters.N_SIM = argv[3];
  marlune::Batch batch;
  YearlyCounts counts;
  marlune::OutputFileWriter output("output.txt");
  marlune::BatchRecorder recorder;  // the runs' counts, for the summary
  batch.Attach(counts);
  batch.Attach(output);
  batch.Attach(recorder);
  try {
    batch.SEED(static_cast<uint32_t>(seed));
    batch.RUN(parameters);
  } catch (const marlune::RunError& error) {
    std::cerr << "marlune_embed: " << error.Describe() << '\n';
    return 1;
  } catch (const std::exception& error) {
    std::cerr << "marlune_embed: " << error.what() << '\n';
    return 2;
  }
  std::cout << marlune::HumanReport(marlune::Summarize(recorder.runs(), 0));
}
