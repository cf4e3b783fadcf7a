// Whole small batches. The input gives the fourteen parameter texts, one a line in the window's
// order (N_INI to SINK; lines not given keep the window's defaults), and then the map text. The
// population is started, and every pass of every year is made twice, by the model and by the
// cycle as defined (tests/model/reference_cycle.cpp): the two must fail with the same message
// or leave the same population, grids and generator. A full RUN of the same input, with its
// output file, follows. Batches that would grow past a few thousand animals are cut short.

#include <cstdint>
#include <cstdio>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "common/world.hpp"
#include "fuzz_support.hpp"
#include "model/batch.hpp"
#include "model/numtext.hpp"
#include "model/output_file.hpp"
#include "reference_cycle.hpp"

namespace marlune::fuzz {
namespace {

constexpr size_t kMaxAnimals = 2000;
constexpr uint64_t kMaxCells = 1 << 14;

// Splits off the parameter lines; the rest is the map.
std::string_view TakeTexts(std::string_view input, ParameterTexts& texts) {
  std::string* const fields[] = {
      &texts.N_INI,  &texts.REP_PROB, &texts.SURV_PROB, &texts.MAX_AGE, &texts.N_SIM,
      &texts.ALPHAS, &texts.BETAS,    &texts.ALPHAR,    &texts.BETAR,   &texts.SETT_PROB,
      &texts.ALPHAD, &texts.BETAD,    &texts.AVG_STEPS, &texts.SINK};
  for (std::string* field : fields) {
    const size_t end = input.find('\n');
    if (end == std::string_view::npos) break;
    *field = std::string(input.substr(0, end));
    input.remove_prefix(end + 1);
  }
  return input;
}

// Stops a batch whose population grows too large for a fuzz input.
class AnimalCap : public BatchObserver {
 public:
  void YearEnded(const YearView& view) override {
    if (view.population.POPULATION.size() > kMaxAnimals) {
      throw std::length_error("too many animals");
    }
  }
};

std::string ErrorOf(void (*pass)(World&), World& model) {
  try {
    pass(model);
  } catch (const RunError& error) {
    return error.what();
  }
  return "";
}

void Compare(const World& fast, const World& defined, const std::string& where) {
  std::string difference;
  if (!reference::SameState(fast, defined, difference)) Finding(where + ": " + difference);
}

}  // namespace
}  // namespace marlune::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace marlune;
  using namespace marlune::fuzz;
  ParameterTexts texts;
  const std::string_view map =
      TakeTexts(std::string_view(reinterpret_cast<const char*>(data), size), texts);
  // Work in bounds: few animals, short enough walks, at most a few runs, a small map.
  const std::optional<uint64_t> cells = MapHeaderCells(map);
  if (TextToInteger(texts.N_INI) > static_cast<int32_t>(kMaxAnimals) ||
      TextToInteger(texts.AVG_STEPS) > 800 || TextToInteger(texts.N_SIM) > 3 || !cells ||
      *cells > kMaxCells) {
    return 0;
  }
  WriteScratch(reinterpret_cast<const uint8_t*>(map.data()), map.size());

  World fast;
  try {
    fast.READ_PARAMETERS(texts);
    fast.READMAP(ScratchFile());
  } catch (const RunError&) {
    return 0;  // the map reader and the conversions have fuzz targets of their own
  }

  fast.RANDSEED = 7;
  try {
    fast.STARTPOPULATION();
  } catch (const RunError&) {
    return 0;
  }
  World defined = fast;
  bool failed = false;
  for (int32_t year = 1; year <= MAX_YEARS && !failed; ++year) {
    using Pass = void (*)(World&);
    const std::pair<Pass, Pass> passes[] = {
        {[](World& m) { m.REPRODUCTION(); }, reference::Reproduction},
        {[](World& m) { m.SURVIVAL(); }, reference::Survival},
        {[](World& m) { m.DISPERSAL(); }, reference::Dispersal},
    };
    for (const auto& [mine, as_defined] : passes) {
      const std::string error = ErrorOf(mine, fast);
      const std::string expected = ErrorOf(as_defined, defined);
      const std::string where = "year " + std::to_string(year);
      if (error != expected) Finding(where + ": \"" + error + "\", expected \"" + expected + "\"");
      Compare(fast, defined, where);
      failed = !error.empty();  // the batch ends at the failure
      if (failed) break;
    }
    if (fast.POPULATION.size() > kMaxAnimals) break;
  }

  // The whole batch, as a front end runs it, with its output file.
  Batch whole;
  OutputFileWriter output(ScratchFile() + ".output");
  texts.MAPNAME = ScratchFile();
  AnimalCap cap;
  whole.Attach(cap);
  whole.Attach(output);
  whole.SEED(7);
  try {
    whole.RUN(texts);
  } catch (const RunError&) {
  } catch (const std::length_error&) {
  }
  std::remove(output.path().c_str());
  return 0;
}
