// SPDX-License-Identifier: GPL-3.0-or-later
#include "Game2Fixture.h"
#include "game2/uSkar2.h"

#include <QApplication>
#include <QKeyEvent>
#include <QTest>

namespace {

void spaceUp() {
    QTest::keyRelease(fmSkar2, Qt::Key_Space);
}

} // namespace

TEST_F(Game2Test, TheSpaceBarEngagesTheCuttersWhenReleasedNotWhenPressed) {
    // Pressing space changes nothing; its release engages; other keys do nothing.
    openGame2(true);
    ticks();
    QTest::keyPress(fmSkar2, Qt::Key_Space);
    EXPECT_FALSE(game().cuttersActive());
    EXPECT_EQ("Wire Cutters: Enabled", game().lblWC()->caption());
    QTest::keyRelease(fmSkar2, Qt::Key_A);
    EXPECT_FALSE(game().cuttersActive());
    spaceUp();
    EXPECT_TRUE(game().cuttersActive());
    EXPECT_EQ("Wire Cutters: Active", game().lblWC()->caption());
}

TEST_F(Game2Test, TheRepeatedReleasesOfAHeldSpaceBarDoNotEngageTheCutters) {
    // A held key sends a release with every repeat; only the real release
    // engages, as on a desktop where a held key is released once.
    openGame2(true);
    ticks();
    QTest::keyPress(fmSkar2, Qt::Key_Space);
    QKeyEvent repeat(QEvent::KeyRelease, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "), true);
    QApplication::sendEvent(fmSkar2, &repeat);
    EXPECT_FALSE(game().cuttersActive());
    EXPECT_EQ("Wire Cutters: Enabled", game().lblWC()->caption());
    spaceUp();
    EXPECT_TRUE(game().cuttersActive());
}
