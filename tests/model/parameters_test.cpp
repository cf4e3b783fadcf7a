#include "model/parameters.hpp"

#include <gtest/gtest.h>

#include <string>

#include "common/expect_error.hpp"

namespace marlune {
namespace {

// The table and the reader agree: the text each entry names is read into the value it names.
TEST(Parameters, TableNamesWhereEachTextIsRead) {
  for (const ParameterInfo& p : kParameters) {
    ParameterTexts texts;
    texts.*p.text = p.integer ? "77" : "0.125";
    Parameters read;
    ReadParameters(texts, read);
    if (p.integer) {
      EXPECT_EQ(read.*p.integer, 77) << p.name;
    } else {
      EXPECT_EQ(read.*p.real, 0.125) << p.name;
    }
    EXPECT_EQ(FindParameter(p.name), &p);
  }
  EXPECT_EQ(FindParameter("mapname"), nullptr);
}

// A text that fails stops the reading: the values before it are read, those after it stay.
TEST(Parameters, ReadingStopsAtTheFirstTextThatFails) {
  ParameterTexts texts;
  texts.N_SIM = "3";
  texts.ALPHAS = "1e400";
  texts.BETAS = "2.5";
  texts.MAPNAME = "other.txt";
  Parameters read;
  read.BETAS = -1;
  EXPECT_RUN_ERROR(ReadParameters(texts, read), "Floating point overflow");
  EXPECT_EQ(read.N_INI, 100);
  EXPECT_EQ(read.N_SIM, 3);
  EXPECT_EQ(read.ALPHAS, 0);
  EXPECT_EQ(read.BETAS, -1);
  EXPECT_EQ(read.MAPNAME, "");
}

TEST(Parameters, RateCurvesStopAtAFailureWithThePointsBeforeIt) {
  Parameters p;
  ReadParameters(ParameterTexts{}, p);
  const RateCurveSet curves = RateCurves(p);
  for (const auto& curve : curves) EXPECT_EQ(curve.size(), 100u);
  EXPECT_EQ(curves[3][0], DENSITY_RATE(p.Reproduction(), 1, true, p.SINK));

  p.ALPHAD = 1;
  p.BETAD = 5000;
  RateCurveSet partial;
  EXPECT_RUN_ERROR(RateCurves(p, partial), "Floating point overflow");
  EXPECT_EQ(partial[1].size(), 100u);
  EXPECT_LT(partial[2].size(), 100u);
  EXPECT_TRUE(partial[3].empty());
}

}  // namespace
}  // namespace marlune
