// SPDX-License-Identifier: GPL-3.0-or-later
// The yardstick of flight_cpu.sh: the least a Qt window of the game's size
// does to show a flight. Every 100 ms a QTimer moves the scene as a scroll
// does and repaints it in one QPainter pass: 23 solid columns, 2 hatched
// blocks, a picture with a transparent key colour and three lines of text
// that change, no game rules behind them.
#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QTimer>
#include <QWidget>
#include <array>

namespace {

class Yardstick final : public QWidget {
public:
    Yardstick() {
        setFixedSize(691, 349);
        setWindowTitle(QStringLiteral("Yardstick"));
        QPalette pal = palette();
        pal.setColor(QPalette::Window, QColor(128, 128, 128));
        setPalette(pal);
        setAutoFillBackground(true);
        // A craft-sized picture whose corners are the key colour, masked once.
        QImage image(65, 35, QImage::Format_RGB32);
        image.fill(Qt::white);
        QPainter art(&image);
        art.setBrush(QColor(0, 64, 0));
        art.drawEllipse(image.rect().adjusted(0, 6, -1, -6));
        art.end();
        picture_ = QPixmap::fromImage(image);
        picture_.setMask(picture_.createMaskFromColor(Qt::white));
        font_ = QFont(QStringLiteral("MS Sans Serif"));
        font_.setPixelSize(11);
        font_.setStretch(QFont::SemiCondensed);
        tops_.fill(25);
        connect(&timer_, &QTimer::timeout, this, [this] { step(); });
        timer_.start(100);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        for (int n = 0; n < 23; ++n)
            painter.fillRect(30 * n, tops_[n], 31, 200, Qt::black);
        painter.setPen(QColor(128, 128, 128));
        for (const int left : {block_, block_ + 330}) {
            const QRect block(left, 90, 33, 65);
            painter.setBrushOrigin(block.topLeft());
            painter.fillRect(block, QBrush(QColor(128, 128, 128), Qt::CrossPattern));
            painter.drawRect(block.adjusted(0, 0, -1, -1));
        }
        painter.drawPixmap(16, craft_, picture_);
        painter.setFont(font_);
        painter.setPen(QColor(0, 255, 0));
        painter.drawText(596, 298, 95, 16, Qt::AlignLeft, QStringLiteral("Score: %1").arg(ticks_));
        painter.drawText(596, 314, 95, 16, Qt::AlignLeft, QStringLiteral("Best: %1").arg(ticks_));
        painter.drawText(596, 330, 95, 16, Qt::AlignLeft,
                         QStringLiteral("Best Ever: %1").arg(ticks_));
    }

private:
    // A scroll: the columns shift, the newest drifts, the blocks and the craft move.
    void step() {
        ++ticks_;
        for (int n = 0; n < 22; ++n)
            tops_[n] = tops_[n + 1];
        tops_[22] = 25 + (ticks_ * 7) % 120;
        block_ = block_ <= -30 ? 690 : block_ - 30;
        craft_ = 60 + (ticks_ * 5) % 80;
        update();
    }

    QTimer timer_;
    QPixmap picture_;
    QFont font_;
    std::array<int, 23> tops_{};
    int block_ = 690;
    int craft_ = 72;
    int ticks_ = 0;
};

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    Yardstick window;
    window.show();
    return QApplication::exec();
}
