// SPDX-License-Identifier: GPL-3.0-or-later
#include "Ladder.h"

#include "Keyed.h"

#include <QPainter>
#include <QPainterPath>
#include <cstring>
#include <limits>

namespace skarrow::draw {

namespace {

const QColor Ink(24, 24, 22);
const QColor Rope(176, 176, 168);
const QColor RopeLight(222, 222, 214);
const QColor RopeDark(112, 112, 106);

// Palette index 0 is the key; the rest is a ramp of greys from near-black up.
constexpr int Greys = 63;

QVector<QRgb> ladderPalette() {
    QVector<QRgb> table{Black};
    for (int i = 0; i < Greys; ++i) {
        const int v = 20 + i * (235 - 20) / (Greys - 1);
        table.append(qRgb(v, v, v - v / 24));
    }
    return table;
}

QImage toIndexed(const QImage& flat) {
    const QVector<QRgb> table = ladderPalette();
    QImage indexed(flat.size(), QImage::Format_Indexed8);
    indexed.setColorTable(table);
    // Rows are padded to 4 bytes and the writer copies the padding as well;
    // QImage::fill() leaves the padding alone, so clear the whole buffer.
    std::memset(indexed.bits(), 0, static_cast<std::size_t>(indexed.sizeInBytes()));
    for (int y = 0; y < flat.height(); ++y) {
        uchar* line = indexed.scanLine(y);
        for (int x = 0; x < flat.width(); ++x) {
            const QRgb c = flat.pixel(x, y) | 0xff000000u;
            if (c == Black) {
                line[x] = 0;
                continue;
            }
            int best = 1;
            int bestDistance = std::numeric_limits<int>::max();
            for (int i = 1; i < table.size(); ++i) {
                const int dr = qRed(c) - qRed(table[i]);
                const int dg = qGreen(c) - qGreen(table[i]);
                const int db = qBlue(c) - qBlue(table[i]);
                const int d = dr * dr + dg * dg + db * db;
                if (d < bestDistance) {
                    bestDistance = d;
                    best = i;
                }
            }
            line[x] = static_cast<uchar>(best);
        }
    }
    return indexed;
}

// A twisted rope from top to bottom: a grey core with light and dark twists.
void paintRope(QPainter& p, double x, double top, double bottom) {
    p.setPen(QPen(Ink, 5.0, Qt::SolidLine, Qt::FlatCap));
    p.drawLine(QPointF(x, top), QPointF(x, bottom));
    p.setPen(QPen(Rope, 3.0, Qt::SolidLine, Qt::FlatCap));
    p.drawLine(QPointF(x, top), QPointF(x, bottom));
    for (double y = top + 1; y < bottom - 2; y += 4.5) {
        p.setPen(QPen(RopeLight, 1.1, Qt::SolidLine, Qt::FlatCap));
        p.drawLine(QPointF(x - 1.4, y), QPointF(x + 1.4, y + 2.2));
        p.setPen(QPen(RopeDark, 1.0, Qt::SolidLine, Qt::FlatCap));
        p.drawLine(QPointF(x - 1.4, y + 2.3), QPointF(x + 1.4, y + 4.5));
    }
}

} // namespace

QImage ropeLadder() {
    QImage canvas = transparentCanvas(31, 62);
    QPainter p(&canvas);
    p.setRenderHint(QPainter::Antialiasing);
    // Shown at most 18 x 51: drawn in a 31 x 88 frame and squeezed.
    constexpr double LogicalHeight = 31.0 * 51.0 / 18.0;
    p.scale(1.0, 62.0 / LogicalHeight);

    constexpr double Left = 6.5;
    constexpr double Right = 24.5;
    constexpr double Bottom = LogicalHeight - 4;
    // Rungs: flat grey slats lashed to the ropes.
    for (int i = 0; i < 4; ++i) {
        const double y = 14 + i * 21.5;
        const QRectF slat(Left - 1, y - 2.5, Right - Left + 2, 5);
        p.setPen(QPen(Ink, 1.4));
        p.setBrush(RopeDark);
        p.drawRoundedRect(slat, 1.5, 1.5);
        p.setPen(Qt::NoPen);
        p.setBrush(RopeLight);
        p.drawRect(QRectF(slat.left() + 1.5, slat.top() + 1, slat.width() - 3, 1.4));
    }
    paintRope(p, Left, 0, Bottom);
    paintRope(p, Right, 0, Bottom);
    // Lashings where each rung meets a rope, and a knot at each rope's end.
    for (int i = 0; i < 4; ++i) {
        const double y = 14 + i * 21.5;
        for (double x : {Left, Right}) {
            p.setPen(QPen(Ink, 1.0));
            p.setBrush(RopeLight);
            p.drawRoundedRect(QRectF(x - 3, y - 3.5, 6, 7), 1.5, 1.5);
        }
    }
    for (double x : {Left, Right}) {
        p.setPen(QPen(Ink, 1.0));
        p.setBrush(Rope);
        p.drawEllipse(QPointF(x, Bottom + 0.5), 3.2, 3.0);
    }
    p.end();
    return toIndexed(flattenOnKey(canvas, Black));
}

} // namespace skarrow::draw
