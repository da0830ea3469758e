// SPDX-License-Identifier: GPL-3.0-or-later
#include "Game2Fixture.h"
#include "game2/uSkar2.h"

#include <QTest>
#include <string>

namespace {

// Presses the right and then the left mouse button at one point per case, and reads from
// buttonUp() whether the press was taken as steering. A case holds a function instead of a point,
// because a control's rectangle can be read only once the window is open and the test has placed
// its controls. The table covers bare spots of the window as well as controls, and its last case
// is the one that expects no steering.
struct Spot {
    const char* name;
    bool cutters;
    QPoint (*where)();
    bool steers;
};

class MouseTest : public Game2Test, public ::testing::WithParamInterface<Spot> {};

QPoint centreOf(const char* name) {
    return testing_support::rectOf(*fmSkar2, name).center();
}

} // namespace

TEST_P(MouseTest, ALeftPressOverAnyControlButTheCutterLabelSteers) {
    // Every control passes mouse presses to the window, the shown wire-cutter
    // label swallows them; the right button never steers.
    openGame2(GetParam().cutters);
    ticks(3);
    // These moves and shows come before where() is called, since centreOf reads each rectangle as
    // it stands at that moment.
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
    // buttonUp() is false while a steering press is held, so cases with steers true expect false
    // here. CutterLabel has steers false and expects the button to stay up.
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
