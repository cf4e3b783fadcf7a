#pragma once

#include <gtest/gtest.h>

#include <string>

#include "common/temp_dir.hpp"
#include "common/world.hpp"
#include "model/batch.hpp"
#include "model/events.hpp"
#include "model/output_file.hpp"

namespace marlune {

// The batch the tests of events and uncertain parameters run, in a folder of its own: seed 5,
// 30 animals, 3 runs on a 20 x 20 map of code 2, with the events given.
class EventBatchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string map = "20 20\n";
    for (int y = 0; y < 20; ++y) map += "2 2 2 2 2 2 2 2 2 2 2 2 2 2 2 2 2 2 2 2\n";
    WriteFile("map.txt", map);
    texts.N_INI = "30";
    texts.N_SIM = "3";
  }
  // The output file of the batch with these events (and `observer` attached).
  std::string Output(const EventOptions& events, BatchObserver* observer = nullptr) {
    Batch batch;
    OutputFileWriter output("output.txt");
    batch.Attach(output);
    if (observer) batch.Attach(*observer);
    batch.SEED(5);
    batch.parameters().EVENTS = events;
    batch.RUN(texts);
    Ran(batch);
    return ReadFile("output.txt");
  }
  // Told the batch once it has run, for checks of what it left.
  virtual void Ran(const Batch& batch) { (void)batch; }

  TempDir dir;
  ParameterTexts texts;
};

}  // namespace marlune
