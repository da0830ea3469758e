// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/CoreFixture.h"

using testing_support::Game2Core;

TEST_F(Game2Core, RetryAfterARichRunStartsTheNextRunExactlyAsTheShowDid) {
    // Reset puts back everything a run can change: after a run that carried
    // fifteen soldiers, called the base, cut a block, raised the labels and
    // crashed with its ladder falling away, Retry starts the same run as a show.
    random.setFallback(8); // step 1: the cave drifts a pixel a tick
    show(true);
    const auto g = game2();
    auto level = [&] { steadyTick(column(1).y() + 120); };
    for (int t = 1; t <= 23; ++t)
        level();   // the ladder out
    g.carry(14.5); // the next soldier calls the base
    for (int t = 0; t < 60 && !g.baseMoving(); ++t)
        level();
    ASSERT_TRUE(g.baseMoving()) << "no soldier reached the craft";
    spaceUp();
    g.shpBlock1()->move(60, g.imgSkar()->y());
    level();
    ASSERT_EQ(core::BrushStyle::Clear, g.shpBlock1()->brushStyle());
    press(); // into the ceiling
    for (int t = 0; t < 30 && g.alive(); ++t)
        ticks();
    ASSERT_FALSE(g.alive());

    expectDeathBox(core::Answer::Retry, [&] {
        // What the run left, and what play reaches only after long: both made
        // to differ from a run's start.
        EXPECT_FALSE(g.imgLad()->isVisible()) << "the ladder fell";
        EXPECT_NE(5, g.ladderHeight());
        EXPECT_EQ("Soldiers in Hawk: 15", g.lblSSkar()->caption());
        EXPECT_EQ(15, g.soldiersCarried());
        EXPECT_TRUE(g.imgBase()->isVisible());
        EXPECT_TRUE(g.cuttersActive());
        EXPECT_TRUE(g.cuttersResetting());
        EXPECT_EQ("Wire Cutters: Resetting", g.lblWC()->caption());
        EXPECT_NE("Distance: 0", g.lblDist()->caption());
        EXPECT_NE("Score: 0", g.lblScore()->caption());
        EXPECT_FALSE(g.buttonUp());
        g.lblSold()->setCaption("Soldiers Saved : 15");
        g.shpBlock2()->setBrush(core::BrushStyle::Clear, core::Color::of(0xA0A0A4));
        g.setLadder(g.ladderHeight());
        g.baseAt(90, g.imgBase()->y()); // held cave, retracting ladder
        g.soldierOnLadder(43, g.imgSC()->y());
        g.imgSC()->hide();
        g.caveRising() = true;
        g.vSpeed() = -9;
        g.imgS()->move(90, g.imgS()->y());
        g.imgS()->hide();
        g.imgSC()->move(43, g.imgSC()->y());
        g.shpBlock1()->show();
        g.shpBlock2()->show();
        for (int n = 1; n <= 23; ++n)
            column(n).move(column(n).x(), 100 + n);
        random.push(4); // the next run's cave falls
    });
    playUntilTheBox();
    expectRunStart(false);
    EXPECT_TRUE(g.cuttersFitted()) << "Retry keeps the cutters";
    release();
}
