/*
 * Draws from one static generator after seeding it, so the samples are repeatable and not a matter
 * of luck. The integer range leaves out its upper end, while the float range may return both.
 */
#include "engine/Random.h"

#include <gtest/gtest.h>

namespace {

TEST(Random, IntegerRangeExcludesUpperBound) {
    engine::Random::Seed(7);
    bool sawLow = false;
    for (int i = 0; i < 2000; ++i) {
        int v = engine::Random::Range(-2, 2);
        ASSERT_GE(v, -2);
        ASSERT_LT(v, 2);
        sawLow |= v == -2;
    }
    EXPECT_TRUE(sawLow);
    // An empty or reversed range is no error and gives the first bound.
    EXPECT_EQ(engine::Random::Range(5, 5), 5);
    EXPECT_EQ(engine::Random::Range(5, 1), 5);
}

TEST(Random, FloatRangeStaysWithinBothEnds) {
    engine::Random::Seed(11);
    for (int i = 0; i < 2000; ++i) {
        float v = engine::Random::Range(-1000.0f, 1000.0f);
        ASSERT_GE(v, -1000.0f);
        ASSERT_LE(v, 1000.0f);
        float f = engine::Random::Value();
        ASSERT_GE(f, 0.0f);
        ASSERT_LE(f, 1.0f);
    }
    EXPECT_EQ(engine::Random::Range(3.0f, 3.0f), 3.0f);
}

TEST(Random, SeedMakesARunRepeatable) {
    engine::Random::Seed(42);
    int a = engine::Random::Range(0, 1 << 30);
    engine::Random::Seed(42);
    EXPECT_EQ(engine::Random::Range(0, 1 << 30), a);
}

}  // namespace
