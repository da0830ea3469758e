// SPDX-License-Identifier: GPL-3.0-or-later
// The steps that go on while the crashed craft falls: the rules that do not
// ask whether it is alive.
#include "support/CoreFixture.h"

using testing_support::BothGames;
using testing_support::Game2Core;
using testing_support::Games;

namespace {

class FallTest : public BothGames {};

} // namespace

TEST_P(FallTest, ABlockThatLeavesDuringTheFallComesBackAndTakesItsTop) {
    // The blocks keep their lap in the fall: a block at -30 returns (to 720,
    // Game 2 to 780), and one found at 720 takes 14 x the step.
    show();
    tickAt(100);
    game().EndGame(); // the next scroll is 200 ms away
    game().shpBlock1()->move(0, 40);
    game().shpBlock2()->move(750, 40);
    pushStep(5);
    ticks(2);
    ASSERT_TRUE(game().tmrV().enabled()) << "the craft came to rest too soon";
    ASSERT_FALSE(game().alive());
    EXPECT_EQ(rules().blockReturn, game().shpBlock1()->x());
    EXPECT_EQ(720, game().shpBlock2()->x());
    pushStep(3);
    ticks(2);
    EXPECT_EQ(690, game().shpBlock2()->x());
    EXPECT_EQ(14 * 3, game().shpBlock2()->y());
}

TEST_P(FallTest, TheCaveDriftsOnDuringTheFall) {
    // Every scroll of the fall shifts the cave and drifts the newest column by
    // the step, as in flight.
    random.push(0); // a sinking cave
    show();
    tickAt(100);
    game().EndGame();
    pushStep(4);
    ticks(2);
    EXPECT_EQ(25 + 4, column(23).y());
    EXPECT_EQ(25, column(22).y());
    pushStep(2);
    ticks(2);
    EXPECT_EQ(25 + 4 + 2, column(23).y());
    EXPECT_EQ(25 + 4, column(22).y());
}

INSTANTIATE_TEST_SUITE_P(Both, FallTest, Games, testing_support::gameName);

TEST_F(Game2Core, TheCuttersCountDownEveryVerticalTickOfTheFall) {
    // The countdown after a cut goes on while the craft falls, one a vertical
    // tick, and stops with the vertical timer once the wreck rests.
    show(true);
    tickAt(100);
    spaceUp();
    game2().shpBlock1()->move(60, 100);
    tickAt(100); // cut: 149 left
    ASSERT_EQ(149, game2().cutterCountdown());
    game2().shpBlock1()->move(-300, 100); // out of the way for good
    game().EndGame();
    int ticksOfFall = 0;
    while (game().tmrV().enabled() && ticksOfFall < 100) {
        ticks();
        ++ticksOfFall;
        EXPECT_EQ(149 - ticksOfFall, game2().cutterCountdown());
    }
    ASSERT_FALSE(game().tmrV().enabled()) << "the crashed craft never came to rest";
    ticks(3);
    EXPECT_EQ(149 - ticksOfFall, game2().cutterCountdown()) << "no vertical tick at rest";
}

TEST_F(Game2Core, TheStandingSoldierTravelsAndComesBackDuringTheFall) {
    // The soldier keeps its place over the cave in the fall and returns from
    // -30 to stand on the newest column's floor.
    show();
    tickAt(100);
    game().EndGame();
    game2().imgS()->move(0, 190);
    game2().imgS()->hide();
    ticks(2);
    EXPECT_EQ((core::Point{660, 25 + 165}), game2().imgS()->pos());
    EXPECT_TRUE(game2().imgS()->isVisible());
    ticks(2);
    EXPECT_EQ(630, game2().imgS()->x());
}

TEST_F(Game2Core, TheLadderKeepsGrowingWhileItFalls) {
    // The growth step runs before the fall's: a growing ladder gains 2 and
    // then loses 10 in each vertical tick of the fall.
    show();
    tickAt(100);
    game2().setLadder(31, true);
    game().EndGame();
    ticks();
    EXPECT_EQ(31 + 2 - 10, game2().ladderHeight());
    EXPECT_TRUE(game2().ladderExtending());
    ticks();
    EXPECT_EQ(31 + 2 - 10 + 2 - 10, game2().ladderHeight());
}

TEST_F(Game2Core, AFallingLadderStillLongerThan5PicksUpASoldierItTouches) {
    // The soldiers' step asks only for a ladder longer than 5: a falling
    // ladder that has not yet shrunk that far lifts a soldier it touches.
    show();
    tickAt(100); // the craft at 110
    game2().setLadder(51);
    game().EndGame();
    game2().imgS()->move(90, 190); // at 60 after the next scroll
    ticks(2);                      // two vertical ticks of the fall, then the scroll
    ASSERT_TRUE(game().tmrV().enabled()) << "the craft came to rest too soon";
    ASSERT_EQ(31, game2().ladderHeight());
    ASSERT_EQ(110 + 23 + 2 * (12 + 15), game2().imgLad()->y()); // 187 ... 218
    EXPECT_TRUE(game2().soldierClimbing());
    EXPECT_FALSE(game2().imgS()->isVisible());
    EXPECT_TRUE(game2().imgSC()->isVisible()) << "the climber shows until the next vertical tick";
}
