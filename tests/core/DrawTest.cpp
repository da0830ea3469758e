// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/Draw.h"

#include <array>
#include <gtest/gtest.h>

namespace {

struct Golden {
    std::int32_t seed;
    std::int32_t below9;
    std::int32_t below999999999;
};

// Every recorded run and every cave depends on these: a change of the
// generator must show here first.
constexpr Golden Goldens[] = {
    {0, 7, 883'310'807},          {1, 5, 566'561'574},          {12'345, 1, 133'079'668},
    {43'200'000, 2, 235'057'276}, {86'399'999, 3, 386'904'017},
};

} // namespace

TEST(DrawTest, GivesTheGoldenValuesForTheGamesTwoBounds) {
    // The draw is a function of its seed and bound alone.
    for (const Golden& g : Goldens) {
        SCOPED_TRACE(g.seed);
        EXPECT_EQ(g.below9, core::draw(g.seed, 9));
        EXPECT_EQ(g.below999999999, core::draw(g.seed, 999'999'999));
    }
}

TEST(DrawTest, IsSplitMix64sFirstOutputScaledByItsTopHalf) {
    // SplitMix64 from state 0 first gives 0xE220A8397B1DCDAF; its top 32 bits
    // times the bound, shifted down by 32, is the draw.
    constexpr std::uint64_t first = 0xE220A8397B1DCDAFu;
    for (const std::int32_t bound : {1, 2, 9, 100, 999'999'999}) {
        SCOPED_TRACE(bound);
        EXPECT_EQ(
            static_cast<std::int32_t>(((first >> 32) * static_cast<std::uint64_t>(bound)) >> 32),
            core::draw(0, bound));
    }
}

TEST(DrawTest, StaysBelowItsBoundAndReachesEveryValueOverADaysSeeds) {
    // Every value below 9 comes up, about as often as the others, across the
    // times of day that seed the draws.
    std::array<int, 9> counts{};
    for (std::int32_t t = 0; t < core::MsPerDay; t += 997) {
        const std::int32_t n = core::draw(t, 9);
        ASSERT_GE(n, 0);
        ASSERT_LT(n, 9);
        ++counts[static_cast<std::size_t>(n)];
    }
    const int expected = (core::MsPerDay / 997) / 9;
    for (const int count : counts)
        EXPECT_NEAR(expected, count, expected / 20);
}
