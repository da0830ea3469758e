// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/CaveForm.h"
#include "support/CoreFixture.h"

#include <algorithm>
#include <string>

class BaseTest : public testing_support::Game2Core {
protected:
    // One period with the craft's top 85 below the passage's: under the
    // blocks' re-entry heights used here and too high for the ladder to reach
    // a soldier.
    void level() { tickAt(column(1).y() + 85); }
    // The 15th soldier climbing the ladder, about to arrive in the craft.
    void fifteenthOnTheLadder() {
        game2().carry(14.5);
        game2().soldierOnLadder(43, column(1).y() + 85 + 20);
    }
};

TEST_F(BaseTest, TheFifteenthSoldierCallsTheBaseWhichRidesALevelStretchToAStop) {
    // At the 15th soldier the base and the standing soldier go to 960, the
    // ladder retracts, the blocks stop coming back and shp23 keeps its top:
    // at 660 the base is set on that floor (top + 153), at 540 the cave drifts
    // again, and at 0 the scroll stops over five columns of the held top.
    show();
    for (int t = 1; t <= 23; ++t)
        level();
    fifteenthOnTheLadder();
    game2().shpBlock1()->move(30, 250);
    random.setFallback(24); // step 3 from now on: shp23 sinks 3 a tick when free
    level();
    const auto g = game2();
    EXPECT_EQ(15, g.soldiersCarried());
    EXPECT_EQ("Soldiers in Hawk: 15", g.lblSSkar()->caption());
    EXPECT_TRUE(g.baseMoving());
    EXPECT_TRUE(g.caveHeld());
    EXPECT_TRUE(g.ladderRetracting());
    EXPECT_EQ(960, g.imgBase()->x());
    EXPECT_TRUE(g.imgBase()->isVisible());
    EXPECT_EQ(960, g.imgS()->x());
    EXPECT_EQ(200, g.imgSC()->x());
    EXPECT_FALSE(g.imgSC()->isVisible());
    EXPECT_EQ(0, g.shpBlock1()->x());
    const int held = column(23).y();
    EXPECT_EQ(25 + 3, held) << "the 15th soldier's tick still drifts";

    for (int m = 1; m <= 32; ++m) {
        SCOPED_TRACE(m);
        level();
        EXPECT_EQ(960 - 30 * m, g.imgBase()->x());
        if (m <= 14) {
            EXPECT_EQ(held, column(23).y());
        }
        if (m == 15) {
            EXPECT_EQ(held + 3, column(23).y());
        }
        EXPECT_EQ(m < 14, g.caveHeld());
        if (m == 10) {
            EXPECT_EQ(held + 153, g.imgBase()->y());
            EXPECT_EQ((core::Point{660, held + 165}), g.imgS()->pos());
            EXPECT_TRUE(g.imgS()->isVisible());
        }
        if (m <= 2) {
            EXPECT_EQ(-30 * m, g.shpBlock1()->x()) << "no return while the base is in play";
        }
        if (m < 32) {
            EXPECT_EQ(std::max(5, 49 - 2 * m), g.ladderHeight());
            EXPECT_EQ(m < 22, g.ladderRetracting());
        }
        EXPECT_EQ(m < 32, g.tmrH().enabled());
        EXPECT_EQ(15, g.soldiersCarried());
    }
    EXPECT_TRUE(g.ladderExtending());
    EXPECT_FALSE(g.ladderRetracting());
    EXPECT_EQ(7, g.ladderHeight()) << "the vertical tick after the stop grows it";
    EXPECT_EQ(0, g.unloadTicks());
    for (int k = 1; k <= 5; ++k)
        EXPECT_EQ(held, column(k).y()) << k;
    EXPECT_EQ(held + 3, column(6).y());
    EXPECT_EQ(held + 200, g.imgBase()->y() + 47) << "the base stands on the floor under it";
}

TEST_F(BaseTest, NoSoldierIsPickedUpWhileTheBaseIsInPlay) {
    // From the 15th soldier until the base is out at -480 the ladder lifts
    // nobody, even where it touches a standing soldier.
    show();
    for (int t = 1; t <= 23; ++t)
        level();
    fifteenthOnTheLadder();
    level();
    ASSERT_TRUE(game2().baseMoving());
    game2().setLadder(51);
    game2().imgS()->move(90, 190);
    tickAt(120); // the soldier at 60, the ladder down to 194
    EXPECT_TRUE(game2().imgS()->isVisible());
    EXPECT_FALSE(game2().soldierClimbing());
    EXPECT_FALSE(game2().imgSC()->isVisible());
}

namespace {

struct LeftBehind {
    int below; // the craft's top below the top it landed at
    bool counts;
};

class LeftBehindTest : public testing_support::Game2Table<LeftBehind> {};

} // namespace

TEST_P(LeftBehindTest, ACraftSinkingAfterTheDropOffCountsTheLeftBehindPicture) {
    // After an unloading the hidden climbing picture stays at left 43, 43
    // below the craft's landing top; the arrival test looks at it shown or not,
    // so a craft 8 to 78 below that top counts half a soldier and moves it to 200.
    show();
    for (int t = 1; t <= 30; ++t)
        tickAt(100);
    game2().imgSC()->move(43, 100 + 43);
    game2().imgSC()->hide();
    game2().vSpeed() = -5;
    tickAt(100 + GetParam().below);
    EXPECT_EQ(GetParam().counts ? 0.5 : 0.0, game2().soldiersCarried());
    EXPECT_EQ(GetParam().counts ? 200 : 43, game2().imgSC()->x());
    EXPECT_TRUE(game2().alive());
}

INSTANTIATE_TEST_SUITE_P(Game2, LeftBehindTest,
                         ::testing::Values(LeftBehind{7, false}, LeftBehind{8, true},
                                           LeftBehind{78, true}, LeftBehind{79, false}),
                         [](const auto& info) { return std::to_string(info.param.below); });

TEST_F(BaseTest, TheScrollTickThatStopsAtTheBaseStillRunsItsLaterSteps) {
    // Stopping the scroll only disables tmrH: the rest of that tick still
    // moves the blocks and the standing soldier, adds 30 to the distance and
    // 15 to the score, and turns the rotor.
    show();
    for (int t = 1; t <= 3; ++t)
        level();
    game2().baseAt(30, 178);
    const auto g = game2();
    const int block1 = g.shpBlock1()->x();
    const int block2 = g.shpBlock2()->x();
    const int soldier = g.imgS()->x();
    const int distance = core::captionNumber(*g.lblDist(), 10);
    const int score = g.score();
    ASSERT_TRUE(craftShows("img3"));
    level();
    ASSERT_FALSE(g.tmrH().enabled());
    EXPECT_EQ(0, g.imgBase()->x());
    EXPECT_EQ(block1 - 30, g.shpBlock1()->x());
    EXPECT_EQ(block2 - 30, g.shpBlock2()->x());
    EXPECT_EQ(soldier - 30, g.imgS()->x());
    EXPECT_EQ(distance + 30, core::captionNumber(*g.lblDist(), 10));
    EXPECT_EQ(score + 15, g.score());
    EXPECT_EQ("Score: " + std::to_string(score + 15), g.lblScore()->caption());
    EXPECT_TRUE(craftShows("img0"));
}
