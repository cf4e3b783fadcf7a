#include "model/random.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "common/expect_error.hpp"
#include "model/extended.hpp"

namespace marlune {
namespace {

// The first seed from 0 on whose stream starts with RANDOM(1000) draws that satisfy `wanted`.
template <typename Predicate>
uint32_t SeedWhoseThousandths(int count, Predicate wanted) {
  for (uint32_t seed = 0;; ++seed) {
    std::mt19937 reference(seed);
    std::vector<int32_t> draws;
    for (int i = 0; i < count; ++i) {
      draws.push_back(static_cast<int32_t>((uint64_t{reference()} * 1000) >> 32));
    }
    if (wanted(draws)) return seed;
  }
}

TEST(Random, StoredSeedGivesTheReferenceStreamFromItsFirstOutput) {
  Random random;
  random.RANDSEED = 5489;
  EXPECT_EQ(random.GENRAND_MT19937(), 3499211612u);  // the reference's first output
  EXPECT_EQ(random.RANDSEED, ~5489u);
  EXPECT_EQ(random.OLDRANDSEED, ~5489u);
  for (int i = 2; i < 10000; ++i) random.GENRAND_MT19937();
  EXPECT_EQ(random.GENRAND_MT19937(), 4123659995u);  // and its 10000th
}

TEST(Random, UnseededGeneratorStartsFromSeedZero) {
  Random random;
  std::mt19937 reference(0);
  EXPECT_EQ(random.GENRAND_MT19937(), reference());
  EXPECT_EQ(random.RANDSEED, 0xFFFFFFFFu);
}

TEST(Random, StoringTheSameSeedRestartsAndItsComplementRunsOn) {
  Random random;
  std::mt19937 reference(42);
  const uint32_t first = reference(), second = reference(), third = reference();

  random.RANDSEED = 42;
  EXPECT_EQ(random.GENRAND_MT19937(), first);
  random.RANDSEED = 42;  // same seed again: the stream restarts
  EXPECT_EQ(random.GENRAND_MT19937(), first);
  random.RANDSEED = ~42u;  // the stored complement: nothing changes
  EXPECT_EQ(random.GENRAND_MT19937(), second);
  EXPECT_EQ(random.GENRAND_MT19937(), third);
}

TEST(Random, RandomizeStoresAClockSeedUsedAtTheNextDraw) {
  Random random;
  random.RANDOMIZE();
  const uint32_t seed = random.RANDSEED;
  EXPECT_EQ(random.GENRAND_MT19937(), std::mt19937(seed)());
}

TEST(ClockSeed, KeepsWithinTheLargestSeedOfItsCaller) {
  EXPECT_EQ(ClockSeed(0), 0u);
  for (const uint64_t max : {uint64_t{1}, uint64_t{999}, uint64_t{4294967295u}}) {
    EXPECT_LE(ClockSeed(max), max);
  }
  // A sweep's seed takes the whole tick count, which only grows.
  const uint64_t first = ClockSeed(UINT64_MAX);
  EXPECT_LE(first, ClockSeed(UINT64_MAX));
}

TEST(Random, IntegerDrawIsTheUpperHalfOfTheProduct) {
  Random random;
  std::mt19937 reference(7);
  random.RANDSEED = 7;
  const int32_t bounds[] = {10, 9, 1000, 2147483647, 1, 0, -5, -1};
  for (int repeat = 0; repeat < 50; ++repeat) {
    for (int32_t n : bounds) {
      const uint32_t u = reference();
      const int32_t bound = n < 0 ? n + 1 : n;
      const auto expected = static_cast<int32_t>((static_cast<int64_t>(u) * bound) >> 32);
      const int32_t got = random.RANDOM(n);
      EXPECT_EQ(got, expected) << "n = " << n;
      if (n > 0) {
        EXPECT_TRUE(got >= 0 && got < n);
      } else if (n < 0) {
        EXPECT_TRUE(got > n && got <= 0);
      } else {
        EXPECT_EQ(got, 0);
      }
    }
  }
  EXPECT_EQ(random.draw_count(), 50u * std::size(bounds));
}

TEST(Random, RealDrawIsTheOutputTimesTwoToTheMinus32) {
  Random random;
  std::mt19937 reference(3);
  random.RANDSEED = 3;
  for (int i = 0; i < 1000; ++i) {
    const double r = random.RANDOM();
    EXPECT_EQ(r, reference() / 4294967296.0);
    EXPECT_TRUE(r >= 0 && r < 1);
  }
}

TEST(RandomPoisson, NonPositiveMeansGiveZeroWithoutADraw) {
  Random random;
  for (int32_t mean : {0, -1, -300, -709}) {
    EXPECT_EQ(random.RANDOMPOISSON(mean), 0);
  }
  EXPECT_EQ(random.draw_count(), 0u);
}

TEST(RandomPoisson, MeansBeyondTheExponentialRangeAreErrors) {
  Random random;
  EXPECT_RUN_ERROR(random.RANDOMPOISSON(-710), "Floating point overflow");
  EXPECT_RUN_ERROR(random.RANDOMPOISSON(-2147483647), "Floating point overflow");
  EXPECT_RUN_ERROR(random.RANDOMPOISSON(-2147483647 - 1), "Arithmetic overflow");
  EXPECT_EQ(random.draw_count(), 0u);
}

TEST(RandomPoisson, MeanOneIsZeroExactlyForFirstDrawsUpTo367) {
  // 0.367 < exp(-1) < 0.368
  for (const auto& [draw, expected_zero] : {std::pair{367, true}, std::pair{368, false}}) {
    Random random;
    const int first = draw;  // clang 14 cannot capture a structured binding
    random.RANDSEED = SeedWhoseThousandths(1, [&](const auto& d) { return d[0] == first; });
    const int32_t k = random.RANDOMPOISSON(1);
    EXPECT_EQ(k == 0, expected_zero) << "first draw " << draw;
  }
}

TEST(RandomPoisson, ADrawOfZeroEndsTheLoop) {
  Random random;
  random.RANDSEED =
      SeedWhoseThousandths(3, [](const auto& d) { return d[0] > 900 && d[1] > 900 && d[2] == 0; });
  EXPECT_EQ(random.RANDOMPOISSON(500), 2);
  EXPECT_EQ(random.draw_count(), 3u);
}

TEST(RandomPoisson, DrawsHaveThePoissonMean) {
  Random random;
  random.RANDSEED = 11;
  for (int32_t mean : {1, 10, 40}) {
    double sum = 0;
    constexpr int kDraws = 20000;
    for (int i = 0; i < kDraws; ++i) sum += random.RANDOMPOISSON(mean);
    // Poisson sd of the average: sqrt(mean / kDraws). Draws in thousandths end the product a
    // little early (a draw of 0 ends it at once), which lowers the mean by up to 3%.
    EXPECT_NEAR(sum / kDraws, mean, 5 * std::sqrt(mean / double{kDraws}) + 0.03 * mean)
        << "mean " << mean;
  }
}

// The count as defined: one RANDOM(1000) per factor, each product and quotient in extended
// precision and stored as a double, until the product falls to exp(-MEAN) or below.
int32_t DefinedPoisson(std::mt19937& reference, int32_t mean) {
  const double L = static_cast<double>(Exp(-mean));
  int32_t K = 0;
  double B = 1;
  while (B > L) {
    ++K;
    const auto r = static_cast<int32_t>((uint64_t{reference()} * 1000) >> 32);
    B = static_cast<double>(Extended(B) * r / 1000);
  }
  return mean <= 0 ? 0 : K - 1;
}

TEST(RandomPoisson, MatchesTheProductLoopDrawForDraw) {
  std::mt19937 reference(99);
  Random random;
  random.RANDSEED = 99;
  for (int32_t mean = -5; mean <= 760; ++mean) {
    for (int i = 0; i < 20; ++i) {
      ASSERT_EQ(random.RANDOMPOISSON(mean), DefinedPoisson(reference, mean)) << mean;
    }
  }
  EXPECT_EQ(random.GENRAND_MT19937(), reference());  // and the streams are still in step
}

TEST(RandomPoisson, ProductFormedOverDrawsOfTwoBlocks) {
  // From these seeds, after `skip` outputs, RANDOMPOISSON(700) ends within the margin of its
  // estimate, which happens about once in two million calls: it forms the product over the
  // draws it made, some kept from the block of outputs before the one it ends in.
  const std::pair<uint32_t, int> cases[] = {{1783548, 0}, {803879, 300}};
  for (const auto& [seed, skip] : cases) {
    std::mt19937 reference(seed);
    Random random;
    random.RANDSEED = seed;
    for (int i = 0; i < skip; ++i) EXPECT_EQ(random.GENRAND_MT19937(), reference());
    EXPECT_EQ(random.RANDOMPOISSON(700), DefinedPoisson(reference, 700)) << seed;
    EXPECT_EQ(random.GENRAND_MT19937(), reference()) << seed;
  }
}

TEST(RandomPoisson, HugeMeansStopGrowingOnceTheThresholdIsZero) {
  Random a, b;
  a.RANDSEED = b.RANDSEED = 5;
  EXPECT_EQ(a.RANDOMPOISSON(746), b.RANDOMPOISSON(2000000000));
  EXPECT_EQ(a.draw_count(), b.draw_count());
}

// Outputs compared between the two ways of refilling, over all seeds: fewer in builds without
// optimisation or with a sanitizer, where each output costs far more.
#if defined(__SANITIZE_ADDRESS__)
#define MARLUNE_SLOW_BUILD 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(undefined_behavior_sanitizer)
#define MARLUNE_SLOW_BUILD 1
#endif
#endif
#if defined(NDEBUG) && !defined(MARLUNE_SLOW_BUILD)
constexpr uint64_t kComparedOutputs = 100'000'000;
#else
constexpr uint64_t kComparedOutputs = 2'000'000;
#endif

// The first output from `first` on where the generator differs from the reference, or `count`.
template <typename Reference>
uint64_t FirstDifference(Random& random, Reference& reference, uint64_t first, uint64_t count) {
  for (uint64_t i = first; i < count; ++i) {
    if (random.GENRAND_MT19937() != reference()) return i;
  }
  return count;
}

TEST(RandomRefill, VectorPathGivesTheScalarStream) {
  if (!Random::VectorRefillAvailable()) GTEST_SKIP() << "this processor has no vector path";
  constexpr uint32_t kSeeds[] = {0u, 5489u, 0x80000000u, 0xFFFFFFFFu};
  constexpr uint64_t kPerSeed = kComparedOutputs / std::size(kSeeds);
  for (const uint32_t seed : kSeeds) {
    SCOPED_TRACE(seed);
    Random scalar;
    Random vector;
    scalar.set_refill_path(Random::RefillPath::kScalar);
    vector.set_refill_path(Random::RefillPath::kVector);
    ASSERT_EQ(vector.refill_path(), Random::RefillPath::kVector);
    scalar.RANDSEED = vector.RANDSEED = seed;
    // Each path against the reference over the first blocks, then the two paths output for
    // output, then over draws of every kind, as the model reads the blocks.
    for (Random* random : {&scalar, &vector}) {
      std::mt19937 reference(seed);
      EXPECT_EQ(FirstDifference(*random, reference, 0, 100'000), 100'000u);
    }
    auto scalar_next = [&scalar] { return scalar.GENRAND_MT19937(); };
    EXPECT_EQ(FirstDifference(vector, scalar_next, 100'000, kPerSeed), kPerSeed);
    for (int i = 0; i < 1000; ++i) {
      ASSERT_EQ(scalar.RANDOMPOISSON(40), vector.RANDOMPOISSON(40));
      ASSERT_EQ(scalar.RANDOM(9), vector.RANDOM(9));
    }
    EXPECT_EQ(scalar.draw_count(), vector.draw_count());
  }
}

TEST(RandomRefill, PathMayChangeBetweenBlocksAndOnReseeding) {
  Random random;
  random.RANDSEED = 7;
  std::mt19937 reference(7);
  const bool vector = Random::VectorRefillAvailable();
  const char* forced = std::getenv("MARLUNE_GENERATOR");
  EXPECT_EQ(Random::DefaultRefillPath() == Random::RefillPath::kVector,
            vector && !(forced != nullptr && std::string(forced) == "scalar"));
  uint64_t drawn = 0;
  for (int block = 0; block < 6; ++block) {
    random.set_refill_path(block % 2 == 0 ? Random::RefillPath::kScalar
                                          : Random::RefillPath::kVector);
    EXPECT_EQ(random.refill_path(),
              block % 2 == 1 && vector ? Random::RefillPath::kVector : Random::RefillPath::kScalar);
    // Part blocks, so that the change falls within one.
    ASSERT_EQ(FirstDifference(random, reference, drawn, drawn + 500), drawn + 500);
    drawn += 500;
  }
  // Storing the seed again restarts the stream on whichever path is set.
  random.RANDSEED = 7;
  reference.seed(7);
  EXPECT_EQ(FirstDifference(random, reference, 0, 2000), 2000u);
}

}  // namespace
}  // namespace marlune
