// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/CoreFixture.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

using testing_support::Game2Core;

TEST_F(Game2Core, RetryKeepsTheCuttersAndBestLabelsAndAbortSavesTheBestAfterAWeakerRun) {
    // Retry starts a run with the cutters still fitted but ready again, both
    // blocks hatched and the countdown left as it was; "Best: " and
    // "Best Ever: " keep the first run's 99 (135 reduced), which Abort saves
    // after a weaker second run.
    host.best = 50;
    show(true);
    tickAt(100);
    spaceUp();
    game2().shpBlock1()->move(60, 100);
    tickAt(100); // cut: block 1 see-through; the craft sinks from 112 onto the floor at t9
    ASSERT_EQ(core::BrushStyle::Clear, game2().shpBlock1()->brushStyle());
    int countdown = 0;
    expectDeathBox(core::Answer::Retry,
                   [this, &countdown] { countdown = game2().cutterCountdown(); });
    playUntilTheBox();
    const auto g = game2();
    EXPECT_TRUE(g.tmrV().enabled());
    EXPECT_TRUE(g.alive());
    EXPECT_TRUE(g.cuttersFitted());
    EXPECT_TRUE(g.lblWC()->isVisible());
    EXPECT_EQ("Wire Cutters: Enabled", g.lblWC()->caption());
    EXPECT_FALSE(g.cuttersActive());
    EXPECT_FALSE(g.cuttersResetting());
    EXPECT_EQ(countdown, g.cutterCountdown());
    EXPECT_EQ(core::BrushStyle::Cross, g.shpBlock1()->brushStyle());
    EXPECT_EQ(core::BrushStyle::Cross, g.shpBlock2()->brushStyle());
    EXPECT_EQ("Best: 99", g.lblBest()->caption());
    EXPECT_EQ("Best Ever: 99", g.lblEver()->caption());

    press(); // into the ceiling on the eighth tick: 120, reduced to 90
    expectDeathBox(core::Answer::Abort);
    playUntilTheBox();
    release();
    EXPECT_EQ(std::vector<std::int32_t>{99}, host.saved);
    EXPECT_EQ(1, host.leaves);
}

TEST_F(Game2Core, TheNextShowReadsTheSavedBestBackAndOffersTheCuttersAgain) {
    // Each show asks afresh; declining this time leaves the cutters off.
    show(true);
    expectDeathBox(core::Answer::Abort);
    playUntilTheBox();
    ASSERT_EQ(std::vector<std::int32_t>{111}, host.saved);
    show(false);
    EXPECT_EQ(111, game2().storedBest());
    EXPECT_EQ("Best Ever: 111", game2().lblEver()->caption());
    EXPECT_FALSE(game2().cuttersFitted());
    EXPECT_FALSE(game2().lblWC()->isVisible());
}

TEST_F(Game2Core, ACrashDuringTheApproachLetsTheBaseRunPastZero) {
    // The scroll stops at the base only for a craft that is alive: after a
    // crash the base moves on through 0 while the craft falls.
    show();
    tickAt(100);
    game2().baseAt(90, 178);
    placeCraft(30);
    game2().vSpeed() = -9;
    press();
    ticks(); // the base to 60, the craft into the ceiling
    ASSERT_FALSE(game2().alive());
    release();
    bool passedZero = false;
    for (int n = 0; n < 100 && game2().tmrV().enabled(); ++n) {
        ticks();
        EXPECT_TRUE(game2().tmrH().enabled());
        EXPECT_FALSE(game2().landed());
        passedZero = passedZero || game2().imgBase()->x() < 0;
    }
    ASSERT_FALSE(game2().tmrV().enabled()) << "the crashed craft never came to rest";
    EXPECT_TRUE(passedZero);
    EXPECT_TRUE(game2().baseMoving());
    expectDeathBox(core::Answer::Retry);
    playUntilTheBox();
    EXPECT_FALSE(game2().baseMoving());
    EXPECT_FALSE(game2().imgBase()->isVisible());
}

TEST_F(Game2Core, ACrashWhileStoppedAtTheBaseRunsToItsEnd) {
    // A craft about to hit as the scroll stops still hits; the crash starts
    // the stopped scroll at 200 ms so that the explosion and the box follow,
    // and Retry starts an ordinary run.
    show();
    tickAt(100);
    game2().tmrH().setEnabled(false);
    game2().baseAt(0, 178);
    placeCraft(189);
    game2().vSpeed() = 12;
    ticks(); // the rule turns the craft up by 4 only: 197, on the floor
    ASSERT_FALSE(game2().alive());
    EXPECT_TRUE(game2().tmrH().enabled());
    EXPECT_EQ(200, game2().tmrH().interval());
    EXPECT_FALSE(game2().landed());
    expectDeathBox(core::Answer::Retry, [this] { EXPECT_TRUE(craftShows("imgD")); });
    playUntilTheBox(20);
    EXPECT_TRUE(game2().alive());
    EXPECT_TRUE(game2().tmrH().enabled());
    EXPECT_EQ(100, game2().tmrH().interval());
    EXPECT_TRUE(game2().tmrV().enabled());
    ticks();
    EXPECT_EQ(780, game2().shpBlock1()->x());
    EXPECT_EQ(82, game2().imgSkar()->y());
}

namespace {

struct Rest {
    const char* name;
    std::array<int, 3> tops; // shp1, shp2, shp3; a top of 100 puts a floor out of reach
    int block;               // the block at `blockAt`, the other one out of the way
    core::Point blockAt;
    int craftTop; // before the tick; the fall adds 12
    bool rests;
};

class RestTest : public testing_support::Game2Table<Rest> {};

} // namespace

TEST_P(RestTest, TheFallingCraftComesToRestOnAnyFloorUnderItOrOnEitherBlock) {
    // The landing test looks at the floors of all three columns under the
    // craft and at both blocks: any one floor, or either block alone, stops
    // the fall, and the craft is lifted by 5.
    show();
    press();
    ASSERT_EQ(8, ticksToCrash()); // the scroll's next tick is 200 ms away
    release();
    const auto g = game2();
    for (int n = 1; n <= 3; ++n)
        column(n).move(column(n).x(), GetParam().tops[n - 1]);
    core::Shape* block = GetParam().block == 1 ? g.shpBlock1() : g.shpBlock2();
    core::Shape* other = GetParam().block == 1 ? g.shpBlock2() : g.shpBlock1();
    other->move(400, 0);
    block->move(GetParam().blockAt.x, GetParam().blockAt.y);
    g.vSpeed() = 12;
    tickAt(GetParam().craftTop);
    EXPECT_EQ(!GetParam().rests, g.tmrV().enabled());
    EXPECT_EQ(GetParam().craftTop + 12 - (GetParam().rests ? 5 : 0), g.imgSkar()->y());
}

// Floor 225: a bottom of 225 rests, 224 does not. A block at left 30, top 190:
// a bottom 0 to 20 below its top rests.
INSTANTIATE_TEST_SUITE_P(
    Game2, RestTest,
    ::testing::Values(
        Rest{"OnShp1sFloor", {25, 100, 100}, 2, core::Point{400, 0}, 178, true},
        Rest{"OnShp2sFloor", {100, 25, 100}, 2, core::Point{400, 0}, 178, true},
        Rest{"OnShp3sFloor", {100, 100, 25}, 2, core::Point{400, 0}, 178, true},
        Rest{"AboveShp3sFloor", {100, 100, 25}, 2, core::Point{400, 0}, 177, false},
        Rest{"OnBlock1", {100, 100, 100}, 1, core::Point{30, 190}, 143, true},
        Rest{"OnBlock2", {100, 100, 100}, 2, core::Point{30, 190}, 143, true},
        Rest{"TooDeepIntoBlock2", {100, 100, 100}, 2, core::Point{30, 190}, 164, false}),
    [](const auto& info) { return std::string(info.param.name); });
