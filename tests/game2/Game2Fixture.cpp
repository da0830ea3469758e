// SPDX-License-Identifier: GPL-3.0-or-later
#include "Game2Fixture.h"

#include "app/uWelcome.h"
#include "game2/uSkar2.h"
#include "support/WindowAccess.h"

#include <string>
#include <vector>

namespace {

const QString CutterOffer = QString::fromLatin1(core::CutterOffer);

} // namespace

Game2Test::Game2Test() : GameFixture(User, testing_support::TestPass, testing_support::Game::Two) {}

void Game2Test::expectCutterOffer(bool accept) {
    testing_support::ExpectedBox box;
    box.kind = ui::MsgKind::Confirm;
    box.text = CutterOffer;
    box.buttons = {ui::MsgButton::Yes, ui::MsgButton::No};
    box.answer = accept ? ui::MsgButton::Yes : ui::MsgButton::No;
    box.whileOpen = [] {
        // The offer comes before the run: neither timer runs behind it.
        EXPECT_FALSE(game().tmrV().enabled());
        EXPECT_FALSE(game().tmrH().enabled());
    };
    dialogs.expect(std::move(box));
}

void Game2Test::openGame2(bool cutters) {
    seedNewAccount();
    expectCutterOffer(cutters);
    testing_support::readyRoom().sbG2()->click();
    ASSERT_EQ(std::vector<std::string>{"fmSkar2"}, visibleWindows());
    ASSERT_TRUE(dialogs.allShown());
}

void Game2Test::expectRunStart(bool rising) {
    const auto g = game();
    EXPECT_EQ(rising, g.caveRising());

    EXPECT_TRUE(g.tmrV().enabled());
    EXPECT_TRUE(g.tmrH().enabled());
    EXPECT_EQ(100, g.tmrH().interval());
    EXPECT_EQ(5, g.vSpeed());
    EXPECT_TRUE(g.buttonUp());
    EXPECT_TRUE(g.alive());
    EXPECT_EQ(0, g.shpBlock1()->x()) << "their tops stay";
    EXPECT_EQ(1140, g.shpBlock2()->x());
    EXPECT_FALSE(g.shpBlock1()->isVisible());
    EXPECT_FALSE(g.shpBlock2()->isVisible());
    for (int n = 1; n <= 23; ++n)
        EXPECT_EQ(25, column(n).y()) << n;
    EXPECT_EQ((core::Rect{16, 72, 65, 35}), g.imgSkar()->geometry());
    EXPECT_TRUE(craftShows("img0"));
    EXPECT_EQ((core::Rect{46, 95, 18, 5}), g.imgLad()->geometry());
    EXPECT_TRUE(g.imgLad()->isVisible());
    EXPECT_TRUE(g.ladderExtending());
    EXPECT_FALSE(g.ladderRetracting());
    EXPECT_EQ(780, g.imgS()->x());
    EXPECT_TRUE(g.imgS()->isVisible());
    EXPECT_EQ(200, g.imgSC()->x());
    EXPECT_FALSE(g.imgSC()->isVisible());
    EXPECT_EQ(300, g.imgBase()->x());
    EXPECT_FALSE(g.imgBase()->isVisible());
    EXPECT_FALSE(g.baseMoving());
    EXPECT_FALSE(g.caveHeld());
    EXPECT_EQ(0, g.soldiersCarried());
    EXPECT_EQ("Soldiers in Hawk: 0", g.lblSSkar()->caption());
    EXPECT_EQ("Soldiers Saved: 0", g.lblSold()->caption());
    EXPECT_EQ("Distance: 0", g.lblDist()->caption());
    EXPECT_EQ("Score: 0", g.lblScore()->caption());
    EXPECT_EQ(0, g.score());
    EXPECT_EQ(0, g.frame());
    EXPECT_EQ(5, g.ladderHeight());
    EXPECT_FALSE(g.soldierClimbing());
    EXPECT_FALSE(g.cuttersActive());
    EXPECT_FALSE(g.cuttersResetting());
    EXPECT_EQ("Wire Cutters: Enabled", g.lblWC()->caption());
    EXPECT_EQ(core::BrushStyle::Cross, g.shpBlock1()->brushStyle());
    EXPECT_EQ(core::BrushStyle::Cross, g.shpBlock2()->brushStyle());
}

void Game2Test::tickAt(int top) {
    placeCraft(top);
    ticks();
}

testing_support::Game2Access Game2Test::game() {
    return testing_support::Game2Access(*fmSkar2);
}

void Game2Test::placeCraft(int top) {
    game().imgSkar()->move(16, top);
    game().imgLad()->move(46, top + 23);
}

void Game2Test::setColumns(int top) {
    for (int n = 1; n <= 23; ++n)
        column(n).move(column(n).x(), top);
}
