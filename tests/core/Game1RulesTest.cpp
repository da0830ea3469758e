// SPDX-License-Identifier: GPL-3.0-or-later
// Game 1's own rules: its block laps, its landings and its runs after Retry.
#include "support/CoreFixture.h"

#include <cstdint>
#include <string>
#include <vector>

using testing_support::Game1Core;
using testing_support::Game1Table;

namespace {

using Saves = std::vector<std::int32_t>;

} // namespace

TEST_F(Game1Core, RetryKeepsTheBestLabelsAndAbortSavesTheHigherBestAfterAWeakerRun) {
    // Retry restarts the run but keeps "Best:" and "Best Ever:"; the Best Ever
    // label carries run 1's 300 past run 2's 240 into the save, and the next
    // visit reads it back.
    show();
    pushStep(5); // bends the cave, which Retry straightens again
    expectDeathBox(core::Answer::Retry);
    playUntilTheBox();
    EXPECT_EQ(0, host.leaves);
    EXPECT_TRUE(game().tmrV().enabled());
    EXPECT_TRUE(game().tmrH().enabled());
    EXPECT_EQ(100, game().tmrH().interval());
    EXPECT_TRUE(game().alive());
    EXPECT_TRUE(game().buttonUp());
    EXPECT_EQ(5, game().vSpeed());
    EXPECT_EQ(0, game().score());
    EXPECT_EQ(0, game().frame());
    EXPECT_EQ((core::Rect{16, 72, 65, 35}), game().imgSkar()->geometry());
    EXPECT_TRUE(craftShows("img0"));
    EXPECT_EQ(0, game().shpBlock1()->x());
    EXPECT_EQ(1080, game().shpBlock2()->x());
    EXPECT_TRUE(game().shpBlock1()->isHidden());
    EXPECT_TRUE(game().shpBlock2()->isHidden());
    for (int n = 1; n <= 23; ++n)
        EXPECT_EQ(25, column(n).y()) << n;
    EXPECT_EQ("Score: 0", game().lblScore()->caption());
    EXPECT_EQ("Best: 300", game().lblBest()->caption());
    EXPECT_EQ("Best Ever: 300", game().lblEver()->caption());

    press();
    EXPECT_EQ(8, ticksToCrash());
    release();
    EXPECT_EQ("Score: 240", game().lblScore()->caption());
    expectDeathBox(core::Answer::Abort);
    playUntilTheBox();
    EXPECT_EQ("Best Ever: 300", game().lblEver()->caption());
    EXPECT_EQ(Saves{300}, host.saved);
    EXPECT_EQ(1, host.leaves);

    game().lblEver()->setCaption("Best Ever: 0");
    show();
    EXPECT_EQ(300, game().storedBest());
    EXPECT_EQ("Best Ever: 300", game().lblEver()->caption());
    EXPECT_EQ("Best: 300", game().lblBest()->caption());
}

TEST_F(Game1Core, AVisitThatOnlyMatchesTheStoredBestSavesNothing) {
    // An equal or lower Best Ever is not handed to the host; the player still
    // goes home.
    host.best = 300;
    show();
    expectDeathBox(core::Answer::Retry);
    playUntilTheBox(); // 300, equal
    press();
    expectDeathBox(core::Answer::Abort);
    playUntilTheBox(); // 240
    release();
    EXPECT_EQ(1, host.leaves);
    EXPECT_EQ(Saves{}, host.saved);
}

TEST_F(Game1Core, RetryMovesBlock1OffItsParkedPlaceBeforeTheFirstVerticalTick) {
    // Block 1 is parked at Left 0 on Retry as at the show, keeping the top
    // the last run left; the new run's first scroll moves it to 720 before
    // the first vertical tick tests it.
    show();
    expectDeathBox(core::Answer::Retry, [this] { game().shpBlock1()->move(200, 72); });
    ticksToCrash();
    ticksToRest();
    ticks(10);
    ASSERT_TRUE(game().tmrV().enabled()) << "Retry did not start a run";
    EXPECT_EQ(720, game().shpBlock1()->x());
    EXPECT_EQ(72, game().shpBlock1()->y());
    EXPECT_TRUE(game().alive());
}

namespace {

struct Landing {
    const char* name;
    int blockLeft; // where block 1 is put at the crash; it moves 30 per scroll
    int restTop;
};

class LandingTest : public Game1Table<Landing> {};

} // namespace

TEST_P(LandingTest, AFallingCraftRestsOnABlockItComesDownOnto) {
    // The fall from the ceiling reaches Top 68 (bottom 103) at 1.5 s. A block
    // at Left 30 with its top at 100 is then 3 pixels under the craft's bottom
    // edge and within its span, so the craft rests on it; the same block at
    // Left 0 lies left of the craft's left edge, so the craft falls through to
    // the floor.
    show();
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

class FloorTest : public Game1Table<int> {};

} // namespace

TEST_P(FloorTest, TheFallStopsOnTheFloorOfAnyOfTheThreeColumnsUnderTheCraft) {
    // A higher floor under shp1, shp2 or shp3 alone stops the craft, although
    // it is still within the passages of the other two.
    show();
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

TEST_F(Game1Core, BlocksLapEvery25TicksAndReEnterAtFourteenTimesTheStep) {
    // Block 1 leaves its parked place on the first tick (0 -> -30 -> 720) and
    // gets the height of the step of the tick that finds it at 720; block 2
    // comes into sight on the thirteenth tick. The shape the second tick gives
    // shp23 reaches shp3, under the craft, on tick 22.
    show();       // sinking cave
    pushStep(0);  // tick 1
    pushStep(14); // tick 2: block 1 re-enters at Top 196, shp23 sinks to 39
    EXPECT_TRUE(game().shpBlock1()->isHidden());
    EXPECT_TRUE(game().shpBlock2()->isHidden());

    for (int tick = 1; tick <= 27; ++tick) {
        if (tick == 13)
            pushStep(13);
        if (tick == 27)
            pushStep(5);
        steadyTick(100);
        SCOPED_TRACE(tick);
        ASSERT_TRUE(game().alive());
        if (tick == 1) {
            EXPECT_EQ(720, game().shpBlock1()->x());
            EXPECT_FALSE(game().shpBlock1()->isHidden());
        }
        if (tick >= 2 && tick <= 25) {
            EXPECT_EQ(690 - 30 * (tick - 2), game().shpBlock1()->x());
        }
        if (tick >= 2 && tick <= 26) {
            EXPECT_EQ(196, game().shpBlock1()->y());
        }
        if (tick == 26) {
            EXPECT_EQ(720, game().shpBlock1()->x());
        }
        if (tick == 27) {
            EXPECT_EQ(690, game().shpBlock1()->x());
            EXPECT_EQ(70, game().shpBlock1()->y());
        }
        EXPECT_EQ(tick < 13, game().shpBlock2()->isHidden());
        const int block2Left = tick < 13 ? 1080 - 30 * tick : 690 - 30 * (tick - 13);
        EXPECT_EQ(block2Left, game().shpBlock2()->x());
        if (tick >= 13) {
            EXPECT_EQ(182, game().shpBlock2()->y());
        }
        EXPECT_EQ(tick >= 22 ? 39 : 25, column(3).y());
        EXPECT_EQ(tick >= 24 ? 39 : 25, column(1).y());
    }
}
