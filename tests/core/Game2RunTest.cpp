// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/CaveForm.h"
#include "support/CoreFixture.h"

using testing_support::Game2Core;

namespace {

// The craft's top steered towards `below` pixels under the passage's top.
int levelBelowPassage(const core::CaveForm& form, int below) {
    return form.shape("shp1")->y() + below;
}

} // namespace

TEST_F(Game2Core, AWholeRunRescuesFifteenSoldiersLandsOnTheBaseAndFliesOn) {
    // Flying low through a slowly drifting cave the ladder picks up soldiers
    // until the 15th calls the base; the base rides in over a level stretch,
    // the scroll stops over it, the craft settles into the landing band, the
    // ladder comes out, the soldiers climb down in ten steps, the prompt
    // shows, the scroll resumes with the drop-off worth 4,500, and the base
    // moves out to -480 while the craft flies on.
    random.setFallback(8); // step 1 on every draw: the cave drifts a pixel a tick
    show();
    const auto g = game2();
    int t = 0;
    double carried = 0;
    while (!g.baseMoving() && t < 1000) {
        steadyTick(levelBelowPassage(form(), 120));
        ++t;
        ASSERT_TRUE(g.alive()) << "crashed on tick " << t;
        ASSERT_GE(g.soldiersCarried(), carried) << "the count went down";
        carried = g.soldiersCarried();
    }
    ASSERT_TRUE(g.baseMoving()) << "the base was never called; soldiers " << g.soldiersCarried();
    EXPECT_EQ(15, g.soldiersCarried());
    EXPECT_EQ("Soldiers in Hawk: 15", g.lblSSkar()->caption());
    EXPECT_EQ((core::Point{960, 960}), (core::Point{g.imgBase()->x(), g.imgS()->x()}));
    EXPECT_TRUE(g.imgBase()->isVisible());
    EXPECT_EQ(3000 + core::captionNumber(*g.lblDist(), 10) / 2, g.score());

    // The approach, tick by tick.
    const int held = column(23).y();
    for (int m = 1; m <= 32; ++m) {
        SCOPED_TRACE(m);
        steadyTick(levelBelowPassage(form(), 120));
        ASSERT_TRUE(g.alive());
        EXPECT_EQ(960 - 30 * m, g.imgBase()->x());
        if (m <= 14) {
            EXPECT_EQ(held, column(23).y()) << "the level stretch";
        } else {
            EXPECT_NE(held, column(23).y());
        }
        if (m == 10) {
            EXPECT_EQ(held + 153, g.imgBase()->y()) << "the base on the floor at 660";
            EXPECT_EQ((core::Point{660, held + 165}), g.imgS()->pos());
        }
        EXPECT_EQ(m < 14, g.caveHeld()) << "released at 540";
        EXPECT_EQ(m < 32, g.tmrH().enabled()) << "stopped at 0";
        EXPECT_EQ(3000 + core::captionNumber(*g.lblDist(), 10) / 2, g.score());
    }
    for (int k = 1; k <= 5; ++k)
        EXPECT_EQ(held, column(k).y()) << "column " << k << " under the base";
    const int stopScore = g.score();
    const std::string stopDistance = g.lblDist()->caption();

    // Settling: the mouse does nothing; the craft enters the band, then waits
    // for the ladder, which is fully out on the 23rd vertical tick counting the
    // one of the stop itself (the 22nd after it).
    int settle = 0;
    while (!g.landed() && settle < 21) {
        steadyTick(levelBelowPassage(form(), 60)); // ignored while stopped
        ++settle;
    }
    ASSERT_TRUE(g.landed()) << "not in the landing band after 21 ticks";
    const int landedTop = g.imgSkar()->y();
    EXPECT_GE(landedTop + 85, held + 198);
    EXPECT_LE(landedTop + 85, held + 203);
    while (!g.unloading() && settle < 22) {
        ticks();
        ++settle;
        EXPECT_EQ(landedTop, g.imgSkar()->y());
    }
    ASSERT_TRUE(g.unloading());
    EXPECT_EQ(22, settle);
    EXPECT_EQ(51, g.ladderHeight());
    const int ladderTop = g.imgLad()->y();
    EXPECT_EQ((core::Point{43, ladderTop + 2}), g.imgSC()->pos());

    // Ten climbing steps, then the prompt; hold the button as it asks.
    for (int step = 2; step <= 10; ++step) {
        ticks();
        EXPECT_EQ(ladderTop + 2 * step, g.imgSC()->y());
        EXPECT_TRUE(g.imgSC()->isVisible());
    }
    press();
    for (int wait = 11; wait <= 19; ++wait) {
        ticks();
        EXPECT_TRUE(g.lblGR()->isVisible());
        EXPECT_FALSE(g.imgSC()->isVisible());
    }
    EXPECT_EQ(stopScore, g.score());
    EXPECT_EQ(stopDistance, g.lblDist()->caption());
    ticks();
    EXPECT_FALSE(g.lblGR()->isVisible());
    ASSERT_TRUE(g.tmrH().enabled());
    EXPECT_EQ("Soldiers Saved : 15", g.lblSold()->caption());
    EXPECT_EQ("Soldiers in Hawk: 0", g.lblSSkar()->caption());
    EXPECT_EQ(stopScore, g.score());
    ticks();
    EXPECT_EQ(stopScore + 4500 + 15, g.score()) << "the drop-off";
    EXPECT_EQ(-30, g.imgBase()->x());
    EXPECT_LT(g.imgSkar()->y(), landedTop) << "the held button lifts the craft off";

    // Leaving the base: out at -480, then the blocks and the pick-ups come back.
    for (int m = 2; m <= 16; ++m) {
        steadyTick(levelBelowPassage(form(), 100));
        ASSERT_TRUE(g.alive());
    }
    EXPECT_EQ(-480, g.imgBase()->x());
    EXPECT_FALSE(g.baseMoving());
    EXPECT_TRUE(g.imgBase()->isVisible());
    EXPECT_EQ(690 - 30 * 15, g.shpBlock1()->x());
    for (int more = 0; more < 60 && g.soldiersCarried() == 0; ++more) {
        steadyTick(levelBelowPassage(form(), 120));
        ASSERT_TRUE(g.alive());
    }
    EXPECT_GT(g.soldiersCarried(), 0) << "no pick-up after the base left";
    EXPECT_EQ(-480, g.imgBase()->x());
    release();
}
