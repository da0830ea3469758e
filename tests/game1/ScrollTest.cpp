// SPDX-License-Identifier: GPL-3.0-or-later
#include "Game1Fixture.h"
#include "game1/uSkar.h"

#include <algorithm>
#include <string>

namespace {

struct Drift {
    const char* name;
    int top;     // shp23's Top before the tick
    bool rising; // caveRising before the tick
    int step;
    bool risingAfter;
    int topAfter;
};

class DriftTest : public Game1Test, public ::testing::WithParamInterface<Drift> {};

} // namespace

TEST_P(DriftTest, TheNewestColumnDriftsByTheStep) {
    // A step of 7, 8 or 9 flips the direction; a Top of 10 or less then forces
    // the drift down and 150 or more forces it up; the column moves by the
    // step. Its old Top moves on to shp22.
    const Drift& d = GetParam();
    openGame1();
    column(23).move(column(23).x(), d.top);
    game().caveRising() = d.rising;
    pushStep(d.step);
    ticks();
    EXPECT_EQ(d.risingAfter, game().caveRising());
    EXPECT_EQ(d.topAfter, column(23).y());
    EXPECT_EQ(d.top, column(22).y());
    EXPECT_EQ(25, column(21).y());
}

INSTANTIATE_TEST_SUITE_P(
    Game1, DriftTest,
    ::testing::Values(Drift{"SevenFlipsToRising", 25, false, 7, true, 18},
                      Drift{"EightFlipsToSinking", 25, true, 8, false, 33},
                      Drift{"NineFlipsToRising", 25, false, 9, true, 16},
                      Drift{"SixKeepsSinking", 25, false, 6, false, 31},
                      Drift{"TenKeepsRising", 25, true, 10, true, 15},
                      Drift{"AtTenRisingIsTurnedDown", 10, true, 5, false, 15},
                      Drift{"AtTenAFlipStillSinks", 10, false, 7, false, 17},
                      Drift{"AtElevenTheLargestRiseReachesMinusThree", 11, true, 14, true, -3},
                      Drift{"At150SinkingIsTurnedUp", 150, false, 3, true, 147},
                      Drift{"At150AFlipStillRises", 150, true, 8, true, 142},
                      Drift{"At149TheLargestFallReaches163", 149, false, 14, false, 163},
                      Drift{"StepZeroStaysPut", 149, false, 0, false, 149}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Game1Test, BlocksLapEvery25TicksAndReEnterAtFourteenTimesTheStep) {
    // Block 1 leaves its parked place on the first tick (0 -> -30 -> 720) and
    // gets the height of the step of the tick that finds it at 720; block 2
    // comes into sight on the thirteenth tick. The shape the second tick gives
    // shp23 reaches shp3, under the craft, on tick 22.
    openGame1();  // sinking cave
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

TEST_F(Game1Test, TheScoreCountsThirtyATickAndTheRotorTurns) {
    // Flight: 30 points and the next rotor frame per scroll, img1 first.
    openGame1();
    EXPECT_TRUE(craftShows("img0"));
    const char* rotor[] = {"img1", "img2", "img3", "img0", "img1"};
    for (int tick = 1; tick <= 5; ++tick) {
        ticks();
        EXPECT_EQ(30 * tick, game().score());
        EXPECT_EQ("Score: " + std::to_string(30 * tick), game().lblScore()->caption());
        EXPECT_TRUE(craftShows(rotor[tick - 1])) << tick;
    }
}

TEST_F(Game1Test, BestAndBestEverChangeOnlyWhenTheScoreBeatsThem) {
    // "Best:" follows the score once it passes the best of this program run;
    // "Best Ever:" starts at the stored best and follows once that is beaten.
    seedAccount(150);
    openGame1();
    EXPECT_EQ("Best Ever: 150", game().lblEver()->caption());
    EXPECT_EQ("Best: 0", game().lblBest()->caption());
    for (int tick = 1; tick <= 7; ++tick) {
        ticks();
        EXPECT_EQ("Best: " + std::to_string(30 * tick), game().lblBest()->caption());
        EXPECT_EQ("Best Ever: " + std::to_string(std::max(150, 30 * tick)),
                  game().lblEver()->caption());
    }
}

TEST_F(Game1Test, AScoreEqualToALabelsNumberLeavesTheCaptionAsItIs) {
    // Only a number below the score is replaced; an equal one is left alone,
    // whatever the caption's spelling of it (blanks before the number are read).
    openGame1();
    ticks(2);
    game().lblBest()->setCaption("Best:  90");
    game().lblEver()->setCaption("Best Ever:  90");
    ticks();
    EXPECT_EQ("Best:  90", game().lblBest()->caption());
    EXPECT_EQ("Best Ever:  90", game().lblEver()->caption());
    ticks();
    EXPECT_EQ("Best: 120", game().lblBest()->caption());
    EXPECT_EQ("Best Ever: 120", game().lblEver()->caption());
}

namespace {

struct Direction {
    int r; // Reset's draw
    bool rising;
};

class DirectionTest : public Game1Test, public ::testing::WithParamInterface<Direction> {};

} // namespace

TEST_P(DirectionTest, TheRunsFirstDirectionIsADrawBelow9RisingFrom5) {
    // r is drawn from 0 ... 8 and 5 or more makes the cave rise.
    random.push(GetParam().r);
    openGame1();
    EXPECT_EQ(1, random.draws()); // Reset's alone
    EXPECT_EQ(GetParam().rising, game().caveRising());
}

INSTANTIATE_TEST_SUITE_P(Game1, DirectionTest,
                         ::testing::Values(Direction{0, false}, Direction{4, false},
                                           Direction{5, true}, Direction{8, true}),
                         [](const auto& info) { return std::to_string(info.param.r); });

TEST_F(Game1Test, TheScrollDrawsBelow999999999AndItsLargestDrawStepsBy14) {
    // n is drawn from 0 ... 999,999,998: its last two digits 98 divide by 7 to 14.
    random.push(0); // falling
    openGame1();
    random.push(999'999'998);
    ticks();
    EXPECT_EQ(25 + 14, column(23).y());
}
