// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/StartUp.h"
#include "core/Host.h"
#include "game1/uSkar.h"
#include "game2/uSkar2.h"
#include "support/AppFixture.h"
#include "support/GameAccess.h"

#include <QImage>
#include <QKeyEvent>
#include <QScreen>
#include <QTest>

namespace {

const QRgb Black = QColor(Qt::black).rgb();
const QRgb Grey = QColor(128, 128, 128).rgb();

// The game windows as a player opens them, on the manual clock.
class ViewPaintTest : public testing_support::AppFixture {
protected:
    ViewPaintTest() {
        random.setFallback(0);
        typeUser("Pilot");
    }

    void openGame2WithCutters() {
        testing_support::ExpectedBox offer;
        offer.kind = ui::MsgKind::Confirm;
        offer.text = QString::fromLatin1(core::CutterOffer);
        offer.buttons = {ui::MsgButton::Yes, ui::MsgButton::No};
        offer.answer = ui::MsgButton::Yes;
        dialogs.expect(offer);
        windows->game2().show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&windows->game2()));
    }
};

// What the window shows: the backing store the event loop painted and flushed.
QImage shown(QWidget& window) {
    QCoreApplication::processEvents();
    return window.screen()
        ->grabWindow(window.winId())
        .toImage()
        .convertToFormat(QImage::Format_RGB32);
}

// What a repaint of the whole window draws.
QImage wholeRepaint(QWidget& window) {
    return window.grab().toImage().convertToFormat(QImage::Format_RGB32);
}

} // namespace

TEST_F(ViewPaintTest, AfterEveryTickAndTheSpaceBarTheWindowShowsWhatAWholeRepaintDraws) {
    // Whatever the rules change, in a tick or on a key, reaches the screen by
    // the next pass of the event loop: nothing is left stale.
    openGame2WithCutters();
    TfmSkar2& window = windows->game2();
    QImage before = shown(window);
    ASSERT_EQ(wholeRepaint(window), before);
    for (int n = 0; n < 4; ++n) {
        clock.advance(100);
        const QImage after = shown(window);
        EXPECT_NE(before, after) << n;
        EXPECT_EQ(wholeRepaint(window), after) << n;
        before = after;
    }
    QKeyEvent space(QEvent::KeyRelease, Qt::Key_Space, Qt::NoModifier);
    QCoreApplication::sendEvent(&window, &space);
    const QImage engaged = shown(window);
    EXPECT_NE(before, engaged) << "the cutter label reads Active";
    EXPECT_EQ(wholeRepaint(window), engaged);
}

TEST_F(ViewPaintTest, ABlocksCrossHatchLetsTheColumnBehindShowBetweenItsLines) {
    // A hatched block over the black cave shows black between its grey
    // lines and its grey outline all round; a cut (clear) block only its
    // outline.
    TfmSkar& window = windows->game1();
    window.show();
    const testing_support::CaveAccess g(window);
    g.tmrH().setEnabled(false);
    g.tmrV().setEnabled(false);
    g.shpBlock1()->move(300, 100);
    g.shpBlock1()->show();
    const QImage hatched = wholeRepaint(window);
    int behind = 0;
    for (int y = 101; y < 164; ++y)
        for (int x = 301; x < 332; ++x)
            behind += hatched.pixel(x, y) == Black;
    EXPECT_GT(behind, 0);
    EXPECT_LT(behind, 31 * 63);
    EXPECT_EQ(Grey, hatched.pixel(300, 100));
    EXPECT_EQ(Grey, hatched.pixel(332, 164));

    g.shpBlock1()->setBrush(core::BrushStyle::Clear, core::Grey);
    const QImage clear = wholeRepaint(window);
    EXPECT_EQ(Black, clear.pixel(316, 130));
    EXPECT_EQ(Grey, clear.pixel(300, 130));
}

TEST_F(ViewPaintTest, APictureWithoutHeightDrawsNothing) {
    // A falling ladder shrinks below zero: the window then shows no ladder,
    // as if it were hidden.
    openGame2WithCutters();
    TfmSkar2& window = windows->game2();
    const testing_support::Game2Access g(window);
    g.tmrH().setEnabled(false);
    g.tmrV().setEnabled(false);
    g.imgLad()->hide();
    const QImage without = wholeRepaint(window);
    g.imgLad()->show();
    g.setLadder(-5);
    EXPECT_EQ(without, wholeRepaint(window));
    g.setLadder(51);
    EXPECT_NE(without, wholeRepaint(window));
}
