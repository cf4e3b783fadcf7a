#include "analysis/event_options.hpp"

#include <gtest/gtest.h>

#include <string>
#include <tuple>

namespace marlune {
namespace {

TEST(EventOptions, TextsOfEveryOptionAreRead) {
  EventOptions events;
  for (const auto& [name, text] : {std::pair{"ev-surv", "0.1"},
                                   {"ev-rep", "1.5e-1"},
                                   {"ev-corr", "-0.5"},
                                   {"ev-autocorr", ".25"},
                                   {"catastrophe", "0.05:0.5:0"},
                                   {"catastrophe", "0.01:0:1; 1:1:1"},
                                   {"harvest-min-age", "2"},
                                   {"harvest", "12.5%@10-50/5"},
                                   {"supplement", "20@11,14"},
                                   {"supplement", "5@3,4@1-20/2"},
                                   {"ev-surv", ""}}) {
    EXPECT_EQ(ReadEventOption(name, text, events), std::nullopt) << name << ' ' << text;
  }
  EXPECT_EQ(std::tuple(events.EV_SURV, events.EV_REP, events.EV_CORR, events.EV_AUTOCORR),
            std::tuple(0.1, 0.15, -0.5, 0.25));
  ASSERT_EQ(events.CATASTROPHES.size(), 3u);
  EXPECT_EQ(std::tuple(events.CATASTROPHES[1].probability, events.CATASTROPHES[1].survival,
                       events.CATASTROPHES[1].reproduction),
            std::tuple(0.01, 0.0, 1.0));
  ASSERT_TRUE(events.HARVEST);
  const Harvest& h = *events.HARVEST;
  EXPECT_EQ(std::tuple(h.animals, h.percent, h.years.first, h.years.last, h.years.every, h.min_age),
            std::tuple(0, 12.5, 10, 50, 5, 2));
  ASSERT_EQ(events.SUPPLEMENTS.size(), 2u);
  const Supplement& s = events.SUPPLEMENTS[1];
  EXPECT_EQ(std::tuple(s.animals, s.column, s.row, s.years.first, s.years.last, s.years.every),
            std::tuple(5, 3, 4, 1, 20, 2));
  EXPECT_EQ(std::tuple(events.SUPPLEMENTS[0].years.first, events.SUPPLEMENTS[0].years.last,
                       events.SUPPLEMENTS[0].years.every),
            std::tuple(1, 10000, 1));

  EventOptions counted;
  ASSERT_EQ(ReadEventOption("harvest", "7", counted), std::nullopt);
  EXPECT_EQ(std::tuple(counted.HARVEST->animals, counted.HARVEST->percent), std::tuple(7, -1.0));
}

TEST(EventOptions, TextsThatAreNoValueOfTheirOptionAreNamed) {
  const std::tuple<const char*, const char*, std::string> cases[] = {
      {"ev-surv", "0,1", "\"0,1\" is not a standard deviation, 0 or more"},
      {"ev-autocorr", "x", "\"x\" is not a correlation greater than -1 and less than 1"},
      {"catastrophe", "0.1:0.5",
       "\"0.1:0.5\" is not P:S:R (a probability, a survival factor and a reproduction factor)"},
      {"catastrophe", "0.1:0.5:1;",
       "\"\" is not P:S:R (a probability, a survival factor and a reproduction factor)"},
      {"harvest", "-3",
       "\"-3\" is not N or F% (animals or a percentage), optionally @Y1-Y2 or "
       "@Y1-Y2/K"},
      {"harvest", "10@5",
       "\"10@5\" is not N or F% (animals or a percentage), optionally @Y1-Y2 "
       "or @Y1-Y2/K"},
      {"harvest", "10@5-20/",
       "\"10@5-20/\" is not N or F% (animals or a percentage), "
       "optionally @Y1-Y2 or @Y1-Y2/K"},
      {"harvest-min-age", "2.5", "\"2.5\" is not a whole number, 0 or more"},
      {"supplement", "20@11",
       "\"20@11\" is not N@COL,ROW (animals and their cell), optionally "
       "@Y1-Y2 or @Y1-Y2/K"},
      {"supplement", "20@0,3",
       "\"20@0,3\" is not N@COL,ROW (animals and their cell), optionally "
       "@Y1-Y2 or @Y1-Y2/K"},
      {"ev-size", "1", "unknown event option \"ev-size\""},
  };
  for (const auto& [name, text, message] : cases) {
    EventOptions events;
    EXPECT_EQ(ReadEventOption(name, text, events), message) << name;
  }
}

}  // namespace
}  // namespace marlune
