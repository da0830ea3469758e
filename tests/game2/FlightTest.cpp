// SPDX-License-Identifier: GPL-3.0-or-later
#include "Game2Fixture.h"
#include "core/Collision.h"
#include "game2/uSkar2.h"

#include <QTest>
#include <string>
#include <vector>

namespace {

struct Offer {
    const char* name;
    bool accept;
    int draw; // Reset's draw below 9
    bool rising;
};

class ShowTest : public Game2Test, public ::testing::WithParamInterface<Offer> {};

} // namespace

TEST_P(ShowTest, ShowingReadsTheBestOffersTheCuttersAndStartsARun) {
    // The show reads "Score2", asks about the cutters and calls Reset, which
    // lays out the start of a run: blocks parked and hidden, a straight cave,
    // the craft at 72 with a 5-pixel ladder, the soldier at 780, the base away.
    seedAccount(1234);
    random.push(GetParam().draw);
    openGame2(GetParam().accept);
    const auto g = game();
    EXPECT_EQ(1234, g.storedBest());
    EXPECT_EQ("Best Ever: 1234", g.lblEver()->caption());
    EXPECT_EQ("Get Ready\r\n(Hold down mouse button)", g.lblGR()->caption());
    EXPECT_FALSE(g.lblGR()->isVisible());
    EXPECT_EQ(GetParam().accept, g.cuttersFitted());
    EXPECT_EQ(GetParam().accept, g.lblWC()->isVisible());
    EXPECT_EQ("Wire Cutters: Enabled", g.lblWC()->caption());
    expectRunStart(GetParam().rising);
    EXPECT_EQ(90, g.shpBlock1()->y());
    EXPECT_EQ(90, g.shpBlock2()->y());
}

INSTANTIATE_TEST_SUITE_P(Game2, ShowTest,
                         ::testing::Values(Offer{"CuttersFittedCaveRising", true, 5, true},
                                           Offer{"CuttersDeclinedCaveFalling", false, 4, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Game2Test, TheFirstScrollOfARunComesBeforeItsFirstVerticalTick) {
    // Block 1 is parked at Left 0 with the layout's Top 90, across the craft;
    // the run's first scroll sends it round to 780 before the first vertical
    // tick tests it, so the run does not end at once.
    openGame2();
    ASSERT_TRUE(core::BHit(*game().imgSkar(), *game().shpBlock1()));
    ticks();
    EXPECT_TRUE(game().alive());
    EXPECT_EQ(780, game().shpBlock1()->x());
    EXPECT_TRUE(game().shpBlock1()->isVisible());
    EXPECT_EQ(1110, game().shpBlock2()->x());
    EXPECT_FALSE(game().shpBlock2()->isVisible());
}

TEST_F(Game2Test, PressingClimbsReleasingSinksAndTheLadderHangsBelowTheCraft) {
    // Held: speed -4 a tick down to -9; released: +5 up to 12. The ladder's
    // top stays 23 pixels below the craft's.
    openGame2();
    struct Step {
        int vSpeed, top;
    };
    press();
    for (const Step s : {Step{1, 73}, {-3, 70}, {-7, 63}, {-9, 54}, {-9, 45}}) {
        ticks();
        EXPECT_EQ(s.vSpeed, game().vSpeed());
        EXPECT_EQ(s.top, game().imgSkar()->y());
        EXPECT_EQ(s.top + 23, game().imgLad()->y());
    }
    release();
    for (const Step s : {Step{-4, 41}, {1, 42}, {6, 48}, {11, 59}, {12, 71}, {12, 83}}) {
        ticks();
        EXPECT_EQ(s.vSpeed, game().vSpeed());
        EXPECT_EQ(s.top, game().imgSkar()->y());
        EXPECT_EQ(s.top + 23, game().imgLad()->y());
    }
}

namespace {

struct Spot {
    const char* name;
    bool cutters;
    QPoint (*where)();
    bool steers;
};

class MouseTest : public Game2Test, public ::testing::WithParamInterface<Spot> {};

testing_support::Game2Access access() {
    return testing_support::Game2Access(*fmSkar2);
}

QPoint centreOf(const char* name) {
    return testing_support::rectOf(*fmSkar2, name).center();
}

} // namespace

TEST_P(MouseTest, ALeftPressOverAnyControlButTheCutterLabelSteers) {
    // Every control passes mouse presses to the window, the shown wire-cutter
    // label swallows them; the right button never steers.
    openGame2(GetParam().cutters);
    ticks(3);
    game().shpBlock1()->move(300, 100);
    game().imgS()->move(200, 190);
    game().imgBase()->move(400, 180);
    game().imgBase()->show();
    game().imgSC()->move(500, 40);
    game().imgSC()->show();
    game().lblGR()->show();
    const QPoint at = GetParam().where();
    pressAt(at, Qt::RightButton);
    EXPECT_TRUE(game().buttonUp());
    releaseAt(at, Qt::RightButton);
    pressAt(at);
    EXPECT_EQ(!GetParam().steers, game().buttonUp());
    releaseAt(at);
    EXPECT_TRUE(game().buttonUp());
}

INSTANTIATE_TEST_SUITE_P(
    Game2, MouseTest,
    ::testing::Values(Spot{"Rock", false, [] { return QPoint(300, 300); }, true},
                      Spot{"Column", false, [] { return QPoint(300, 60); }, true},
                      Spot{"Craft", false, [] { return centreOf("imgSkar"); }, true},
                      Spot{"Ladder", false, [] { return centreOf("imgLad"); }, true},
                      Spot{"Block", false, [] { return centreOf("shpBlock1"); }, true},
                      Spot{"StandingSoldier", false, [] { return centreOf("imgS"); }, true},
                      Spot{"ClimbingSoldier", false, [] { return centreOf("imgSC"); }, true},
                      Spot{"Base", false, [] { return centreOf("imgBase"); }, true},
                      Spot{"ScoreLabel", false, [] { return centreOf("lblScore"); }, true},
                      Spot{"SoldiersSavedLabel", false, [] { return centreOf("lblSold"); }, true},
                      Spot{"GetReadyPrompt", false, [] { return centreOf("lblGR"); }, true},
                      Spot{"HiddenCutterLabel", false, [] { return QPoint(470, 335); }, true},
                      Spot{"CutterLabel", true, [] { return centreOf("lblWC"); }, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Game2Test, TheLadderGrowsAndShrinksTwoPixelsATickThroughOddHeights) {
    // From 5 the ladder grows to 51 over 23 vertical ticks and stops there;
    // retracting takes it back to 5 and stops. With both set it first grows.
    openGame2();
    for (int t = 1; t <= 23; ++t) {
        tickAt(100);
        EXPECT_EQ(5 + 2 * t, game().ladderHeight());
    }
    EXPECT_FALSE(game().ladderExtending());
    tickAt(100);
    EXPECT_EQ(51, game().ladderHeight());

    game().ladder().retract();
    for (int t = 1; t <= 23; ++t) {
        tickAt(100);
        EXPECT_EQ(51 - 2 * t, game().ladderHeight());
        EXPECT_EQ(51 - 2 * t, game().imgLad()->height());
    }
    EXPECT_FALSE(game().ladderRetracting());
    tickAt(100);
    EXPECT_EQ(5, game().ladderHeight());

    game().setLadder(49, true);
    game().ladder().retract();
    tickAt(100);
    EXPECT_EQ(51, game().ladderHeight());
    EXPECT_FALSE(game().ladderExtending());
    tickAt(100);
    EXPECT_EQ(49, game().ladderHeight());
}

namespace {

struct Fall {
    const char* name;
    int height;
    bool extending;
    std::vector<int> heights; // after each vertical tick of the fall
};

class FallingLadderTest : public Game2Test, public ::testing::WithParamInterface<Fall> {};

} // namespace

TEST_P(FallingLadderTest, AFallingLadderDropsFifteenPixelsFasterAndShrinksByTen) {
    // While the craft falls the ladder drops 15 pixels a tick relative to it,
    // loses 10 of height while higher than 1 (after any growth of 2), and is
    // hidden once its top passes 225 minus its height; the climbing soldier
    // is hidden. Below zero the control keeps the height; a view shows nothing.
    openGame2();
    tickAt(100);
    game().setLadder(GetParam().height, GetParam().extending);
    game().imgSC()->move(43, 140);
    game().imgSC()->show();
    game().EndGame();
    int gap = 23;
    for (std::size_t t = 0; t < GetParam().heights.size(); ++t) {
        SCOPED_TRACE(t);
        ASSERT_TRUE(game().tmrV().enabled()) << "the craft came to rest too soon for this table";
        ticks();
        gap += game().tmrV().enabled() ? 15 : 15 + 5; // a craft at rest is lifted by 5
        const int height = GetParam().heights[t];
        EXPECT_EQ(height, game().imgLad()->height());
        EXPECT_EQ(gap, game().imgLad()->y() - game().imgSkar()->y());
        EXPECT_FALSE(game().imgSC()->isVisible());
        EXPECT_EQ(game().imgLad()->y() <= 225 - height, game().imgLad()->isVisible());
    }
}

INSTANTIATE_TEST_SUITE_P(
    Game2, FallingLadderTest,
    ::testing::Values(Fall{"FullLength", 51, false, {41, 31, 21, 11, 1, 1, 1}},
                      Fall{"Retracted", 5, false, {-5, -5, -5, -5}},
                      Fall{"StillGrowing", 7, true, {-1, 1, -7, -5, -3, -1, 1}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Game2Test, AFallingLadderPassingTheFloorIsHidden) {
    // Hidden on the first tick in which its top lies below 225 minus its height.
    openGame2();
    tickAt(100);
    game().setLadder(51);
    game().EndGame();
    bool hidden = false;
    for (int n = 0; n < 100 && game().tmrV().enabled() && !hidden; ++n) {
        ticks();
        hidden = !game().imgLad()->isVisible();
        EXPECT_EQ(hidden, game().imgLad()->y() > 225 - game().ladderHeight());
    }
    EXPECT_TRUE(hidden) << "the ladder stayed in sight through the fall";
}

TEST_F(Game2Test, AFallingLadderWhoseTopLandsOn225LessItsHeightIsStillInSight) {
    // Only a top past 225 minus the height hides it: a 1-pixel ladder, which
    // no longer shrinks, shows with its top at 224 and is gone a tick later.
    openGame2();
    tickAt(100);
    game().setLadder(1);
    game().EndGame();
    game().vSpeed() = 7; // + 5: the craft drops 12 and the ladder 12 + 15
    tickAt(174);         // the ladder from 197
    ASSERT_TRUE(game().tmrV().enabled()) << "the craft came to rest";
    ASSERT_EQ(1, game().ladderHeight());
    ASSERT_EQ(224, game().imgLad()->y());
    EXPECT_TRUE(game().imgLad()->isVisible());
    ticks();
    EXPECT_FALSE(game().imgLad()->isVisible());
}

namespace {

class StoppedTest : public Game2Test, public ::testing::WithParamInterface<bool> {};

} // namespace

TEST_P(StoppedTest, StoppedAtTheBaseTheCraftSteersItselfIntoTheLandingBand) {
    // With the scroll stopped the mouse does nothing: the craft gains 5 while
    // its top is less than 115 below shp1's and loses 4 otherwise, lands when
    // top + 85 is within shp1's top + 198 ... 203, and then stands still
    // keeping its speed; the soldiers wait for the ladder to be fully out.
    openGame2();
    ticks(); // Top 82, speed 10, ladder 7
    game().tmrH().setEnabled(false);
    if (GetParam())
        press();
    for (const int top : {94, 106, 118, 130}) {
        ticks();
        EXPECT_EQ(top, game().imgSkar()->y());
        EXPECT_FALSE(game().landed());
    }
    ticks();
    EXPECT_EQ(142, game().imgSkar()->y()); // 227: in the band
    EXPECT_TRUE(game().landed());
    EXPECT_EQ(12, game().vSpeed());
    ticks(3);
    EXPECT_EQ(142, game().imgSkar()->y());
    EXPECT_EQ(142 + 23, game().imgLad()->y());
    EXPECT_EQ(12, game().vSpeed());
    EXPECT_TRUE(game().ladderExtending());
    EXPECT_FALSE(game().unloading());
    EXPECT_FALSE(game().imgSC()->isVisible());
    release();
}

INSTANTIATE_TEST_SUITE_P(Game2, StoppedTest, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "ButtonHeld" : "ButtonUp"; });

namespace {

struct Band {
    int offset; // imgSkar.Top + 85 - shp1.Top after the tick
    bool lands;
};

class LandingBandTest : public Game2Test, public ::testing::WithParamInterface<Band> {};

} // namespace

TEST_P(LandingBandTest, TheLandingBandIncludesBothEnds) {
    // 198 and 203 below shp1's top land, 197 and 204 do not. A landing with
    // the ladder out starts the unloading at once, at the ladder's top.
    openGame2();
    ticks();
    setColumns(40);
    game().tmrH().setEnabled(false);
    game().setLadder(51);
    const int top = 40 + GetParam().offset - 85;
    placeCraft(top);
    game().vSpeed() = GetParam().offset < 200 ? -5 : 4; // the rule's step brings it to 0
    ticks();
    ASSERT_EQ(top, game().imgSkar()->y());
    EXPECT_EQ(GetParam().lands, game().landed());
    EXPECT_EQ(GetParam().lands, game().unloading());
    EXPECT_EQ(GetParam().lands, game().imgSC()->isVisible());
    if (GetParam().lands) {
        EXPECT_EQ((core::Point{43, top + 23 + 2}), game().imgSC()->pos());
    }
}

INSTANTIATE_TEST_SUITE_P(Game2, LandingBandTest,
                         ::testing::Values(Band{197, false}, Band{198, true}, Band{203, true},
                                           Band{204, false}),
                         [](const auto& info) { return std::to_string(info.param.offset); });

TEST_F(Game2Test, TheSoldiersClimbDownOverTwentyTicksAndTheScrollResumes) {
    // Ten steps of 2 pixels down, nine ticks of the two-line prompt, and on the
    // twentieth tick the scroll runs again: the carried soldiers join the
    // saved ones (read from character 17, past the blank before the number),
    // the blocks come back at 720 and 1080, and the next scroll adds their
    // worth to the score.
    openGame2();
    ticks(); // distance 30, score 15
    game().tmrH().setEnabled(false);
    game().setLadder(51);
    game().carry(15);
    game().lblSold()->setCaption("Soldiers Saved : 15");
    game().lblSSkar()->setCaption("Soldiers in Hawk: 15");
    placeCraft(138);
    game().vSpeed() = -5;
    press();
    for (int t = 1; t <= 10; ++t) {
        ticks();
        EXPECT_TRUE(game().imgSC()->isVisible());
        EXPECT_EQ(138 + 23 + 2 * t, game().imgSC()->y()) << t;
        EXPECT_FALSE(game().lblGR()->isVisible());
    }
    for (int t = 11; t <= 19; ++t) {
        ticks();
        EXPECT_FALSE(game().imgSC()->isVisible()) << t;
        EXPECT_TRUE(game().lblGR()->isVisible()) << t;
        EXPECT_FALSE(game().tmrH().enabled());
    }
    EXPECT_EQ(19, game().unloadTicks());
    ticks();
    EXPECT_FALSE(game().lblGR()->isVisible());
    EXPECT_TRUE(game().tmrH().enabled());
    EXPECT_FALSE(game().landed());
    EXPECT_FALSE(game().unloading());
    EXPECT_EQ(0, game().unloadTicks());
    EXPECT_EQ("Soldiers Saved : 30", game().lblSold()->caption());
    EXPECT_EQ("Soldiers in Hawk: 0", game().lblSSkar()->caption());
    EXPECT_EQ(0, game().soldiersCarried());
    EXPECT_EQ(720, game().shpBlock1()->x());
    EXPECT_EQ(1080, game().shpBlock2()->x());
    EXPECT_EQ(138, game().imgSkar()->y());
    EXPECT_EQ(0, game().vSpeed()) << "the speed is kept across the landing";
    EXPECT_EQ(15, game().score());

    ticks(); // the button is held: the craft rises as the scroll resumes
    EXPECT_EQ(134, game().imgSkar()->y());
    EXPECT_EQ(60 / 2 + 30 * 500, game().score());
    EXPECT_EQ(690, game().shpBlock1()->x());
    release();
}

namespace {

struct Steer {
    int below; // the craft's top under shp1's
    int speed; // after the tick, from 0
};

class SteerTest : public Game2Test, public ::testing::WithParamInterface<Steer> {};

} // namespace

TEST_P(SteerTest, StoppedAtTheBaseTheCraftSinksWhileItsTopIsLessThan115BelowShp1s) {
    // The automatic rule: top + 85 below shp1's top + 200 adds 5, at or past
    // it subtracts 4, whatever the button.
    openGame2();
    ticks();
    game().tmrH().setEnabled(false);
    game().vSpeed() = 0;
    press(); // would climb in flight
    tickAt(column(1).y() + GetParam().below);
    EXPECT_EQ(GetParam().speed, game().vSpeed());
    release();
}

INSTANTIATE_TEST_SUITE_P(Game2, SteerTest,
                         ::testing::Values(Steer{100, 5}, Steer{114, 5}, Steer{115, -4},
                                           Steer{130, -4}),
                         [](const auto& info) { return std::to_string(info.param.below); });
