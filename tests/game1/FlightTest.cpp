// SPDX-License-Identifier: GPL-3.0-or-later
#include "Game1Fixture.h"
#include "core/Collision.h"
#include "game1/uSkar.h"

#include <QTest>
#include <QWindow>
#include <algorithm>
#include <string>

namespace {

struct Expected {
    int vSpeed;
    int top;
};

} // namespace

TEST_F(Game1Test, PressingFromRestClimbsAndReleasingAtFullClimbSinks) {
    // Held: speed -4 a tick down to -9; released: +5 a tick up to 12. The craft
    // moves by the new speed on every vertical tick.
    openGame1();
    press();
    for (const Expected e : {Expected{1, 73}, {-3, 70}, {-7, 63}, {-9, 54}, {-9, 45}}) {
        ticks();
        EXPECT_EQ(e.vSpeed, game().vSpeed());
        EXPECT_EQ(e.top, game().imgSkar()->y());
    }
    release();
    for (const Expected e : {Expected{-4, 41}, {1, 42}, {6, 48}, {11, 59}, {12, 71}, {12, 83}}) {
        ticks();
        EXPECT_EQ(e.vSpeed, game().vSpeed());
        EXPECT_EQ(e.top, game().imgSkar()->y());
    }
    EXPECT_TRUE(game().alive());
}

TEST_F(Game1Test, ARunWithoutInputHitsTheCaveFloorOnItsTenthVerticalTick) {
    // Untouched, the craft sinks 10, 12, 12, ... from Top 72; at Top 190 its
    // bottom edge meets the passage's (225), which is a hit. The landing test
    // waits for the next tick, which finds the craft on the floor.
    openGame1();
    EXPECT_EQ(10, ticksToCrash());
    EXPECT_EQ(190, game().imgSkar()->y());
    EXPECT_EQ(300, game().score());
    EXPECT_TRUE(game().tmrV().enabled()) << "the crash tick must not also land";
    EXPECT_EQ(0, game().frame());
    EXPECT_EQ(200, game().tmrH().interval());
    ticks();
    EXPECT_FALSE(game().tmrV().enabled());
    EXPECT_EQ(-1, game().frame());
    EXPECT_EQ(202 - 5, game().imgSkar()->y());
}

TEST_F(Game1Test, TheFirstScrollOfARunComesBeforeItsFirstVerticalTick) {
    // Block 1 starts each run parked at Left 0 across the craft (Top 90 from
    // the layout overlaps the craft at 72 ... 107); the run's first scroll moves
    // it to 720 before the first vertical tick tests it, on Retry as well.
    openGame1();
    ASSERT_TRUE(core::BHit(*game().imgSkar(), *game().shpBlock1()));
    ticks();
    EXPECT_TRUE(game().alive());
    EXPECT_EQ(720, game().shpBlock1()->x());

    expectDeathBox(ui::MsgButton::Retry, [] { game().shpBlock1()->move(200, 72); });
    ticksToCrash();
    ticksToRest();
    ticks(10);
    ASSERT_TRUE(game().tmrV().enabled()) << "Retry did not start a run";
    EXPECT_EQ(720, game().shpBlock1()->x());
    EXPECT_EQ(72, game().shpBlock1()->y());
    EXPECT_TRUE(game().alive());
}

TEST_F(Game1Test, TheFallIgnoresTheButtonScrollsAtHalfSpeedAndTumbles) {
    // After the crash the speed grows by 5 a tick even with the button held,
    // the cave moves every 200 ms, the score stands, and the craft turns
    // through imgD1, imgD2, imgD3, imgD0.
    openGame1();
    press();
    ASSERT_EQ(8, ticksToCrash()); // into the ceiling at Top 18
    ASSERT_EQ(18, game().imgSkar()->y());
    const int crashLeft = game().shpBlock1()->x();
    const int speeds[] = {-4, 1, 6, 11, 12, 12};
    const char* frames[] = {"imgD1", "imgD2", "imgD3", "imgD0"};
    int scrolls = 0;
    for (int t = 1; t <= 8; ++t) {
        ticks();
        SCOPED_TRACE(t);
        EXPECT_EQ(speeds[std::min(t - 1, 5)], game().vSpeed());
        scrolls = t / 2;
        EXPECT_EQ(crashLeft - 30 * scrolls, game().shpBlock1()->x());
        if (t % 2 == 0) {
            EXPECT_TRUE(craftShows(frames[scrolls - 1]));
        }
        EXPECT_EQ(240, game().score());
        EXPECT_EQ("Score: 240", game().lblScore()->caption());
    }
    ticksToRest();
    EXPECT_EQ(195, game().imgSkar()->y()) << "rests on the floor, lifted by 5";
    release();
}

namespace {

struct Landing {
    const char* name;
    int blockLeft; // where block 1 is put at the crash; it moves 30 per scroll
    int restTop;
};

class LandingTest : public Game1Test, public ::testing::WithParamInterface<Landing> {};

} // namespace

TEST_P(LandingTest, AFallingCraftRestsOnABlockItComesDownOnto) {
    // The fall from the ceiling reaches Top 68 (bottom 103) at 1.5 s. A block
    // at Left 30 with its top at 100 is then 3 pixels under the craft's bottom
    // edge and within its span, so the craft rests on it; the same block at
    // Left 0 lies left of the craft's left edge, so the craft falls through to
    // the floor.
    openGame1();
    press();
    ASSERT_EQ(8, ticksToCrash());
    release();
    game().shpBlock1()->move(GetParam().blockLeft, 100);
    ticksToRest();
    EXPECT_EQ(GetParam().restTop, game().imgSkar()->y());
}

INSTANTIATE_TEST_SUITE_P(Game1, LandingTest,
                         ::testing::Values(Landing{"OnTheBlock", 120, 68 - 5},
                                           Landing{"PastABlockLeftOfTheCraft", 90, 195}),
                         [](const auto& info) { return std::string(info.param.name); });

namespace {

struct Spot {
    const char* name;
    const char* control; // the press lands on this control's centre, or on `at`
    QPoint at;
};

class MouseTest : public Game1Test, public ::testing::WithParamInterface<Spot> {};

} // namespace

TEST_P(MouseTest, ThePressOverAnyControlSteers) {
    // The whole client area is one button: a left press anywhere, over any
    // control, holds it, the release lets go; the right button does nothing.
    openGame1();
    ticks(3); // block 1 is in sight at Left 660
    QWindow* window = fmSkar->windowHandle();
    ASSERT_NE(nullptr, window);
    const Spot& spot = GetParam();
    const QPoint at =
        spot.control ? testing_support::rectOf(*fmSkar, spot.control).center() : spot.at;
    QTest::mousePress(window, Qt::RightButton, {}, at);
    EXPECT_TRUE(game().buttonUp());
    QTest::mouseRelease(window, Qt::RightButton, {}, at);
    QTest::mousePress(window, Qt::LeftButton, {}, at);
    EXPECT_FALSE(game().buttonUp());
    QTest::mouseRelease(window, Qt::LeftButton, {}, at);
    EXPECT_TRUE(game().buttonUp());
}

INSTANTIATE_TEST_SUITE_P(
    Game1, MouseTest,
    ::testing::Values(Spot{"Rock", nullptr, QPoint(300, 300)},
                      Spot{"Column", nullptr, QPoint(300, 150)}, Spot{"Craft", "imgSkar", {}},
                      Spot{"Block", "shpBlock1", {}}, Spot{"ScoreLabel", "lblScore", {}},
                      Spot{"BestLabel", "lblBest", {}}, Spot{"BestEverLabel", "lblEver", {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Game1Test, APressOnABlockAndAReleaseOnTheCraftSteerAsAnywhereElse) {
    // A press over a block and a release over the craft steer as if they had
    // landed on the window's background.
    openGame1();
    ticks(3); // sinking at 12
    pressAt(testing_support::rectOf(*fmSkar, "shpBlock1").center());
    ticks(2);
    EXPECT_EQ(4, game().vSpeed());
    releaseAt(testing_support::rectOf(*fmSkar, "imgSkar").center());
    ticks();
    EXPECT_EQ(9, game().vSpeed());
}

namespace {

struct Obstacle {
    const char* name;
    // What is put in the craft's way before the tick: the column n + 1,
    // which the scroll shifts to n under the craft, bent down to Top 94, or
    // block n at Left 90 and Top 100, which the scroll brings to 60.
    enum { Column, Block } kind;
    int n;
    bool crashes;
};

class ObstacleTest : public Game1Test, public ::testing::WithParamInterface<Obstacle> {};

} // namespace

TEST_P(ObstacleTest, TheFlyingCraftCrashesIntoAnyColumnUnderItAndIntoEitherBlock) {
    // The vertical tick tests the craft against the passages of shp1, shp2
    // and shp3, each alone enough, and against both blocks; shp4 lies right
    // of the craft and is not tested.
    openGame1();
    ticks(); // Top 82, speed 10: the next tick takes the craft to 94 ... 129
    const Obstacle& o = GetParam();
    if (o.kind == Obstacle::Column)
        column(o.n + 1).move(column(o.n + 1).x(), 94);
    else
        (o.n == 1 ? game().shpBlock1() : game().shpBlock2())->move(90, 100);
    ticks();
    ASSERT_EQ(94, game().imgSkar()->y());
    EXPECT_EQ(!o.crashes, game().alive());
    EXPECT_EQ(o.crashes ? 200 : 100, game().tmrH().interval());
}

INSTANTIATE_TEST_SUITE_P(Game1, ObstacleTest,
                         ::testing::Values(Obstacle{"Shp1", Obstacle::Column, 1, true},
                                           Obstacle{"Shp2", Obstacle::Column, 2, true},
                                           Obstacle{"Shp3", Obstacle::Column, 3, true},
                                           Obstacle{"Shp4IsNotUnderTheCraft", Obstacle::Column, 4,
                                                    false},
                                           Obstacle{"Block1", Obstacle::Block, 1, true},
                                           Obstacle{"Block2", Obstacle::Block, 2, true}),
                         [](const auto& info) { return std::string(info.param.name); });

namespace {

class FloorTest : public Game1Test, public ::testing::WithParamInterface<int> {};

} // namespace

TEST_P(FloorTest, TheFallStopsOnTheFloorOfAnyOfTheThreeColumnsUnderTheCraft) {
    // A higher floor under shp1, shp2 or shp3 alone stops the craft, although
    // it is still within the passages of the other two.
    openGame1();
    press();
    ASSERT_EQ(8, ticksToCrash());
    release();
    ticks(14); // 2.2 s: Top 152, and the scroll of this instant has run
    ASSERT_EQ(152, game().imgSkar()->y());
    column(GetParam()).move(column(GetParam()).x(), -3); // floor at 197
    ticks();
    EXPECT_FALSE(game().tmrV().enabled());
    EXPECT_EQ(164 - 5, game().imgSkar()->y());
}

INSTANTIATE_TEST_SUITE_P(Game1, FloorTest, ::testing::Values(1, 2, 3),
                         [](const auto& info) { return "Shp" + std::to_string(info.param); });
