// SPDX-License-Identifier: GPL-3.0-or-later
// The rules both games share, each played in both.
#include "core/Collision.h"
#include "support/CoreFixture.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

using testing_support::BothGames;
using testing_support::BothGamesTable;
using testing_support::Game1Rules;
using testing_support::Game2Rules;
using testing_support::GameRules;
using testing_support::Games;
using testing_support::PerGameTable;

namespace {

using Saves = std::vector<std::int32_t>;

class FlightTest : public BothGames {};

} // namespace

TEST_P(FlightTest, PressingFromRestClimbsAndReleasingAtFullClimbSinks) {
    // Held: speed -4 a tick down to -9; released: +5 a tick up to 12. The craft
    // moves by the new speed on every vertical tick; Game 2's ladder keeps its
    // top 23 pixels below the craft's.
    struct Expected {
        int vSpeed;
        int top;
    };
    show();
    auto expect = [this](const Expected e) {
        ticks();
        EXPECT_EQ(e.vSpeed, game().vSpeed());
        EXPECT_EQ(e.top, game().imgSkar()->y());
        if (isGame2()) {
            EXPECT_EQ(e.top + 23, game2().imgLad()->y());
        }
    };
    press();
    for (const Expected e : {Expected{1, 73}, {-3, 70}, {-7, 63}, {-9, 54}, {-9, 45}})
        expect(e);
    release();
    for (const Expected e : {Expected{-4, 41}, {1, 42}, {6, 48}, {11, 59}, {12, 71}, {12, 83}})
        expect(e);
    EXPECT_TRUE(game().alive());
}

TEST_P(FlightTest, AnUntouchedCraftHitsTheFloorOnItsTenthTickRestsExplodesAndAbortSavesItsScore) {
    // Untouched, the craft sinks 10, 12, 12, ... from Top 72; at Top 190 its
    // bottom edge meets the passage's (225), which is a hit, and the scroll
    // slows to 200 ms. The landing test waits for the next tick, which finds
    // the craft on the floor and lifts it by 5. From the next scroll imgB0 ...
    // imgB3 play at 65 x 45, two periods each, then the wreck at 65 x 35 and
    // the box with both timers stopped; the score (and Game 2's distance)
    // stands. Abort saves the run's best and goes home.
    show();
    ASSERT_EQ(10, ticksToCrash());
    const int score = 10 * rules().pointsPerTick;
    EXPECT_EQ(190, game().imgSkar()->y());
    EXPECT_EQ(score, game().score());
    EXPECT_TRUE(game().tmrV().enabled()) << "the crash tick must not also land";
    EXPECT_EQ(0, game().frame());
    EXPECT_EQ(200, game().tmrH().interval());
    ticks();
    ASSERT_FALSE(game().tmrV().enabled());
    EXPECT_EQ(-1, game().frame());
    const int restTop = game().imgSkar()->y();
    EXPECT_EQ(202 - 5, restTop);
    expectDeathBox(core::Answer::Abort, [&] {
        EXPECT_TRUE(craftShows("imgD"));
        EXPECT_EQ(core::Art::ImgD, game().imgSkar()->art());
        EXPECT_EQ((core::Rect{16, restTop, 65, 35}), game().imgSkar()->geometry());
        EXPECT_FALSE(game().tmrH().enabled());
        EXPECT_FALSE(game().tmrV().enabled());
        EXPECT_EQ(100, game().tmrH().interval());
        EXPECT_EQ(4, game().frame());
        EXPECT_EQ(0, host.leaves);
    });
    const char* fireball[] = {"imgB0", "imgB0", "imgB1", "imgB1",
                              "imgB2", "imgB2", "imgB3", "imgB3"};
    const core::Art art[] = {core::Art::ImgB0, core::Art::ImgB1, core::Art::ImgB2,
                             core::Art::ImgB3};
    for (int t = 0; t < 8; ++t) {
        ticks();
        SCOPED_TRACE(t);
        EXPECT_TRUE(craftShows(fireball[t]));
        EXPECT_EQ(art[t / 2], game().imgSkar()->art());
        EXPECT_EQ((core::Rect{16, restTop, 65, 45}), game().imgSkar()->geometry());
        EXPECT_EQ(t / 2, game().frame());
        EXPECT_EQ("Score: " + std::to_string(score), game().lblScore()->caption());
        if (isGame2()) {
            EXPECT_EQ("Distance: 300", game2().lblDist()->caption());
        }
        ASSERT_FALSE(host.allAsked());
    }
    ticks();
    EXPECT_TRUE(host.allAsked());
    EXPECT_EQ(Saves{score}, host.saved);
    EXPECT_EQ(1, host.leaves);
}

TEST_P(FlightTest, TheFallIgnoresTheButtonScrollsAtHalfSpeedAndTumbles) {
    // After the crash the speed grows by 5 a tick even with the button held,
    // the cave moves every 200 ms, the score (and Game 2's distance) stands,
    // and the craft turns through imgD1, imgD2, imgD3, imgD0, the last the
    // level craft's picture; it comes to rest on the floor, lifted by 5.
    show();
    press();
    ASSERT_EQ(8, ticksToCrash()); // into the ceiling at Top 18
    ASSERT_EQ(18, game().imgSkar()->y());
    const int score = 8 * rules().pointsPerTick;
    const int crashLeft = game().shpBlock1()->x();
    const int speeds[] = {-4, 1, 6, 11, 12, 12};
    const char* frames[] = {"imgD1", "imgD2", "imgD3", "imgD0"};
    const core::Art art[] = {core::Art::ImgD1, core::Art::ImgD2, core::Art::ImgD3, core::Art::Img0};
    for (int t = 1; t <= 8; ++t) {
        ticks();
        SCOPED_TRACE(t);
        EXPECT_EQ(speeds[std::min(t - 1, 5)], game().vSpeed());
        const int scrolls = t / 2;
        EXPECT_EQ(crashLeft - 30 * scrolls, game().shpBlock1()->x());
        if (t % 2 == 0) {
            EXPECT_TRUE(craftShows(frames[scrolls - 1]));
            EXPECT_EQ(art[scrolls - 1], game().imgSkar()->art());
        }
        EXPECT_EQ(score, game().score());
        EXPECT_EQ("Score: " + std::to_string(score), game().lblScore()->caption());
        if (isGame2()) {
            EXPECT_EQ("Distance: 240", game2().lblDist()->caption());
        }
    }
    ticksToRest();
    EXPECT_EQ(195, game().imgSkar()->y()) << "rests on the floor, lifted by 5";
    release();
}

TEST_P(FlightTest, TheFirstScrollOfARunComesBeforeItsFirstVerticalTick) {
    // Block 1 starts each run parked at Left 0 across the craft (Top 90 from
    // the layout overlaps the craft at 72 ... 107); the run's first scroll
    // sends it round (to 720, Game 2 to 780) before the first vertical tick
    // tests it, so the run does not end at once. Block 2, parked further
    // out, is not yet in sight.
    show();
    ASSERT_TRUE(core::BHit(*game().imgSkar(), *game().shpBlock1()));
    ticks();
    EXPECT_TRUE(game().alive());
    EXPECT_EQ(rules().blockReturn, game().shpBlock1()->x());
    EXPECT_TRUE(game().shpBlock1()->isVisible());
    EXPECT_EQ(rules().block2Parked - 30, game().shpBlock2()->x());
    EXPECT_FALSE(game().shpBlock2()->isVisible());
}

TEST_P(FlightTest, TheScoreCountsATickAndTheRotorTurns) {
    // Flight: 30 points a scroll (Game 2: half the distance's 30), and the
    // next rotor frame, img1 first; the craft's size stays.
    show();
    EXPECT_TRUE(craftShows("img0"));
    EXPECT_EQ(core::Art::Img0, game().imgSkar()->art());
    const char* rotor[] = {"img1", "img2", "img3", "img0", "img1"};
    const core::Art art[] = {core::Art::Img1, core::Art::Img2, core::Art::Img3, core::Art::Img0,
                             core::Art::Img1};
    for (int tick = 1; tick <= 5; ++tick) {
        SCOPED_TRACE(tick);
        ticks();
        const int score = rules().pointsPerTick * tick;
        EXPECT_EQ(score, game().score());
        EXPECT_EQ("Score: " + std::to_string(score), game().lblScore()->caption());
        EXPECT_TRUE(craftShows(rotor[tick - 1]));
        EXPECT_EQ(art[tick - 1], game().imgSkar()->art());
        EXPECT_EQ(35, game().imgSkar()->height());
    }
}

TEST_P(FlightTest, BestAndBestEverChangeOnlyWhenTheScoreBeatsThem) {
    // "Best:" follows the score once it passes the best of this program run;
    // "Best Ever:" starts at the stored best and follows once that is beaten.
    host.best = 150;
    show();
    EXPECT_EQ("Best Ever: 150", game().lblEver()->caption());
    EXPECT_EQ("Best: 0", game().lblBest()->caption());
    for (int tick = 1; tick <= 12; ++tick) {
        steadyTick(100);
        ASSERT_TRUE(game().alive());
        const int score = rules().pointsPerTick * tick;
        EXPECT_EQ("Best: " + std::to_string(score), game().lblBest()->caption());
        EXPECT_EQ("Best Ever: " + std::to_string(std::max(150, score)),
                  game().lblEver()->caption());
    }
}

TEST_P(FlightTest, AScoreEqualToALabelsNumberLeavesTheCaptionAsItIs) {
    // Only a number below the score is replaced; an equal one is left alone,
    // whatever the caption's spelling of it (blanks before the number are read).
    show();
    ticks(2);
    const std::string third = std::to_string(3 * rules().pointsPerTick);
    game().lblBest()->setCaption("Best:  " + third);
    game().lblEver()->setCaption("Best Ever:  " + third);
    ticks();
    EXPECT_EQ("Best:  " + third, game().lblBest()->caption());
    EXPECT_EQ("Best Ever:  " + third, game().lblEver()->caption());
    ticks();
    const std::string fourth = std::to_string(4 * rules().pointsPerTick);
    EXPECT_EQ("Best: " + fourth, game().lblBest()->caption());
    EXPECT_EQ("Best Ever: " + fourth, game().lblEver()->caption());
}

TEST_P(FlightTest, TheScrollDrawsBelow999999999AndItsLargestDrawStepsByItsLastTwoDigits) {
    // n is drawn from 0 ... 999,999,998: its last two digits 98 divide by 7
    // to 14 (Game 2: by 8 to 12).
    random.push(0); // falling
    show();
    random.push(999'999'998);
    ticks();
    EXPECT_EQ(25 + 98 / rules().stepDivisor, column(23).y());
}

TEST_P(FlightTest, TheHostHearsOfEveryChangeToWhatTheFormShows) {
    // The view repaints when told: after the show, after every tick of
    // either timer and after the space bar; a press changes nothing it shows.
    show(true);
    EXPECT_EQ(1, host.changes);
    press();
    release();
    EXPECT_EQ(1, host.changes);
    ticks(); // a scroll and a vertical tick
    EXPECT_EQ(3, host.changes);
    spaceUp();
    EXPECT_EQ(isGame2() ? 4 : 3, host.changes);
}

INSTANTIATE_TEST_SUITE_P(Both, FlightTest, Games, testing_support::gameName);

namespace {

struct Direction {
    const char* name;
    int r; // Reset's draw
    bool rising;
};

class DirectionTest : public BothGamesTable<Direction> {};

} // namespace

TEST_P(DirectionTest, TheRunsFirstDirectionIsADrawBelow9RisingFrom5) {
    // r is drawn from 0 ... 8 and 5 or more makes the cave rise.
    random.push(row().r);
    show();
    EXPECT_EQ(1, random.draws()); // Reset's alone
    EXPECT_EQ(row().rising, game().caveRising());
}

INSTANTIATE_TEST_SUITE_P(
    Both, DirectionTest,
    ::testing::Combine(Games, ::testing::Values(Direction{"0", 0, false}, Direction{"4", 4, false},
                                                Direction{"5", 5, true}, Direction{"8", 8, true})),
    testing_support::gameRowName<Direction>);

namespace {

struct Drift {
    const GameRules* rules;
    const char* name;
    int top;     // shp23's Top before the tick
    bool rising; // caveRising before the tick
    int draw;    // the scroll's draw: its last two digits divided by 7 (Game 2: 8) are the step
    bool risingAfter;
    int topAfter;
};

class DriftTest : public PerGameTable<Drift> {};

// A Game 1 row, by its step.
constexpr Drift game1(const char* name, int top, bool rising, int step, bool risingAfter,
                      int topAfter) {
    return {&Game1Rules, name, top, rising, 7 * step, risingAfter, topAfter};
}
// A Game 2 row, by its draw.
constexpr Drift game2(const char* name, int top, bool rising, int draw, int topAfter,
                      bool risingAfter) {
    return {&Game2Rules, name, top, rising, draw, risingAfter, topAfter};
}

} // namespace

TEST_P(DriftTest, TheNewestColumnDriftsByTheStep) {
    // Every column takes its right neighbour's top; a step of 7, 8 or 9 flips
    // the direction; a Top of 10 or less then forces the drift down and 150
    // or more forces it up; shp23 moves by the step.
    const Drift& d = GetParam();
    show();
    column(23).move(660, d.top);
    game().caveRising() = d.rising;
    random.push(d.draw);
    ticks();
    EXPECT_EQ(d.risingAfter, game().caveRising());
    EXPECT_EQ(d.topAfter, column(23).y());
    EXPECT_EQ(d.top, column(22).y());
    EXPECT_EQ(25, column(21).y());
}

INSTANTIATE_TEST_SUITE_P(
    Both, DriftTest,
    ::testing::Values(game1("SevenFlipsToRising", 25, false, 7, true, 18),
                      game1("EightFlipsToSinking", 25, true, 8, false, 33),
                      game1("NineFlipsToRising", 25, false, 9, true, 16),
                      game1("SixKeepsSinking", 25, false, 6, false, 31),
                      game1("TenKeepsRising", 25, true, 10, true, 15),
                      game1("AtTenRisingIsTurnedDown", 10, true, 5, false, 15),
                      game1("AtTenAFlipStillSinks", 10, false, 7, false, 17),
                      game1("AtElevenTheLargestRiseReachesMinusThree", 11, true, 14, true, -3),
                      game1("At150SinkingIsTurnedUp", 150, false, 3, true, 147),
                      game1("At150AFlipStillRises", 150, true, 8, true, 142),
                      game1("At149TheLargestFallReaches163", 149, false, 14, false, 163),
                      game1("StepZeroStaysPut", 149, false, 0, false, 149),
                      game2("LastTwoDigits", 100, false, 123455, 106, false),
                      game2("SevenFlips", 100, false, 56, 93, true),
                      game2("NineFlips", 100, true, 79, 109, false),
                      game2("TenGoesOn", 100, true, 80, 90, true),
                      game2("TwelveAtMost", 100, false, 999999998, 112, false),
                      game2("AtTenItSinks", 10, true, 99, 22, false),
                      game2("AtTenAFlipIsOverruled", 10, false, 56, 17, false),
                      game2("At150ItRises", 150, false, 96, 138, true),
                      game2("At150AFlipIsOverruled", 150, true, 64, 142, true),
                      game2("LowestReach", 11, true, 96, -1, true),
                      game2("HighestReach", 149, false, 96, 161, false)),
    testing_support::rowGameName<Drift>);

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

class ObstacleTest : public BothGamesTable<Obstacle> {};

} // namespace

TEST_P(ObstacleTest, TheFlyingCraftCrashesIntoAnyColumnUnderItAndIntoEitherBlock) {
    // The vertical tick tests the craft against the passages of shp1, shp2
    // and shp3, each alone enough, and against both blocks; shp4 lies right
    // of the craft and is not tested.
    show();
    ticks(); // Top 82, speed 10: the next tick takes the craft to 94 ... 129
    const Obstacle& o = row();
    if (o.kind == Obstacle::Column)
        column(o.n + 1).move(column(o.n + 1).x(), 94);
    else
        (o.n == 1 ? game().shpBlock1() : game().shpBlock2())->move(90, 100);
    ticks();
    ASSERT_EQ(94, game().imgSkar()->y());
    EXPECT_EQ(!o.crashes, game().alive());
    EXPECT_EQ(o.crashes ? 200 : 100, game().tmrH().interval());
}

INSTANTIATE_TEST_SUITE_P(
    Both, ObstacleTest,
    ::testing::Combine(Games, ::testing::Values(Obstacle{"Shp1", Obstacle::Column, 1, true},
                                                Obstacle{"Shp2", Obstacle::Column, 2, true},
                                                Obstacle{"Shp3", Obstacle::Column, 3, true},
                                                Obstacle{"Shp4IsNotUnderTheCraft", Obstacle::Column,
                                                         4, false},
                                                Obstacle{"Block1", Obstacle::Block, 1, true},
                                                Obstacle{"Block2", Obstacle::Block, 2, true})),
    testing_support::gameRowName<Obstacle>);

namespace {

struct Save {
    const GameRules* rules;
    const char* name;
    int stored; // the stored best before the visit
    bool cutters;
    core::Answer answer;
    const char* everAtTheBox; // the Best Ever caption put in place while the box is open
    int saved;                // 0: nothing is saved
};

class SaveTest : public PerGameTable<Save> {};

} // namespace

TEST_P(SaveTest, LeavingSavesTheBestEverOnlyWhenItBeatsTheStoredBest) {
    // Abort, or closing the box, hands the Best Ever number to the host when
    // it is greater than the best read at the show, the cutters' reduced
    // score included, and goes home; sealing and clamping it is the host's.
    host.best = GetParam().stored;
    show(GetParam().cutters);
    const char* ever = GetParam().everAtTheBox;
    expectDeathBox(GetParam().answer, [this, ever] {
        if (ever)
            game().lblEver()->setCaption(ever);
    });
    playUntilTheBox();
    EXPECT_EQ(1, host.leaves);
    EXPECT_FALSE(game().tmrV().enabled());
    EXPECT_FALSE(game().tmrH().enabled());
    EXPECT_EQ(GetParam().saved ? Saves{GetParam().saved} : Saves{}, host.saved);
}

INSTANTIATE_TEST_SUITE_P(
    Both, SaveTest,
    ::testing::Values(Save{&Game1Rules, "NewBest", 0, false, core::Answer::Abort, nullptr, 300},
                      Save{&Game1Rules, "EqualBest", 300, false, core::Answer::Abort, nullptr, 0},
                      Save{&Game1Rules, "LowerRun", 400, false, core::Answer::Abort, nullptr, 0},
                      Save{&Game1Rules, "BoxClosed", 0, false, core::Answer::None, nullptr, 300},
                      Save{&Game1Rules, "AboveTheLargestSealable", 0, false, core::Answer::Abort,
                           "Best Ever: 30000000", 30000000},
                      Save{&Game2Rules, "NewBest", 0, false, core::Answer::Abort, nullptr, 150},
                      Save{&Game2Rules, "NewBestWithCutters", 0, true, core::Answer::Abort, nullptr,
                           150 / 4 * 3},
                      Save{&Game2Rules, "EqualBest", 150, false, core::Answer::Abort, nullptr, 0},
                      Save{&Game2Rules, "LowerRun", 200, false, core::Answer::Abort, nullptr, 0},
                      Save{&Game2Rules, "BoxClosed", 0, false, core::Answer::None, nullptr, 150},
                      Save{&Game2Rules, "AboveTheLargestSealable", 0, false, core::Answer::Abort,
                           "Best Ever: 30000000", 30000000}),
    testing_support::rowGameName<Save>);
