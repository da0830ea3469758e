// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/Collision.h"
#include "support/CoreFixture.h"

#include <string>
#include <vector>

using testing_support::Game2Core;

namespace {

struct Offer {
    const char* name;
    bool accept;
    int draw; // Reset's draw below 9
    bool rising;
};

class ShowTest : public testing_support::Game2Table<Offer> {};

} // namespace

TEST_P(ShowTest, ShowingReadsTheBestOffersTheCuttersAndStartsARun) {
    // The show reads "Score2", asks about the cutters and calls Reset, which
    // lays out the start of a run: blocks parked and hidden, a straight cave,
    // the craft at 72 with a 5-pixel ladder, the soldier at 780, the base away.
    host.best = 1234;
    random.push(GetParam().draw);
    show(GetParam().accept);
    const auto g = game2();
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

TEST_F(Game2Core, TheLadderGrowsAndShrinksTwoPixelsATickThroughOddHeights) {
    // From 5 the ladder grows to 51 over 23 vertical ticks and stops there;
    // retracting takes it back to 5 and stops. With both set it first grows.
    show();
    for (int t = 1; t <= 23; ++t) {
        tickAt(100);
        EXPECT_EQ(5 + 2 * t, game2().ladderHeight());
    }
    EXPECT_FALSE(game2().ladderExtending());
    tickAt(100);
    EXPECT_EQ(51, game2().ladderHeight());

    game2().ladder().retract();
    for (int t = 1; t <= 23; ++t) {
        tickAt(100);
        EXPECT_EQ(51 - 2 * t, game2().ladderHeight());
        EXPECT_EQ(51 - 2 * t, game2().imgLad()->height());
    }
    EXPECT_FALSE(game2().ladderRetracting());
    tickAt(100);
    EXPECT_EQ(5, game2().ladderHeight());

    game2().setLadder(49, true);
    game2().ladder().retract();
    tickAt(100);
    EXPECT_EQ(51, game2().ladderHeight());
    EXPECT_FALSE(game2().ladderExtending());
    tickAt(100);
    EXPECT_EQ(49, game2().ladderHeight());
}

namespace {

struct Fall {
    const char* name;
    int height;
    bool extending;
    std::vector<int> heights; // after each vertical tick of the fall
};

class FallingLadderTest : public testing_support::Game2Table<Fall> {};

} // namespace

TEST_P(FallingLadderTest, AFallingLadderDropsFifteenPixelsFasterAndShrinksByTen) {
    // While the craft falls the ladder drops 15 pixels a tick relative to it,
    // loses 10 of height while higher than 1 (after any growth of 2), and is
    // hidden once its top passes 225 minus its height; the climbing soldier
    // is hidden. Below zero the control keeps the height; a view shows nothing.
    show();
    tickAt(100);
    game2().setLadder(GetParam().height, GetParam().extending);
    game2().imgSC()->move(43, 140);
    game2().imgSC()->show();
    game2().EndGame();
    int gap = 23;
    for (std::size_t t = 0; t < GetParam().heights.size(); ++t) {
        SCOPED_TRACE(t);
        ASSERT_TRUE(game2().tmrV().enabled()) << "the craft came to rest too soon for this table";
        ticks();
        gap += game2().tmrV().enabled() ? 15 : 15 + 5; // a craft at rest is lifted by 5
        const int height = GetParam().heights[t];
        EXPECT_EQ(height, game2().imgLad()->height());
        EXPECT_EQ(gap, game2().imgLad()->y() - game2().imgSkar()->y());
        EXPECT_FALSE(game2().imgSC()->isVisible());
        EXPECT_EQ(game2().imgLad()->y() <= 225 - height, game2().imgLad()->isVisible());
    }
}

INSTANTIATE_TEST_SUITE_P(
    Game2, FallingLadderTest,
    ::testing::Values(Fall{"FullLength", 51, false, {41, 31, 21, 11, 1, 1, 1}},
                      Fall{"Retracted", 5, false, {-5, -5, -5, -5}},
                      Fall{"StillGrowing", 7, true, {-1, 1, -7, -5, -3, -1, 1}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Game2Core, AFallingLadderPassingTheFloorIsHidden) {
    // Hidden on the first tick in which its top lies below 225 minus its height.
    show();
    tickAt(100);
    game2().setLadder(51);
    game2().EndGame();
    bool hidden = false;
    for (int n = 0; n < 100 && game2().tmrV().enabled() && !hidden; ++n) {
        ticks();
        hidden = !game2().imgLad()->isVisible();
        EXPECT_EQ(hidden, game2().imgLad()->y() > 225 - game2().ladderHeight());
    }
    EXPECT_TRUE(hidden) << "the ladder stayed in sight through the fall";
}

TEST_F(Game2Core, AFallingLadderWhoseTopLandsOn225LessItsHeightIsStillInSight) {
    // Only a top past 225 minus the height hides it: a 1-pixel ladder, which
    // no longer shrinks, shows with its top at 224 and is gone a tick later.
    show();
    tickAt(100);
    game2().setLadder(1);
    game2().EndGame();
    game2().vSpeed() = 7; // + 5: the craft drops 12 and the ladder 12 + 15
    tickAt(174);          // the ladder from 197
    ASSERT_TRUE(game2().tmrV().enabled()) << "the craft came to rest";
    ASSERT_EQ(1, game2().ladderHeight());
    ASSERT_EQ(224, game2().imgLad()->y());
    EXPECT_TRUE(game2().imgLad()->isVisible());
    ticks();
    EXPECT_FALSE(game2().imgLad()->isVisible());
}

namespace {

class StoppedTest : public testing_support::Game2Table<bool> {};

} // namespace

TEST_P(StoppedTest, StoppedAtTheBaseTheCraftSteersItselfIntoTheLandingBand) {
    // With the scroll stopped the mouse does nothing: the craft gains 5 while
    // its top is less than 115 below shp1's and loses 4 otherwise, lands when
    // top + 85 is within shp1's top + 198 ... 203, and then stands still
    // keeping its speed; the soldiers wait for the ladder to be fully out.
    show();
    ticks(); // Top 82, speed 10, ladder 7
    game2().tmrH().setEnabled(false);
    if (GetParam())
        press();
    for (const int top : {94, 106, 118, 130}) {
        ticks();
        EXPECT_EQ(top, game2().imgSkar()->y());
        EXPECT_FALSE(game2().landed());
    }
    ticks();
    EXPECT_EQ(142, game2().imgSkar()->y()); // 227: in the band
    EXPECT_TRUE(game2().landed());
    EXPECT_EQ(12, game2().vSpeed());
    ticks(3);
    EXPECT_EQ(142, game2().imgSkar()->y());
    EXPECT_EQ(142 + 23, game2().imgLad()->y());
    EXPECT_EQ(12, game2().vSpeed());
    EXPECT_TRUE(game2().ladderExtending());
    EXPECT_FALSE(game2().unloading());
    EXPECT_FALSE(game2().imgSC()->isVisible());
    release();
}

INSTANTIATE_TEST_SUITE_P(Game2, StoppedTest, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "ButtonHeld" : "ButtonUp"; });

namespace {

struct Band {
    int offset; // imgSkar.Top + 85 - shp1.Top after the tick
    bool lands;
};

class LandingBandTest : public testing_support::Game2Table<Band> {};

} // namespace

TEST_P(LandingBandTest, TheLandingBandIncludesBothEnds) {
    // 198 and 203 below shp1's top land, 197 and 204 do not. A landing with
    // the ladder out starts the unloading at once, at the ladder's top.
    show();
    ticks();
    setColumns(40);
    game2().tmrH().setEnabled(false);
    game2().setLadder(51);
    const int top = 40 + GetParam().offset - 85;
    placeCraft(top);
    game2().vSpeed() = GetParam().offset < 200 ? -5 : 4; // the rule's step brings it to 0
    ticks();
    ASSERT_EQ(top, game2().imgSkar()->y());
    EXPECT_EQ(GetParam().lands, game2().landed());
    EXPECT_EQ(GetParam().lands, game2().unloading());
    EXPECT_EQ(GetParam().lands, game2().imgSC()->isVisible());
    if (GetParam().lands) {
        EXPECT_EQ((core::Point{43, top + 23 + 2}), game2().imgSC()->pos());
    }
}

INSTANTIATE_TEST_SUITE_P(Game2, LandingBandTest,
                         ::testing::Values(Band{197, false}, Band{198, true}, Band{203, true},
                                           Band{204, false}),
                         [](const auto& info) { return std::to_string(info.param.offset); });

TEST_F(Game2Core, TheSoldiersClimbDownOverTwentyTicksAndTheScrollResumes) {
    // Ten steps of 2 pixels down, nine ticks of the two-line prompt, and on the
    // twentieth tick the scroll runs again: the carried soldiers join the
    // saved ones (read from character 17, past the blank before the number),
    // the blocks come back at 720 and 1080, and the next scroll adds their
    // worth to the score.
    show();
    ticks(); // distance 30, score 15
    game2().tmrH().setEnabled(false);
    game2().setLadder(51);
    game2().carry(15);
    game2().lblSold()->setCaption("Soldiers Saved : 15");
    game2().lblSSkar()->setCaption("Soldiers in Hawk: 15");
    placeCraft(138);
    game2().vSpeed() = -5;
    press();
    for (int t = 1; t <= 10; ++t) {
        ticks();
        EXPECT_TRUE(game2().imgSC()->isVisible());
        EXPECT_EQ(138 + 23 + 2 * t, game2().imgSC()->y()) << t;
        EXPECT_FALSE(game2().lblGR()->isVisible());
    }
    for (int t = 11; t <= 19; ++t) {
        ticks();
        EXPECT_FALSE(game2().imgSC()->isVisible()) << t;
        EXPECT_TRUE(game2().lblGR()->isVisible()) << t;
        EXPECT_FALSE(game2().tmrH().enabled());
    }
    EXPECT_EQ(19, game2().unloadTicks());
    ticks();
    EXPECT_FALSE(game2().lblGR()->isVisible());
    EXPECT_TRUE(game2().tmrH().enabled());
    EXPECT_FALSE(game2().landed());
    EXPECT_FALSE(game2().unloading());
    EXPECT_EQ(0, game2().unloadTicks());
    EXPECT_EQ("Soldiers Saved : 30", game2().lblSold()->caption());
    EXPECT_EQ("Soldiers in Hawk: 0", game2().lblSSkar()->caption());
    EXPECT_EQ(0, game2().soldiersCarried());
    EXPECT_EQ(720, game2().shpBlock1()->x());
    EXPECT_EQ(1080, game2().shpBlock2()->x());
    EXPECT_EQ(138, game2().imgSkar()->y());
    EXPECT_EQ(0, game2().vSpeed()) << "the speed is kept across the landing";
    EXPECT_EQ(15, game2().score());

    ticks(); // the button is held: the craft rises as the scroll resumes
    EXPECT_EQ(134, game2().imgSkar()->y());
    EXPECT_EQ(60 / 2 + 30 * 500, game2().score());
    EXPECT_EQ(690, game2().shpBlock1()->x());
    release();
}

namespace {

struct Steer {
    int below; // the craft's top under shp1's
    int speed; // after the tick, from 0
};

class SteerTest : public testing_support::Game2Table<Steer> {};

} // namespace

TEST_P(SteerTest, StoppedAtTheBaseTheCraftSinksWhileItsTopIsLessThan115BelowShp1s) {
    // The automatic rule: top + 85 below shp1's top + 200 adds 5, at or past
    // it subtracts 4, whatever the button.
    show();
    ticks();
    game2().tmrH().setEnabled(false);
    game2().vSpeed() = 0;
    press(); // would climb in flight
    tickAt(column(1).y() + GetParam().below);
    EXPECT_EQ(GetParam().speed, game2().vSpeed());
    release();
}

INSTANTIATE_TEST_SUITE_P(Game2, SteerTest,
                         ::testing::Values(Steer{100, 5}, Steer{114, 5}, Steer{115, -4},
                                           Steer{130, -4}),
                         [](const auto& info) { return std::to_string(info.param.below); });
