// SPDX-License-Identifier: GPL-3.0-or-later
#include "Game1Fixture.h"
#include "game1/uSkar.h"

#include <QTest>
#include <QWindow>
#include <string>

namespace {

struct Spot {
    const char* name;
    const char* control; // the press lands on this control's centre, or on `at`
    QPoint at;
};

class MouseTest : public Game1Test, public ::testing::WithParamInterface<Spot> {};

} // namespace

TEST_P(MouseTest, ThePressOverAnyControlSteers) {
    // The whole client area is one button: a left press anywhere, over any
    // control, holds it, the release lets go; the right button does nothing.
    openGame1();
    ticks(3); // block 1 is in sight at Left 660
    QWindow* window = fmSkar->windowHandle();
    ASSERT_NE(nullptr, window);
    const Spot& spot = GetParam();
    const QPoint at =
        spot.control ? testing_support::rectOf(*fmSkar, spot.control).center() : spot.at;
    QTest::mousePress(window, Qt::RightButton, {}, at);
    EXPECT_TRUE(game().buttonUp());
    QTest::mouseRelease(window, Qt::RightButton, {}, at);
    QTest::mousePress(window, Qt::LeftButton, {}, at);
    EXPECT_FALSE(game().buttonUp());
    QTest::mouseRelease(window, Qt::LeftButton, {}, at);
    EXPECT_TRUE(game().buttonUp());
}

INSTANTIATE_TEST_SUITE_P(
    Game1, MouseTest,
    ::testing::Values(Spot{"Rock", nullptr, QPoint(300, 300)},
                      Spot{"Column", nullptr, QPoint(300, 150)}, Spot{"Craft", "imgSkar", {}},
                      Spot{"Block", "shpBlock1", {}}, Spot{"ScoreLabel", "lblScore", {}},
                      Spot{"BestLabel", "lblBest", {}}, Spot{"BestEverLabel", "lblEver", {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Game1Test, APressOnABlockAndAReleaseOnTheCraftSteerAsAnywhereElse) {
    // A press over a block and a release over the craft steer as if they had
    // landed on the window's background.
    openGame1();
    ticks(3); // sinking at 12
    pressAt(testing_support::rectOf(*fmSkar, "shpBlock1").center());
    ticks(2);
    EXPECT_EQ(4, game().vSpeed());
    releaseAt(testing_support::rectOf(*fmSkar, "imgSkar").center());
    ticks();
    EXPECT_EQ(9, game().vSpeed());
}
