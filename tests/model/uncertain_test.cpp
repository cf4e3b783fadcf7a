#include "model/uncertain.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <numbers>
#include <string>
#include <vector>

#include "common/expect_error.hpp"
#include "common/temp_dir.hpp"
#include "common/world.hpp"
#include "event_batch.hpp"
#include "model/batch.hpp"
#include "model/output_file.hpp"
#include "model/random.hpp"

namespace marlune {
namespace {

size_t Index(const std::string& name) {
  return static_cast<size_t>(FindParameter(name) - kParameters.data());
}

double Phi(double z) {
  return 0.5 * std::erfc(-z / std::sqrt(2.0));
}
double Density(double z) {
  return std::exp(-z * z / 2) / std::sqrt(2 * std::numbers::pi);
}

// The mean and standard deviation of a normal distribution cut to low..high.
std::pair<double, double> TruncatedNormal(double mu, double sd, double low, double high) {
  const double a = (low - mu) / sd, b = (high - mu) / sd;
  const double z = Phi(b) - Phi(a);
  const double shift = (Density(a) - Density(b)) / z;
  const double variance = 1 + (a * Density(a) - b * Density(b)) / z - shift * shift;
  return {mu + sd * shift, sd * std::sqrt(variance)};
}

// 10,000 values drawn for each case have the mean and standard deviation of the distribution
// cut to the parameter's range (well inside it, that of the distribution itself), and none
// lies outside the range.
TEST(UncertainDraw, ValuesHaveTheMomentsOfTheirDistribution) {
  struct Case {
    const char* parameter;
    Spread kind;
    double centre, spread;
    double mean, sd;  // expected
  };
  const auto cut = TruncatedNormal(0.95, 0.05, 0, 1);
  const Case cases[] = {
      {"surv-prob", Spread::kNormal, 0.5, 0.05, 0.5, 0.05},
      {"surv-prob", Spread::kNormal, 0.95, 0.05, cut.first, cut.second},  // cut at 1
      {"alphas", Spread::kUniform, 1, 0.5, 1, 1 / std::sqrt(12.0)},
      {"sink", Spread::kUniform, 0.9, 0.2, 0.85, 0.3 / std::sqrt(12.0)},  // 0.7..1
      {"rep-prob", Spread::kBeta, 0.8, 0.05, 0.8, 0.05},
      {"sett-prob", Spread::kBeta, 0.1, 0.2, 0.1, 0.2},  // most of the mass near 0
      // Rounded: the variance of the rounding, 1/12, adds to the distribution's.
      {"n-ini", Spread::kNormal, 30, 5, 30, std::sqrt(25 + 1 / 12.0)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.parameter) + " " + static_cast<char>(c.kind));
    const UncertainParameter u{Index(c.parameter), c.kind, c.spread};
    ASSERT_EQ(UncertainProblem(u, c.centre, true), "");
    const ParameterRange range = RangeOf(u.parameter);
    Random random;
    random.RANDSEED = 11;
    constexpr int kDraws = 10000;
    double sum = 0, squares = 0;
    for (int i = 0; i < kDraws; ++i) {
      const double x = DrawUncertain(u, c.centre, random.RANDOM());
      ASSERT_GE(x, range.low);
      ASSERT_LE(x, range.high);
      if (kParameters[u.parameter].integer != nullptr) {
        ASSERT_EQ(x, std::floor(x));
      }
      sum += x;
      squares += x * x;
    }
    const double mean = sum / kDraws;
    const double sd = std::sqrt((squares - kDraws * mean * mean) / (kDraws - 1));
    // Four standard errors of the mean, and of the standard deviation (sd / sqrt(2n) for a
    // distribution near normal; twice that allows for the skewed and the flat ones).
    EXPECT_NEAR(mean, c.mean, 4 * c.sd / std::sqrt(kDraws));
    EXPECT_NEAR(sd, c.sd, 8 * c.sd / std::sqrt(2.0 * kDraws));
  }
}

TEST(UncertainDraw, NoSpreadGivesTheCentreAndTheEndsStayInRange) {
  for (const Spread kind : {Spread::kNormal, Spread::kUniform, Spread::kBeta}) {
    const UncertainParameter u{Index("surv-prob"), kind, 0};
    EXPECT_EQ(DrawUncertain(u, 0.95, 0.0), 0.95);
    EXPECT_EQ(DrawUncertain(u, 0.95, 0.999), 0.95);
  }
  // The extreme draws of a wide normal spread stay on the range's ends.
  const UncertainParameter wide{Index("sink"), Spread::kNormal, 10};
  EXPECT_GE(DrawUncertain(wide, 0.5, 0.0), 0.0);
  EXPECT_LE(DrawUncertain(wide, 0.5, 1 - 0x1p-32), 1.0);
  const UncertainParameter steps{Index("avg-steps"), Spread::kUniform, 3};
  EXPECT_EQ(DrawUncertain(steps, 1, 0.0), 0);  // 0..4, rounded
  EXPECT_EQ(DrawUncertain(steps, 1, 1 - 0x1p-32), 4);
}

TEST(UncertainProblem, EachFaultIsNamed) {
  struct Case {
    const char* parameter;
    Spread kind;
    double spread, centre;
    bool centred;
    const char* message;
  };
  const Case cases[] = {
      {"n-sim", Spread::kNormal, 1, 5, false,
       "uncertain: n-sim=normal(1): the number of runs is not drawn; it cannot be uncertain"},
      {"surv-prob", Spread::kNormal, -0.1, 0.5, false,
       "uncertain: surv-prob=normal(-0.1): the spread is -0.1; it is 0 or more"},
      {"alphas", Spread::kBeta, 0.1, 0.5, false,
       "uncertain: alphas=beta(0.1): beta is for the probabilities (rep-prob, surv-prob, "
       "sett-prob, sink)"},
      {"surv-prob", Spread::kBeta, 0.3, 0.95, true,
       "uncertain: surv-prob=beta(0.3): around 0.95 the standard deviation must be below 0.2179"},
      {"rep-prob", Spread::kBeta, 0.1, 1, true,
       "uncertain: rep-prob=beta(0.1): around 1 a probability varies only between 0 and 1, both "
       "excluded"},
      {"surv-prob", Spread::kNormal, 0.1, 1.2, true,
       "uncertain: surv-prob=normal(0.1): the value it varies around is 1.2; it lies in 0..1"},
      {"betas", Spread::kUniform, 0.1, -1, true,
       "uncertain: betas=uniform(0.1): the value it varies around is -1; it is 0 or more"},
      // Without a centre, a fault that needs one is not known.
      {"surv-prob", Spread::kBeta, 0.3, 0.95, false, ""},
      // No spread: the value is the one given, checked as the parameter is.
      {"surv-prob", Spread::kNormal, 0, 1.2, true, ""},
  };
  for (const Case& c : cases) {
    const UncertainParameter u{Index(c.parameter), c.kind, c.spread};
    EXPECT_EQ(UncertainProblem(u, c.centre, c.centred), c.message);
  }
  EventOptions events;
  events.UNCERTAIN = {{Index("sink"), Spread::kNormal, 0.1}, {Index("sink"), Spread::kBeta, 0.1}};
  EXPECT_EQ(EventRangeProblem(events),
            "uncertain: sink is given twice; a parameter has one distribution");
}

// Runs' values and the batch's records of them.
class ValueLog : public BatchObserver {
 public:
  void BatchStarted(const Batch& batch) override { batch_ = &batch; }
  void RunEnded(const RunCounts&) override {
    values.push_back(batch_->uncertain_values());
    surv.push_back(batch_->parameters().SURV_PROB);
  }
  std::vector<std::vector<double>> values;
  std::vector<double> surv;

 private:
  const Batch* batch_ = nullptr;
};

class UncertainBatchTest : public EventBatchTest {
 protected:
  void Ran(const Batch& batch) override {
    EXPECT_EQ(batch.parameters().SURV_PROB, 0.95);  // the value given, after the runs
    EXPECT_EQ(batch.parameters().N_INI, 30);
  }
};

// The values of no spread are those given, and the stream they come from is no other: neither the
// model's draws nor the events' change, and the file is that of the batch without them.
TEST_F(UncertainBatchTest, NoSpreadLeavesTheFileAsItIs) {
  EventOptions fixed;
  fixed.UNCERTAIN = {{Index("surv-prob"), Spread::kNormal, 0},
                     {Index("n-ini"), Spread::kUniform, 0},
                     {Index("rep-prob"), Spread::kBeta, 0}};
  EXPECT_EQ(Output(fixed), Output({}));
  EventOptions events;
  events.CATASTROPHES = {{0.5, 0.5, 0.5}};
  EventOptions both = events;
  both.UNCERTAIN = fixed.UNCERTAIN;
  EXPECT_EQ(Output(both), Output(events));
}

TEST_F(UncertainBatchTest, EachRunRunsWithValuesOfItsOwn) {
  EventOptions events;
  events.UNCERTAIN = {{Index("surv-prob"), Spread::kNormal, 0.02},
                      {Index("n-ini"), Spread::kUniform, 10}};
  ValueLog log, again;
  const std::string drawn = Output(events, &log);
  ASSERT_EQ(log.values.size(), 3u);
  for (size_t run = 0; run < 3; ++run) {
    ASSERT_EQ(log.values[run].size(), 2u);
    EXPECT_EQ(log.surv[run], log.values[run][0]);  // the run's parameters held its values
    EXPECT_EQ(log.values[run][1], std::floor(log.values[run][1]));
    EXPECT_GE(log.values[run][1], 20);
    EXPECT_LE(log.values[run][1], 40);
  }
  EXPECT_NE(log.values[0], log.values[1]);
  EXPECT_NE(log.values[1], log.values[2]);
  EXPECT_NE(drawn, Output({}));
  // The same seed draws the same values.
  EXPECT_EQ(Output(events, &again), drawn);
  EXPECT_EQ(again.values, log.values);
}

TEST_F(UncertainBatchTest, ASpreadTheValueCannotHaveStopsTheBatchBeforeItsFile) {
  EventOptions events;
  events.UNCERTAIN = {{Index("surv-prob"), Spread::kBeta, 0.3}};
  Batch batch;
  OutputFileWriter output("output.txt");
  batch.Attach(output);
  batch.parameters().EVENTS = events;
  EXPECT_RUN_ERROR(
      batch.RUN(texts),
      "uncertain: surv-prob=beta(0.3): around 0.95 the standard deviation must be below 0.2179");
  EXPECT_FALSE(std::filesystem::exists("output.txt"));
}

// Every run's values are known before the first run: one that a run cannot start with stops
// the batch before its file is begun, naming the run, and the check draws nothing from the runs'
// own stream.
TEST_F(UncertainBatchTest, ADrawnValueNoRunCanHaveStopsTheBatchBeforeItsFile) {
  struct Case {
    std::vector<UncertainParameter> uncertain;
    double ev_surv;
    int32_t animals;
    const char* message;
  };
  const Case cases[] = {
      {{{Index("n-ini"), Spread::kUniform, 10}},
       0,
       32,
       "run 2, with the uncertain values drawn: n-ini: 33 animals are more than the 32 a run "
       "holds (max-animals raises it) (Out of memory)"},
      {{{Index("surv-prob"), Spread::kUniform, 0.05}},
       0.2,
       100000000,
       "run 2, with the uncertain values drawn: the environmental standard deviation of "
       "survival is 0.2; around a maximum of 0.9646365029970183 it must be below 0.1846"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    std::filesystem::remove("output.txt");
    Batch batch;
    OutputFileWriter output("output.txt");
    batch.Attach(output);
    batch.SEED(5);
    batch.parameters().EVENTS.UNCERTAIN = c.uncertain;
    batch.parameters().EVENTS.EV_SURV = c.ev_surv;
    batch.parameters().LIMITS.animals = c.animals;
    EXPECT_RUN_ERROR_DESCRIBED(batch.RUN(texts), c.message);
    EXPECT_FALSE(std::filesystem::exists("output.txt"));
  }
  // With room for every run, the runs draw the values the check saw.
  EventOptions events;
  events.UNCERTAIN = cases[0].uncertain;
  ValueLog log;
  Output(events, &log);
  ASSERT_EQ(log.values.size(), 3u);
  EXPECT_LE(log.values[0][0], 32);
  EXPECT_EQ(log.values[1][0], 33);
}

}  // namespace
}  // namespace marlune
