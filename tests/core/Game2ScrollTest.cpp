// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/CaveForm.h"
#include "support/CoreFixture.h"

#include <cstdlib>
#include <string>

using testing_support::Game2Core;

TEST_F(Game2Core, BlocksLapEvery27TicksReturningAt780AndTakeTheirTopAt720) {
    // Block 1 goes 0 -> -30 -> 780 on the first tick and is first at 720 when
    // the fourth begins; block 2 (from 1140) stays hidden until it is at 720,
    // eleven ticks later. A block takes 14 x the step of the tick that finds
    // it at 720, and laps 780 ... -30 in 27 ticks.
    show();
    for (int draw : {0, 0, 0, 96})
        random.push(draw); // step 12 on the fourth tick
    for (int t = 5; t <= 14; ++t)
        random.push(0);
    random.push(40); // step 5 on the fifteenth
    for (int t = 1; t <= 31; ++t) {
        SCOPED_TRACE(t);
        tickAt(100);
        EXPECT_EQ(t <= 27 ? 780 - 30 * (t - 1) : 780 - 30 * (t - 28), game2().shpBlock1()->x());
        EXPECT_TRUE(game2().shpBlock1()->isVisible());
        EXPECT_EQ(1140 - 30 * t, game2().shpBlock2()->x());
        EXPECT_EQ(t >= 15, game2().shpBlock2()->isVisible());
        if (t >= 4 && t < 31) {
            EXPECT_EQ(168, game2().shpBlock1()->y());
        }
        if (t >= 15) {
            EXPECT_EQ(70, game2().shpBlock2()->y());
        }
    }
    EXPECT_EQ(690, game2().shpBlock1()->x());
    EXPECT_EQ(0, game2().shpBlock1()->y()) << "the second lap takes the draw of its own tick";
}

TEST_F(Game2Core, TheStandingSoldierIsPlacedOnTheFloorAt660AndComesBackEvery23Ticks) {
    // From 780 the soldier reaches 660 on the fourth tick, where it stands on
    // shp23's floor (top + 165) as this tick's drift has left it, and is
    // shown; from -30 it returns to 660.
    show(); // a sinking cave
    for (int t = 1; t <= 3; ++t)
        tickAt(100);
    EXPECT_EQ(690, game2().imgS()->x());
    column(23).move(660, 60);
    pushStep(12); // block 1 at the entry takes a top of 168, under the craft
    tickAt(100);
    ASSERT_EQ(72, column(23).y());
    EXPECT_EQ((core::Point{660, 72 + 165}), game2().imgS()->pos());
    game2().imgS()->hide(); // as a pick-up leaves it
    for (int t = 5; t <= 26; ++t)
        tickAt(100);
    EXPECT_EQ(0, game2().imgS()->x());
    EXPECT_FALSE(game2().imgS()->isVisible());
    column(23).move(660, 40);
    pushStep(6);
    tickAt(100);
    EXPECT_EQ((core::Point{660, 46 + 165}), game2().imgS()->pos());
    EXPECT_TRUE(game2().imgS()->isVisible());
}

namespace {

struct PickUp {
    const char* name;
    int at60, at30, after; // the craft's top when the soldier is at 60, at 30, and then
    double carried;
    const char* label;
};

class PickUpTest : public testing_support::Game2Table<PickUp> {};

} // namespace

TEST_P(PickUpTest, TheLadderCatchesASoldierAt60AndAt30HalfASoldierEachTime) {
    // The ladder (46 ... 64) meets a standing soldier at its lefts 60 and 30;
    // each touch puts the climbing picture on the craft, and the next tick
    // counts it as 0.5. "Soldiers in Hawk: " shows the whole part. The ladder
    // reaches the soldier on the floor at 190 from a craft top of 116 down.
    show();
    for (int t = 1; t <= 23; ++t)
        tickAt(100); // ladder out to 51, too high to touch anyone
    ASSERT_EQ(0, game2().soldiersCarried());
    tickAt(GetParam().at60);
    EXPECT_EQ(60, game2().imgS()->x());
    // A caught soldier shows on the ladder's top (143) for the one tick before it counts.
    const bool caughtAt60 = GetParam().at60 >= 116;
    EXPECT_EQ(caughtAt60, game2().imgSC()->isVisible());
    if (caughtAt60) {
        EXPECT_EQ((core::Point{43, 143 - 3}), game2().imgSC()->pos());
    }
    tickAt(GetParam().at30);
    tickAt(GetParam().after);
    EXPECT_EQ(GetParam().carried, game2().soldiersCarried());
    EXPECT_EQ(GetParam().label, game2().lblSSkar()->caption());
    EXPECT_EQ(26 * 30 / 2 + static_cast<int>(GetParam().carried * 200), game2().score());
    EXPECT_EQ(GetParam().carried == 0, game2().imgS()->isVisible());
    EXPECT_FALSE(game2().imgSC()->isVisible());
    EXPECT_EQ(200, game2().imgSC()->x());
    EXPECT_FALSE(game2().soldierClimbing());
}

INSTANTIATE_TEST_SUITE_P(
    Game2, PickUpTest,
    ::testing::Values(PickUp{"CaughtTwice", 120, 120, 120, 1.0, "Soldiers in Hawk: 1"},
                      PickUp{"CaughtAt60Only", 120, 110, 110, 0.5, "Soldiers in Hawk: 0"},
                      PickUp{"CaughtAt30Only", 110, 120, 120, 0.5, "Soldiers in Hawk: 0"},
                      PickUp{"Missed", 110, 110, 110, 0.0, "Soldiers in Hawk: 0"}),
    [](const auto& info) { return std::string(info.param.name); });

namespace {

struct Score {
    const char* name;
    int distanceBefore;
    const char* saved;
    double carried;
    bool cutters;
    int expected;
};

class ScoreTest : public testing_support::Game2Table<Score> {};

} // namespace

TEST_P(ScoreTest, TheScoreIsHalfTheDistancePlus500ASavedAnd200ACarriedSoldier) {
    // Distance grows by 30 a tick; score = distance div 2 + saved x 500 +
    // carried x 200, and with cutters fitted (that div 4) x 3. The saved count
    // is read from character 17 on, its whole part only. The labels follow.
    show(GetParam().cutters);
    game2().lblDist()->setCaption("Distance: " + std::to_string(GetParam().distanceBefore));
    game2().lblSold()->setCaption(GetParam().saved);
    game2().carry(GetParam().carried);
    ticks();
    EXPECT_EQ(GetParam().distanceBefore + 30, core::captionNumber(*game2().lblDist(), 10));
    EXPECT_EQ(GetParam().expected, game2().score());
    const std::string n = std::to_string(GetParam().expected);
    EXPECT_EQ("Score: " + n, game2().lblScore()->caption());
    EXPECT_EQ("Best: " + n, game2().lblBest()->caption());
    EXPECT_EQ("Best Ever: " + n, game2().lblEver()->caption());
}

INSTANTIATE_TEST_SUITE_P(
    Game2, ScoreTest,
    ::testing::Values(
        Score{"DistanceAlone", 0, "Soldiers Saved: 0", 0, false, 15},
        Score{"CuttersSum15", 0, "Soldiers Saved: 0", 0, true, 9},
        Score{"CuttersSum30", 30, "Soldiers Saved: 0", 0, true, 21},
        Score{"SavedAndCarried", 70, "Soldiers Saved : 15", 2.5, false, 50 + 7500 + 500},
        Score{"SavedAndCarriedWithCutters", 70, "Soldiers Saved : 15", 2.5, true, 8050 / 4 * 3},
        Score{"SavedCountWithAFraction", 0, "Soldiers Saved : 15.5", 0, false, 15 + 7500}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Game2Core, BestLabelsChangeOnlyWhenTheScoreBeatsTheirNumber) {
    // "Best: " and "Best Ever: " take the score only when it is greater than
    // the number they show; an equal score leaves the caption as it is.
    show();
    game2().lblBest()->setCaption("Best: 100");
    game2().lblEver()->setCaption("Best Ever: 20");
    ticks(); // 15
    EXPECT_EQ("Best: 100", game2().lblBest()->caption());
    EXPECT_EQ("Best Ever: 20", game2().lblEver()->caption());
    ticks(); // 30
    EXPECT_EQ("Best: 100", game2().lblBest()->caption());
    EXPECT_EQ("Best Ever: 30", game2().lblEver()->caption());
    game2().lblEver()->setCaption("Best Ever:  45");
    ticks(); // 45
    EXPECT_EQ("Best Ever:  45", game2().lblEver()->caption());
}

namespace {

struct Gate {
    int ladder; // its height at the scroll tick
    bool picksUp;
};

class LadderGateTest : public testing_support::Game2Table<Gate> {};

} // namespace

TEST_P(LadderGateTest, TheSoldierStepRunsOnlyWhileTheLadderIsLongerThan5) {
    // A soldier that touches the ladder is picked up by a ladder of 7 or more,
    // not by one of 5 (a run's start, a retracted ladder) nor by a falling
    // ladder shrunk below that.
    show();
    tickAt(100);
    game2().setLadder(GetParam().ladder);
    game2().imgS()->move(90, 120); // at 60 after the scroll, across the ladder's top
    tickAt(100);                   // the ladder's top at 123
    EXPECT_EQ(GetParam().picksUp, game2().soldierClimbing());
    EXPECT_EQ(!GetParam().picksUp, game2().imgS()->isVisible());
}

INSTANTIATE_TEST_SUITE_P(Game2, LadderGateTest,
                         ::testing::Values(Gate{-5, false}, Gate{5, false}, Gate{7, true},
                                           Gate{51, true}),
                         [](const auto& info) {
                             return (info.param.ladder < 0 ? "Minus" : "") +
                                    std::to_string(std::abs(info.param.ladder));
                         });

TEST(Game2Separator, ASavedCountWithAFractionIsWrittenAndReadWithThePlayersSeparator) {
    // A drop-off that leaves half a soldier writes the saved count with the
    // player's decimal separator; the score and the next drop-off read it
    // back with the same one, the score counting the whole soldiers.
    core::ManualClock clock;
    testing_support::ScriptedHost host;
    host.draws.setFallback(0);
    const core::SkarForm game1(clock, host);
    core::Skar2Form form(clock, host, game1, ",");
    const testing_support::Game2Access game(form);
    host.expect(core::Question::Cutters, core::Answer::No);
    form.FormShow();
    game.carry(14.5);
    game.soldiers().DropOff();
    EXPECT_EQ("Soldiers Saved : 14,5", game.lblSold()->caption());
    EXPECT_EQ(14 * 500, game.soldiers().savedWorth());
    clock.advance(100);
    EXPECT_EQ(30 / 2 + 14 * 500, game.score());
    game.carry(0.5); // the next drop-off makes the fraction whole
    game.soldiers().DropOff();
    EXPECT_EQ("Soldiers Saved : 15", game.lblSold()->caption());
    EXPECT_EQ(15 * 500, game.soldiers().savedWorth());
}
