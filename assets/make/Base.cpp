// SPDX-License-Identifier: GPL-3.0-or-later
#include "Base.h"

#include "Keyed.h"
#include "Rng.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

namespace skarrow::draw {

namespace {

// Paints a desert base as one 150 x 40 picture: a sandbag bunker with a landing deck, a hangar and
// a watchtower, standing on a strip of sand. desertBase prepares the canvas and the vertical
// scale, calls the painters from back to front, and flattens the result on the white key. The
// painters share one QPainter, whose pen and brush carry over from call to call, so each sets its
// own before drawing and wraps its clips in save and restore. Their coordinates are in a 150 x 47
// frame, where the buildings meet the ground at y 41.
const QColor Ink(34, 28, 20);
const QColor SandLight(232, 204, 142);
const QColor Sand(214, 178, 112);
const QColor SandDark(176, 138, 80);
const QColor Concrete(178, 174, 162);
const QColor ConcreteDark(120, 116, 108);
const QColor Yellow(250, 204, 30);
const QColor Bag(196, 170, 112);
const QColor BagDark(140, 116, 70);
const QColor Metal(168, 160, 134);
const QColor MetalDark(112, 106, 88);
const QColor Wood(150, 100, 54);
const QColor WoodDark(96, 62, 32);
const QColor Shadow(36, 30, 24);

QPen ink(double width = 1.0) {
    return QPen(Ink, width, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin);
}

void paintGround(QPainter& p) {
    QPainterPath dune;
    // Tapered at both ends, which also leaves the bottom-left pixel to the key.
    dune.moveTo(3, 47);
    dune.cubicTo(5, 43, 8, 41, 14, 40.5);
    dune.cubicTo(30, 40, 44, 41.5, 60, 41);
    dune.cubicTo(90, 40, 110, 39.5, 130, 41);
    dune.cubicTo(140, 41.5, 146, 41, 149, 47);
    dune.closeSubpath();
    QLinearGradient g(0, 39, 0, 47);
    g.setColorAt(0, SandLight);
    g.setColorAt(1, Sand);
    p.setPen(Qt::NoPen);
    p.setBrush(g);
    p.drawPath(dune);
    Rng rng(5);
    p.setBrush(SandDark);
    // Starting at x 1 keeps the grains off the leftmost column, and 46 plus the height of 0.9
    // stays inside the 47-high frame.
    for (int i = 0; i < 40; ++i)
        p.drawRect(QRectF(rng.range(1, 148), rng.range(43, 46), 1.2, 0.9));
}

void paintPad(QPainter& p) {
    // Sandbag bunker under the deck, with a dark doorway.
    p.setPen(ink(0.8));
    p.setBrush(BagDark);
    p.drawRect(QRectF(4, 11, 64, 30));
    // Six rows of 5 fill the wall's height of 30 exactly, from y 11 to 41.
    for (int row = 0; row < 6; ++row) {
        const double y = 11 + row * 5.0;
        // Odd rows start half a bag further left, so the joints are staggered as in brickwork.
        const double shift = (row % 2) * 5.5;
        for (double x = 4 - shift; x < 68; x += 11) {
            QRectF bag(x, y, 11, 5.0);
            // Trims the bags that overrun the wall: the first of an odd row spans -1.5 to 9.5 and
            // is cut to 4 to 9.5, the last is cut to 3.5 wide.
            bag = bag.intersected(QRectF(4, 11, 64, 30));
            if (bag.width() < 1)
                continue;
            p.setBrush(row % 2 ? Bag : shade(Bag, 1.06));
            p.drawRoundedRect(bag, 1.8, 1.8);
        }
    }
    // Painted after the bags so that it covers them.
    p.setBrush(Shadow);
    p.drawRect(QRectF(28, 22, 12, 19));
    p.setBrush(QColor(220, 160, 60));
    p.drawRect(QRectF(31, 15.5, 6, 3.5));

    // Deck: its top seen a little from above with a yellow H and border, and
    // hazard stripes along its front edge.
    QPainterPath top;
    // The back edge is 58 wide and the front edge 68, which gives the view from above.
    top.moveTo(3, 7);
    top.lineTo(8, 0.5);
    top.lineTo(66, 0.5);
    top.lineTo(71, 7);
    top.closeSubpath();
    p.setPen(ink(0.8));
    p.setBrush(Concrete);
    p.drawPath(top);
    p.setPen(QPen(Yellow, 1.2, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin));
    p.setBrush(Qt::NoBrush);
    p.drawPolygon(
        QPolygonF({QPointF(7, 5.6), QPointF(10, 1.8), QPointF(64, 1.8), QPointF(67, 5.6)}));
    p.setPen(QPen(Yellow, 2.0, Qt::SolidLine, Qt::FlatCap));
    // The uprights of the H spread by half a unit towards the front, following the slant of the
    // deck.
    p.drawLine(QPointF(31, 2.6), QPointF(30.5, 5.2));
    p.drawLine(QPointF(43, 2.6), QPointF(43.5, 5.2));
    p.drawLine(QPointF(31, 3.9), QPointF(43, 3.9));

    // Reaches down to y 11.5 and so hides the top edge of the wall at 11.
    const QRectF edge(2, 7, 70, 4.5);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(40, 36, 30));
    p.drawRect(edge);
    p.save();
    // The slanted stripes start left of the edge and run past its right end; the clip trims them.
    // Each is 3.5 wide in a step of 7, so yellow and dark are equal.
    p.setClipRect(edge);
    p.setBrush(Yellow);
    for (double x = -4; x < 76; x += 7)
        p.drawPolygon(QPolygonF({QPointF(x, edge.bottom()), QPointF(x + 3.5, edge.bottom()),
                                 QPointF(x + 7.5, edge.top()), QPointF(x + 4, edge.top())}));
    p.restore();
    // The outline waits until the clip is gone, or its outer half would be cut off.
    p.setPen(ink(0.8));
    p.setBrush(Qt::NoBrush);
    p.drawRect(edge);
    // Landing lights at the corners.
    p.setBrush(QColor(240, 60, 40));
    p.drawEllipse(QPointF(6, 5), 1.3, 1.3);
    p.drawEllipse(QPointF(68, 5), 1.3, 1.3);
}

void paintHangar(QPainter& p) {
    const QRectF box(76, 11, 48, 30);
    QPainterPath arch;
    arch.moveTo(box.left(), box.bottom());
    arch.lineTo(box.left(), box.top() + 14);
    // A curve with level ends and level control points rises three quarters of the way to them:
    // from 25 towards 7 it peaks at 25 - 13.5 = 11.5, close to the box's top of 11.
    arch.cubicTo(box.left(), box.top() - 4, box.right(), box.top() - 4, box.right(),
                 box.top() + 14);
    arch.lineTo(box.right(), box.bottom());
    arch.closeSubpath();
    QLinearGradient g(box.left(), 0, box.right(), 0);
    g.setColorAt(0, shade(Metal, 1.12));
    g.setColorAt(0.6, Metal);
    g.setColorAt(1, MetalDark);
    p.setPen(ink());
    p.setBrush(g);
    p.drawPath(arch);
    // Corrugations follow the arch.
    p.save();
    p.setClipPath(arch);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(MetalDark, 0.8));
    // Ribs at insets 3, 6 and 9. Lowering the control points by 1.4 times the inset keeps them
    // nested: the first peaks near y 14.7, the last near 21.
    for (double inset = 3; inset < 10; inset += 3) {
        QPainterPath rib;
        rib.moveTo(box.left() + inset, box.bottom());
        rib.lineTo(box.left() + inset, box.top() + 14);
        rib.cubicTo(box.left() + inset, box.top() - 4 + inset * 1.4, box.right() - inset,
                    box.top() - 4 + inset * 1.4, box.right() - inset, box.top() + 14);
        rib.lineTo(box.right() - inset, box.bottom());
        p.drawPath(rib);
    }
    p.restore();
    // Open doors: dark inside, a crate and a lamp glowing.
    const QRectF door(87, 20, 26, 21);
    p.setPen(ink());
    p.setBrush(Shadow);
    p.drawRect(door);
    p.setBrush(QColor(120, 96, 50));
    p.drawRect(QRectF(91, 34, 7, 7));
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(250, 214, 110));
    p.drawEllipse(QPointF(100, 22.5), 2.2, 1.2);
    // Roundel on the arch and a flag on its crest.
    p.setPen(ink(0.8));
    p.setBrush(QColor(60, 90, 150));
    p.drawEllipse(QPointF(100, 13.5), 3.2, 3.2);
    p.setBrush(Yellow);
    p.drawEllipse(QPointF(100, 13.5), 1.4, 1.4);
    p.setPen(QPen(WoodDark, 1.0));
    p.drawLine(QPointF(100, 6.5), QPointF(100, 0.5));
    p.setPen(ink(0.6));
    p.setBrush(QColor(210, 40, 30));
    p.drawPolygon(QPolygonF({QPointF(100.5, 0.6), QPointF(107, 1.8), QPointF(100.5, 3.6)}));
}

void paintTower(QPainter& p) {
    // Legs splayed out towards the ground, braced with an X.
    p.setPen(QPen(Ink, 2.6, Qt::SolidLine, Qt::SquareCap));
    p.drawLine(QPointF(131, 14), QPointF(128, 41));
    p.drawLine(QPointF(145, 14), QPointF(148, 41));
    p.drawLine(QPointF(132, 18), QPointF(146.5, 37));
    p.drawLine(QPointF(144, 18), QPointF(129.5, 37));
    p.setPen(QPen(Wood, 1.4, Qt::SolidLine, Qt::SquareCap));
    p.drawLine(QPointF(131, 14), QPointF(128, 41));
    p.drawLine(QPointF(145, 14), QPointF(148, 41));
    p.setPen(QPen(WoodDark, 1.0, Qt::SolidLine, Qt::SquareCap));
    p.drawLine(QPointF(132, 18), QPointF(146.5, 37));
    p.drawLine(QPointF(144, 18), QPointF(129.5, 37));
    // Planked hut on top with a lookout slot and a pitched roof.
    const QRectF hut(127, 8, 22, 9);
    p.setPen(ink());
    p.setBrush(Wood);
    p.drawRect(hut);
    p.setPen(QPen(WoodDark, 0.7));
    // Gives two plank lines, at y 11 and 14; the inset of 0.5 stops them at the inner side of the
    // hut's outline.
    for (double y = hut.top() + 3; y < hut.bottom(); y += 3)
        p.drawLine(QPointF(hut.left() + 0.5, y), QPointF(hut.right() - 0.5, y));
    p.setPen(ink());
    p.setBrush(Shadow);
    p.drawRect(QRectF(131, 9.5, 14, 3));
    p.setBrush(MetalDark);
    // The eaves overhang the hut, and at 149.5 the right one leaves just half the pen's width
    // before the frame ends.
    p.drawPolygon(QPolygonF({QPointF(125, 8.5), QPointF(138, 0.5), QPointF(149.5, 8.5)}));
}

} // namespace

QImage desertBase() {
    QImage canvas = transparentCanvas(150, 40);
    QPainter p(&canvas);
    p.setRenderHint(QPainter::Antialiasing);
    // The game shows it 47 pixels high: drawn in a 150 x 47 frame and squeezed.
    p.scale(1.0, 40.0 / 47.0);
    // The ground comes first because the buildings overlap it; its top lies near y 40 and they
    // reach down to 41.
    paintGround(p);
    paintPad(p);
    paintHangar(p);
    paintTower(p);
    // Painting has to be finished before the canvas is read below, as the painter is still in
    // scope there.
    p.end();
    return flattenOnKey(canvas, White);
}

} // namespace skarrow::draw
