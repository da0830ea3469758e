// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/Fonts.h"
#include "ui/Form.h"
#include "ui/Label.h"
#include "ui/Picture.h"
#include "ui/Shape.h"

#include <QApplication>
#include <QImage>
#include <QScreen>
#include <QTest>
#include <array>
#include <gtest/gtest.h>

namespace {

// A cave window in small: 23 columns, two hatched blocks, a picture and
// score labels over a grey form, built in the game's painting order.
class CaveForm : public ui::Form {
public:
    CaveForm() : ui::Form(ui::Frame::Fixed, "Skarrow", QSize(691, 349), QColor(128, 128, 128)) {
        setFont(ui::defaultFont());
        for (int n = 1; n <= 23; ++n)
            columns[n - 1] = new ui::Shape(this, QStringLiteral("shp%1").arg(n),
                                           QRect(30 * (n - 1), 25 + 5 * (n % 7), 31, 200),
                                           ui::BrushStyle::Solid, Qt::black);
        for (int n = 0; n < 2; ++n)
            blocks[n] = new ui::Shape(this, QStringLiteral("shpBlock%1").arg(n + 1),
                                      QRect(380 + 50 * n, 90, 33, 65), ui::BrushStyle::Cross,
                                      QColor(128, 128, 128), QColor(128, 128, 128));
        QImage art(8, 4, QImage::Format_RGB888);
        art.fill(Qt::white);
        for (int x = 1; x < 7; ++x)
            art.setPixelColor(x, 1, QColor(200, 120, 40));
        craft = new ui::Picture(this, "imgSkar", QRect(16, 72, 65, 35));
        craft->setImage(art);
        for (int n = 0; n < 3; ++n)
            labels[n] =
                new ui::Label(this, QStringLiteral("lbl%1").arg(n), QPoint(588, 298 + 16 * n),
                              QStringLiteral("Score: %1").arg(n * 1000), Qt::green);
    }

    // One scroll as the game plays it: columns shifted, blocks and craft
    // moved, captions grown and shrunk.
    void tick() {
        for (int k = 0; k < 22; ++k)
            columns[k]->move(columns[k]->x(), columns[k + 1]->y());
        columns[22]->move(columns[22]->x(), columns[22]->y() + 7);
        for (ui::Shape* block : blocks)
            block->move(block->x() - 30, block->y() + 3);
        craft->move(craft->x(), craft->y() + 9);
        labels[0]->setCaption("Score: 1234567");
        labels[2]->setCaption("Score: 5");
    }

    std::array<ui::Shape*, 23> columns{};
    std::array<ui::Shape*, 2> blocks{};
    ui::Picture* craft = nullptr;
    std::array<ui::Label*, 3> labels{};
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

TEST(RepaintTest, AfterATickTheWindowShowsWhatARepaintOfTheWholeWindowDraws) {
    // Painting after a tick, whether Qt tracks each move or the moves run as
    // one batch (also inside a pass with the window's updates already off),
    // leaves the window pixel for pixel as a whole repaint draws it.
    enum class Way { MoveByMove, Batched, BatchedWithUpdatesOff };
    for (const Way way : {Way::MoveByMove, Way::Batched, Way::BatchedWithUpdatesOff}) {
        SCOPED_TRACE(static_cast<int>(way));
        CaveForm form;
        form.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
        const QImage before = shown(form);
        ASSERT_EQ(wholeRepaint(form), before);

        for (int n = 0; n < 3; ++n) {
            switch (way) {
            case Way::MoveByMove:
                form.tick();
                break;
            case Way::Batched:
                form.moveControls([&] { form.tick(); });
                break;
            case Way::BatchedWithUpdatesOff:
                form.setUpdatesEnabled(false);
                form.moveControls([&] { form.tick(); });
                form.setUpdatesEnabled(true);
                break;
            }
            const QImage after = shown(form);
            EXPECT_NE(before, after);
            EXPECT_EQ(wholeRepaint(form), after);
        }
        for (QWidget* control : form.findChildren<QWidget*>())
            EXPECT_TRUE(control->updatesEnabled()) << control->objectName().toStdString();
    }
}
