// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/CoreFixture.h"

#include <string>

using testing_support::Game2Core;

TEST_F(Game2Core, DecliningTheCuttersLeavesTheLabelHiddenTheSpaceBarIdleAndTheScoreWhole) {
    // Without cutters the space bar does nothing, the score is not reduced
    // and a block still destroys the craft.
    show(false);
    spaceUp();
    EXPECT_FALSE(game2().cuttersActive());
    EXPECT_FALSE(game2().lblWC()->isVisible());
    ticks(2);
    EXPECT_EQ(30, game2().score());
    game2().shpBlock1()->move(60, 100);
    tickAt(100);
    EXPECT_FALSE(game2().alive());
}

TEST_F(Game2Core, OnlyTheSpaceBarsReleaseEngagesTheCutters) {
    // The release of another key does nothing; the space bar's engages.
    show(true);
    ticks();
    form().FormKeyUp(core::Key::Other);
    EXPECT_FALSE(game2().cuttersActive());
    EXPECT_EQ("Wire Cutters: Enabled", game2().lblWC()->caption());
    spaceUp();
    EXPECT_TRUE(game2().cuttersActive());
    EXPECT_EQ("Wire Cutters: Active", game2().lblWC()->caption());
}

TEST_F(Game2Core, EngagedCuttersStayEngagedUntilTheyCutHoweverLongThatTakes) {
    // Blocks that pass without touching the craft, and come round to 720,
    // leave the cutters engaged: only a cut starts the reset.
    show(true);
    spaceUp();
    for (int t = 1; t <= 60; ++t) {
        tickAt(100);
        ASSERT_TRUE(game2().cuttersActive()) << t;
        ASSERT_EQ("Wire Cutters: Active", game2().lblWC()->caption()) << t;
    }
    EXPECT_FALSE(game2().cuttersResetting());
}

TEST_F(Game2Core, TheSpaceBarEngagesTheCuttersWhileTheCraftFalls) {
    // Engaging does not depend on the flight.
    show(true);
    ticks(10);
    ASSERT_FALSE(game2().alive());
    spaceUp();
    EXPECT_TRUE(game2().cuttersActive());
    EXPECT_EQ("Wire Cutters: Active", game2().lblWC()->caption());
}

TEST_F(Game2Core, TouchingBothBlocksCutsBlock1Only) {
    // Block 1 is tested first; one cut a tick.
    show(true);
    tickAt(100);
    spaceUp();
    game2().shpBlock1()->move(60, 100);
    game2().shpBlock2()->move(60, 110);
    tickAt(100);
    EXPECT_TRUE(game2().alive());
    EXPECT_EQ(core::BrushStyle::Clear, game2().shpBlock1()->brushStyle());
    EXPECT_EQ(core::BrushStyle::Cross, game2().shpBlock2()->brushStyle());
    EXPECT_EQ(149, game2().cutterCountdown());
}

namespace {

struct Cut {
    const char* name;
    bool firstBlock;
    int countdown;
    int disengagedAt; // the tick that begins with a block at 720
};

class CutTest : public testing_support::Game2Table<Cut> {};

} // namespace

TEST_P(CutTest, ACutMakesTheBlockSeeThroughAndTheCuttersWaitTheirCountdown) {
    // Engaged cutters let the craft through a block and clear its brush; each
    // tick that still touches it cuts again. A block found at 720 when a scroll
    // begins gets its hatch back and disengages the resetting cutters; the
    // countdown (150 for block 1, 300 for block 2, one a vertical tick from the
    // last cut's own) then makes them ready. Space does nothing meanwhile.
    show(true);
    tickAt(100);
    spaceUp();
    core::Shape& block = GetParam().firstBlock ? *game2().shpBlock1() : *game2().shpBlock2();
    block.move(60, 100);
    const int n = GetParam().countdown;
    for (int t = 2; t <= 3; ++t) {
        SCOPED_TRACE(t);
        tickAt(100);
        EXPECT_TRUE(game2().alive());
        EXPECT_EQ(core::BrushStyle::Clear, block.brushStyle());
        EXPECT_TRUE(game2().cuttersActive());
        EXPECT_TRUE(game2().cuttersResetting());
        EXPECT_EQ(n - 1, game2().cutterCountdown());
        EXPECT_EQ("Wire Cutters: Resetting", game2().lblWC()->caption());
    }
    for (int t = 4; t <= n + 2; ++t) {
        SCOPED_TRACE(t);
        tickAt(100);
        ASSERT_TRUE(game2().alive());
        EXPECT_EQ(n + 2 - t, game2().cutterCountdown());
        EXPECT_EQ(t < GetParam().disengagedAt, game2().cuttersActive());
        EXPECT_EQ(t < 7 ? core::BrushStyle::Clear : core::BrushStyle::Cross, block.brushStyle());
        EXPECT_EQ(t < n + 2, game2().cuttersResetting());
        EXPECT_EQ(t < n + 2 ? "Wire Cutters: Resetting" : "Wire Cutters: Enabled",
                  game2().lblWC()->caption());
        if (t == 10) {
            spaceUp();
            EXPECT_FALSE(game2().cuttersActive());
            EXPECT_EQ("Wire Cutters: Resetting", game2().lblWC()->caption());
        }
    }
    spaceUp();
    EXPECT_TRUE(game2().cuttersActive());
}

INSTANTIATE_TEST_SUITE_P(Game2, CutTest,
                         ::testing::Values(
                             // Block 1 itself is back at 720 when tick 7 begins.
                             Cut{"Block1", true, 150, 7},
                             // Block 1, uncut, reaches 720 first, when tick 4 begins.
                             Cut{"Block2", false, 300, 4}),
                         [](const auto& info) { return std::string(info.param.name); });

namespace {

class ReEntryTest : public testing_support::Game2Table<bool> {};

} // namespace

TEST_P(ReEntryTest, ACutBlockBackAtTheEntryAfterTheCrashIsHatchedAndDisengagesTheCutters) {
    // The block re-entry step runs in every scroll tick, the fall's and the
    // explosion's too: a cut block at 720 gets its hatch back and the cutters
    // stop being engaged.
    const bool atRest = GetParam();
    show(true);
    tickAt(100);
    spaceUp();
    game2().shpBlock1()->move(60, 100);
    tickAt(100); // cut
    ASSERT_EQ(core::BrushStyle::Clear, game2().shpBlock1()->brushStyle());
    if (atRest) {
        game2().shpBlock1()->move(-300, 100); // gone for good: it returns only from -30
        for (int t = 0; t < 100 && game2().tmrV().enabled(); ++t)
            ticks();
        ASSERT_FALSE(game2().tmrV().enabled()) << "the crashed craft never came to rest";
    } else {
        game2().EndGame(); // the next scroll is 200 ms away
    }
    ASSERT_TRUE(game2().cuttersActive());
    game2().shpBlock1()->move(720, 0); // the crash end moves no block
    ticks(2);                          // the next scroll tick, 200 ms after the last
    EXPECT_EQ(atRest, !game2().tmrV().enabled()) << "the fall came to rest too soon";
    EXPECT_EQ(atRest ? 0 : 1, game2().frame()) << "an explosion frame, or the fall's next";
    EXPECT_EQ(core::BrushStyle::Cross, game2().shpBlock1()->brushStyle());
    EXPECT_FALSE(game2().cuttersActive());
    EXPECT_TRUE(game2().cuttersResetting());
    if (atRest) {
        expectDeathBox(core::Answer::Abort);
        playUntilTheBox();
    }
}

INSTANTIATE_TEST_SUITE_P(Game2, ReEntryTest, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "CrashEnd" : "Fall"; });

namespace {

struct Meeting {
    const char* name;
    bool engaged; // the cutters engaged before the tick
    bool caveHit; // shp3 bent across the craft as well
    bool falling; // the craft crashed a tick before
    bool crashes;
    bool cuts;
};

class MeetingTest : public testing_support::Game2Table<Meeting> {};

} // namespace

TEST_P(MeetingTest, OnlyAFlyingCraftWithEngagedCuttersThatHitsNoRockCutsTheBlockItTouches) {
    // Block 2 destroys a craft without engaged cutters. A cave hit ends the
    // run in that tick whatever the cutters, and nothing is cut; a falling
    // craft cuts nothing either. Only then does the touched block lose its hatch.
    show(true);
    tickAt(100);
    if (GetParam().engaged)
        spaceUp();
    game2().shpBlock1()->move(400, 0);
    if (GetParam().falling)
        game2().EndGame(); // the next scroll is 200 ms away
    game2().vSpeed() = 0;  // the craft sinks to 105 ... 140
    if (GetParam().caveHit)
        column(4).move(column(4).x(), 120); // shp3 in the vertical tick
    // Block 2 reaches the vertical tick at 30, or at 60 in a fall, which has
    // no scroll in this tick: across the craft, its top 10 above the craft's.
    game2().shpBlock2()->move(60, 95);
    tickAt(100);
    ASSERT_EQ(105, game2().imgSkar()->y());
    EXPECT_EQ(GetParam().crashes || GetParam().falling, !game2().alive());
    EXPECT_TRUE(game2().tmrV().enabled()) << "not at rest: the block lies across the craft";
    EXPECT_EQ(GetParam().cuts ? core::BrushStyle::Clear : core::BrushStyle::Cross,
              game2().shpBlock2()->brushStyle());
    EXPECT_EQ(GetParam().cuts, game2().cuttersResetting());
    EXPECT_EQ(GetParam().cuts ? 299 : 0, game2().cutterCountdown());
    EXPECT_EQ(GetParam().cuts      ? "Wire Cutters: Resetting"
              : GetParam().engaged ? "Wire Cutters: Active"
                                   : "Wire Cutters: Enabled",
              game2().lblWC()->caption());
}

INSTANTIATE_TEST_SUITE_P(
    Game2, MeetingTest,
    ::testing::Values(Meeting{"Block2WithoutCutters", false, false, false, true, false},
                      Meeting{"Block2WithCutters", true, false, false, false, true},
                      Meeting{"CaveHitWithCutters", true, true, false, true, false},
                      Meeting{"FallingWithCutters", true, false, true, false, false}),
    [](const auto& info) { return std::string(info.param.name); });
