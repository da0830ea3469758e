// SPDX-License-Identifier: GPL-3.0-or-later
#include "Game2Fixture.h"
#include "game2/uSkar2.h"

#include <QApplication>
#include <QKeyEvent>
#include <QTest>
#include <string>

namespace {

void spaceUp() {
    QTest::keyRelease(fmSkar2, Qt::Key_Space);
}

} // namespace

TEST_F(Game2Test, DecliningTheCuttersLeavesTheLabelHiddenTheSpaceBarIdleAndTheScoreWhole) {
    // Without cutters the space bar does nothing, the score is not reduced
    // and a block still destroys the craft.
    openGame2(false);
    spaceUp();
    EXPECT_FALSE(game().cuttersActive());
    EXPECT_FALSE(game().lblWC()->isVisible());
    ticks(2);
    EXPECT_EQ(30, game().score());
    game().shpBlock1()->move(60, 100);
    tickAt(100);
    EXPECT_FALSE(game().alive());
}

TEST_F(Game2Test, TheSpaceBarEngagesTheCuttersWhenReleasedNotWhenPressed) {
    // Pressing space changes nothing; its release engages; other keys do nothing.
    openGame2(true);
    ticks();
    QTest::keyPress(fmSkar2, Qt::Key_Space);
    EXPECT_FALSE(game().cuttersActive());
    EXPECT_EQ("Wire Cutters: Enabled", game().lblWC()->caption());
    QTest::keyRelease(fmSkar2, Qt::Key_A);
    EXPECT_FALSE(game().cuttersActive());
    spaceUp();
    EXPECT_TRUE(game().cuttersActive());
    EXPECT_EQ("Wire Cutters: Active", game().lblWC()->caption());
}

TEST_F(Game2Test, EngagedCuttersStayEngagedUntilTheyCutHoweverLongThatTakes) {
    // Blocks that pass without touching the craft, and come round to 720,
    // leave the cutters engaged: only a cut starts the reset.
    openGame2(true);
    spaceUp();
    for (int t = 1; t <= 60; ++t) {
        tickAt(100);
        ASSERT_TRUE(game().cuttersActive()) << t;
        ASSERT_EQ("Wire Cutters: Active", game().lblWC()->caption()) << t;
    }
    EXPECT_FALSE(game().cuttersResetting());
}

TEST_F(Game2Test, TheSpaceBarEngagesTheCuttersWhileTheCraftFalls) {
    // Engaging does not depend on the flight.
    openGame2(true);
    ticks(10);
    ASSERT_FALSE(game().alive());
    spaceUp();
    EXPECT_TRUE(game().cuttersActive());
    EXPECT_EQ("Wire Cutters: Active", game().lblWC()->caption());
}

TEST_F(Game2Test, TouchingBothBlocksCutsBlock1Only) {
    // Block 1 is tested first; one cut a tick.
    openGame2(true);
    tickAt(100);
    spaceUp();
    game().shpBlock1()->move(60, 100);
    game().shpBlock2()->move(60, 110);
    tickAt(100);
    EXPECT_TRUE(game().alive());
    EXPECT_EQ(core::BrushStyle::Clear, game().shpBlock1()->brushStyle());
    EXPECT_EQ(core::BrushStyle::Cross, game().shpBlock2()->brushStyle());
    EXPECT_EQ(149, game().cutterCountdown());
}

namespace {

struct Cut {
    const char* name;
    bool firstBlock;
    int countdown;
    int disengagedAt; // the tick that begins with a block at 720
};

class CutTest : public Game2Test, public ::testing::WithParamInterface<Cut> {};

} // namespace

TEST_P(CutTest, ACutMakesTheBlockSeeThroughAndTheCuttersWaitTheirCountdown) {
    // Engaged cutters let the craft through a block and clear its brush; each
    // tick that still touches it cuts again. A block found at 720 when a scroll
    // begins gets its hatch back and disengages the resetting cutters; the
    // countdown (150 for block 1, 300 for block 2, one a vertical tick from the
    // last cut's own) then makes them ready. Space does nothing meanwhile.
    openGame2(true);
    tickAt(100);
    spaceUp();
    core::Shape& block = GetParam().firstBlock ? *game().shpBlock1() : *game().shpBlock2();
    block.move(60, 100);
    const int n = GetParam().countdown;
    for (int t = 2; t <= 3; ++t) {
        SCOPED_TRACE(t);
        tickAt(100);
        EXPECT_TRUE(game().alive());
        EXPECT_EQ(core::BrushStyle::Clear, block.brushStyle());
        EXPECT_TRUE(game().cuttersActive());
        EXPECT_TRUE(game().cuttersResetting());
        EXPECT_EQ(n - 1, game().cutterCountdown());
        EXPECT_EQ("Wire Cutters: Resetting", game().lblWC()->caption());
    }
    for (int t = 4; t <= n + 2; ++t) {
        SCOPED_TRACE(t);
        tickAt(100);
        ASSERT_TRUE(game().alive());
        EXPECT_EQ(n + 2 - t, game().cutterCountdown());
        EXPECT_EQ(t < GetParam().disengagedAt, game().cuttersActive());
        EXPECT_EQ(t < 7 ? core::BrushStyle::Clear : core::BrushStyle::Cross, block.brushStyle());
        EXPECT_EQ(t < n + 2, game().cuttersResetting());
        EXPECT_EQ(t < n + 2 ? "Wire Cutters: Resetting" : "Wire Cutters: Enabled",
                  game().lblWC()->caption());
        if (t == 10) {
            spaceUp();
            EXPECT_FALSE(game().cuttersActive());
            EXPECT_EQ("Wire Cutters: Resetting", game().lblWC()->caption());
        }
    }
    spaceUp();
    EXPECT_TRUE(game().cuttersActive());
}

INSTANTIATE_TEST_SUITE_P(Game2, CutTest,
                         ::testing::Values(
                             // Block 1 itself is back at 720 when tick 7 begins.
                             Cut{"Block1", true, 150, 7},
                             // Block 1, uncut, reaches 720 first, when tick 4 begins.
                             Cut{"Block2", false, 300, 4}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Game2Test, TheRepeatedReleasesOfAHeldSpaceBarDoNotEngageTheCutters) {
    // A held key sends a release with every repeat; only the real release
    // engages, as on a desktop where a held key is released once.
    openGame2(true);
    ticks();
    QTest::keyPress(fmSkar2, Qt::Key_Space);
    QKeyEvent repeat(QEvent::KeyRelease, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "), true);
    QApplication::sendEvent(fmSkar2, &repeat);
    EXPECT_FALSE(game().cuttersActive());
    EXPECT_EQ("Wire Cutters: Enabled", game().lblWC()->caption());
    spaceUp();
    EXPECT_TRUE(game().cuttersActive());
}

TEST_F(Game2Test, ACutBlockBackAtTheEntryDuringTheCrashEndIsHatchedAndDisengagesTheCutters) {
    // The block re-entry step runs in every scroll tick, the explosion's too:
    // a cut block at 720 gets its hatch back and the cutters stop being engaged.
    openGame2(true);
    tickAt(100);
    spaceUp();
    game().shpBlock1()->move(60, 100);
    tickAt(100); // cut
    ASSERT_EQ(core::BrushStyle::Clear, game().shpBlock1()->brushStyle());
    game().shpBlock1()->move(-300, 100); // gone for good: it returns only from -30
    for (int t = 0; t < 100 && game().tmrV().enabled(); ++t)
        ticks();
    ASSERT_FALSE(game().tmrV().enabled()) << "the crashed craft never came to rest";
    ASSERT_TRUE(game().cuttersActive());
    game().shpBlock1()->move(720, game().shpBlock1()->y()); // the crash end moves no block
    ticks(2); // the next scroll tick, 200 ms after the last
    EXPECT_EQ(0, game().frame()) << "an explosion frame";
    EXPECT_EQ(core::BrushStyle::Cross, game().shpBlock1()->brushStyle());
    EXPECT_FALSE(game().cuttersActive());
    EXPECT_TRUE(game().cuttersResetting());
    expectDeathBox(ui::MsgButton::Abort);
    playUntilTheBox();
}

namespace {

struct Meeting {
    const char* name;
    bool engaged; // the cutters engaged before the tick
    bool caveHit; // shp3 bent across the craft as well
    bool falling; // the craft crashed a tick before
    bool crashes;
    bool cuts;
};

class MeetingTest : public Game2Test, public ::testing::WithParamInterface<Meeting> {};

} // namespace

TEST_P(MeetingTest, OnlyAFlyingCraftWithEngagedCuttersThatHitsNoRockCutsTheBlockItTouches) {
    // Block 2 destroys a craft without engaged cutters. A cave hit ends the
    // run in that tick whatever the cutters, and nothing is cut; a falling
    // craft cuts nothing either. Only then does the touched block lose its hatch.
    openGame2(true);
    tickAt(100);
    if (GetParam().engaged)
        spaceUp();
    game().shpBlock1()->move(400, 0);
    if (GetParam().falling)
        game().EndGame(); // the next scroll is 200 ms away
    game().vSpeed() = 0;  // the craft sinks to 105 ... 140
    if (GetParam().caveHit)
        column(4).move(column(4).x(), 120); // shp3 in the vertical tick
    // Block 2 reaches the vertical tick at 30, or at 60 in a fall, which has
    // no scroll in this tick: across the craft, its top 10 above the craft's.
    game().shpBlock2()->move(60, 95);
    tickAt(100);
    ASSERT_EQ(105, game().imgSkar()->y());
    EXPECT_EQ(GetParam().crashes || GetParam().falling, !game().alive());
    EXPECT_TRUE(game().tmrV().enabled()) << "not at rest: the block lies across the craft";
    EXPECT_EQ(GetParam().cuts ? core::BrushStyle::Clear : core::BrushStyle::Cross,
              game().shpBlock2()->brushStyle());
    EXPECT_EQ(GetParam().cuts, game().cuttersResetting());
    EXPECT_EQ(GetParam().cuts ? 299 : 0, game().cutterCountdown());
    EXPECT_EQ(GetParam().cuts      ? "Wire Cutters: Resetting"
              : GetParam().engaged ? "Wire Cutters: Active"
                                   : "Wire Cutters: Enabled",
              game().lblWC()->caption());
}

INSTANTIATE_TEST_SUITE_P(
    Game2, MeetingTest,
    ::testing::Values(Meeting{"Block2WithoutCutters", false, false, false, true, false},
                      Meeting{"Block2WithCutters", true, false, false, false, true},
                      Meeting{"CaveHitWithCutters", true, true, false, true, false},
                      Meeting{"FallingWithCutters", true, false, true, false, false}),
    [](const auto& info) { return std::string(info.param.name); });
