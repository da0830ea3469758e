// SPDX-License-Identifier: GPL-3.0-or-later
#include "Craft.h"

#include "Effects.h"
#include "Keyed.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <cmath>
#include <numbers>

namespace skarrow::draw {

namespace {

// Olive drab with a sand cheat line and a pale blue canopy: bright enough to
// stand out in the black passage, dark enough to stand out on the grey rock.
const QColor Ink(22, 24, 16);
const QColor OliveLight(156, 168, 92);
const QColor Olive(112, 126, 64);
const QColor OliveDark(66, 76, 38);
const QColor Sand(226, 192, 100);
const QColor GlassTop(188, 228, 246);
const QColor GlassBottom(44, 98, 150);
const QColor Metal(88, 90, 88);
const QColor MetalLight(150, 152, 150);
const QColor Blade(168, 170, 176);
const QColor BladeTip(246, 204, 40);

constexpr double Deg = std::numbers::pi / 180.0;

QPen inkPen(double width = 1.3) {
    return QPen(Ink, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
}

// The two values are heights in the painter's current coordinates and should match the top and
// bottom of the part being filled. Beyond them the end colours simply continue.
QLinearGradient bodyGradient(double top, double bottom) {
    QLinearGradient g(0, top, 0, bottom);
    g.setColorAt(0.0, OliveLight);
    g.setColorAt(0.45, Olive);
    g.setColorAt(1.0, OliveDark);
    return g;
}

// The outline serves twice in paintSide: it is filled as the hull and then set as the clip for the
// markings, so both follow the same shape.
QPainterPath fuselagePath() {
    QPainterPath body;
    body.moveTo(44, 22);
    body.lineTo(56, 19);
    body.lineTo(90, 19);
    body.cubicTo(101, 19, 113, 25, 117, 33);
    body.cubicTo(120, 39, 117, 45, 108, 47);
    body.lineTo(62, 48);
    body.cubicTo(53, 48, 46, 43, 44, 36);
    body.closeSubpath();
    return body;
}

// One blade of a rotor from hub along angle a (radians) in the rotor plane;
// squash foreshortens the depth direction. Ghost copies trail behind it.
void paintMainBlade(QPainter& p, QPointF hub, double radius, double squash, double a, bool ghosts) {
    // The tip moves on a flattened ellipse. With radius 54 and squash 0.075 it swings 54 sideways
    // but only 4.05 up or down. Since y grows downwards, a positive sine puts the tip lower in the
    // picture, on the viewer's side.
    const auto tipAt = [&](double angle) {
        return QPointF(hub.x() + radius * std::cos(angle),
                       hub.y() + radius * squash * std::sin(angle));
    };
    if (ghosts) {
        const QColor trail[2] = {QColor(58, 60, 66), QColor(92, 94, 100)};
        for (int i = 0; i < 2; ++i) {
            p.setPen(QPen(trail[i], 1.6, Qt::SolidLine, Qt::RoundCap));
            // The darker ghost trails by 30 degrees and the lighter one by 15, so the trail
            // brightens towards the blade, which is drawn over both.
            p.drawLine(hub, tipAt(a - (2 - i) * 15 * Deg));
        }
    }
    const QPointF tip = tipAt(a);
    const QPointF along = tip - hub;
    const double length = std::hypot(along.x(), along.y());
    // A wide ink stroke under a narrower coloured one gives the blade its outline: (3.6 - 2.0) / 2
    // leaves 0.8 on either side.
    p.setPen(QPen(Ink, 3.6, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(hub, tip);
    p.setPen(QPen(Blade, 2.0, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(hub, tip);
    // A blade pointing towards or away from the viewer is too short for a tip mark. At 90 degrees
    // the length is 4.05, and 1 - 6 / 4.05 is negative, which would start the mark on the far side
    // of the hub. At full length 54 the mark covers the last 6 units.
    if (length > 8) {
        p.setPen(QPen(BladeTip, 2.0, Qt::SolidLine, Qt::FlatCap));
        p.drawLine(hub + along * (1.0 - 6.0 / length), tip);
    }
}

// This rotor is seen flat on, so its blades trace a true circle without squash. Both blades are
// drawn here, half a turn apart, while paintMainBlade draws one at a time so that the hull can
// come between the two.
void paintTailRotor(QPainter& p, QPointF hub, double radius, double a, bool ghosts) {
    for (int blade = 0; blade < 2; ++blade) {
        const double angle = a + blade * std::numbers::pi;
        const auto tipAt = [&](double t) {
            return QPointF(hub.x() + radius * std::cos(t), hub.y() + radius * std::sin(t));
        };
        if (ghosts) {
            p.setPen(QPen(QColor(70, 72, 78), 1.4, Qt::SolidLine, Qt::RoundCap));
            p.drawLine(hub, tipAt(angle - 25 * Deg));
        }
        p.setPen(QPen(Ink, 3.2, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(hub, tipAt(angle));
        p.setPen(QPen(Blade, 1.6, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(hub, tipAt(angle));
        p.setPen(QPen(BladeTip, 1.6, Qt::SolidLine, Qt::FlatCap));
        p.drawLine(tipAt(angle) - (tipAt(angle) - hub) * 0.3, tipAt(angle));
    }
    // The hub goes on last to cover the point where the two blades meet.
    p.setPen(inkPen(1.0));
    p.setBrush(MetalLight);
    p.drawEllipse(hub, 1.8, 1.8);
}

// Coordinates are those of the near skid; dx and dy shift the whole gear, so paintSide can call
// this once for the far side and once for the near side.
void paintSkids(QPainter& p, double dx, double dy, QColor tube) {
    QPainterPath skid;
    skid.moveTo(42 + dx, 58 + dy);
    skid.lineTo(103 + dx, 58 + dy);
    skid.quadTo(111 + dx, 58 + dy, 113 + dx, 53 + dy);
    p.setBrush(Qt::NoBrush);
    // The struts and the skid are all inked before any tube colour goes on. Finishing one part at
    // a time would leave ink lines across the joints. The brush is off because drawPath would
    // otherwise fill the open curve.
    p.setPen(QPen(Ink, 4.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawLine(QPointF(57 + dx, 46 + dy), QPointF(54 + dx, 58 + dy));
    p.drawLine(QPointF(94 + dx, 46 + dy), QPointF(97 + dx, 58 + dy));
    p.drawPath(skid);
    p.setPen(QPen(tube, 2.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawLine(QPointF(57 + dx, 46 + dy), QPointF(54 + dx, 58 + dy));
    p.drawLine(QPointF(94 + dx, 46 + dy), QPointF(97 + dx, 58 + dy));
    p.drawPath(skid);
}

// The craft in side view facing right in a 128 x 64 frame. rotor and tail are
// the blade angles in degrees; bent droops the main rotor as after a hit.
void paintSide(QPainter& p, double rotor, double tail, bool ghosts, bool bent = false) {
    // With a blade radius of 54 the tips reach from x 19 to 127, just inside the 128-wide frame.
    // Moving the hub or lengthening the blades would cut them off.
    const QPointF mainHub(73, 6.5);
    // Far blade first, so the near one crosses in front of the mast.
    const double a = rotor * Deg;
    // The far blade is the one whose sine is negative, as that puts its tip higher up. For a rotor
    // angle of 45 degrees the sine is positive, so the far blade takes 225 degrees and the near
    // one 405, which is 45 again.
    const double farA = std::sin(a) < 0 ? a : a + std::numbers::pi;
    const double nearA = farA + std::numbers::pi;
    if (!bent)
        paintMainBlade(p, mainHub, 54, 0.075, farA, ghosts);

    // The far skid comes before the hull, which then hides the upper ends of its struts. It sits 4
    // to the left and 2 higher in a darker metal, which gives depth.
    paintSkids(p, -4, -2, Metal);

    // Tail boom, fin and stabiliser.
    QPainterPath boom;
    boom.moveTo(46, 22);
    boom.lineTo(12, 25);
    boom.lineTo(12, 31);
    boom.lineTo(46, 36);
    boom.closeSubpath();
    p.setPen(inkPen());
    p.setBrush(bodyGradient(22, 36));
    p.drawPath(boom);
    QPainterPath fin;
    fin.moveTo(5, 31);
    fin.lineTo(19, 30);
    fin.lineTo(11, 10);
    fin.lineTo(4, 10);
    fin.closeSubpath();
    p.setBrush(bodyGradient(10, 31));
    p.drawPath(fin);
    p.setBrush(OliveDark);
    p.drawPolygon(QPolygonF({QPointF(24, 30), QPointF(35, 30), QPointF(37, 33), QPointF(23, 33)}));
    // Red anti-collision light on the fin.
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(230, 40, 30));
    p.drawEllipse(QPointF(6.5, 11.5), 1.4, 1.4);

    // Engine housing with intake and exhaust.
    QPainterPath engine;
    // The housing stands on y 20 while the top of the fuselage runs at y 19. Painting the fuselage
    // later covers the seam between them.
    engine.moveTo(53, 20);
    engine.lineTo(58, 12.5);
    engine.lineTo(86, 11.5);
    engine.cubicTo(91, 11.5, 94, 15, 95, 20);
    engine.closeSubpath();
    p.setPen(inkPen());
    p.setBrush(bodyGradient(11, 21));
    p.drawPath(engine);
    p.setBrush(QColor(40, 42, 36));
    p.drawRoundedRect(QRectF(86, 14, 5, 4.5), 1.5, 1.5);
    p.setBrush(Metal);
    p.drawPolygon(
        QPolygonF({QPointF(48, 14), QPointF(58, 14.5), QPointF(58, 18.5), QPointF(49, 18)}));

    // Mast and hub.
    p.setBrush(Metal);
    p.drawRect(QRectF(71, 6, 4, 7));

    // Fuselage.
    const QPainterPath body = fuselagePath();
    p.setBrush(bodyGradient(19, 48));
    p.drawPath(body);
    p.save();
    // The markings are plain rectangles wider than the hull, and the clip trims them to its
    // outline. It has to be undone by restore, or the canopy, skids and rotors that follow would
    // be trimmed as well.
    p.setClipPath(body);
    p.setPen(Qt::NoPen);
    p.setBrush(Sand);
    p.drawRect(QRectF(40, 37, 90, 3.2));
    // Shadowed belly.
    p.setBrush(shade(OliveDark, 0.85));
    p.drawRect(QRectF(40, 44.5, 90, 6));
    p.restore();

    // Canopy and chin window.
    QPainterPath canopy;
    canopy.moveTo(91, 21);
    canopy.cubicTo(101, 21, 110, 26, 114.5, 33.5);
    canopy.lineTo(100, 34.5);
    canopy.lineTo(92, 34.5);
    canopy.closeSubpath();
    // One gradient serves all the glass, with heights fixed in the frame. The door window lies
    // within 21 to 35 and shades like the canopy beside it; the chin window starts at y 41, past
    // the end, and so comes out in plain GlassBottom.
    QLinearGradient glass(0, 21, 0, 35);
    glass.setColorAt(0, GlassTop);
    glass.setColorAt(1, GlassBottom);
    p.setPen(inkPen());
    p.setBrush(glass);
    p.drawPath(canopy);
    p.drawLine(QPointF(101, 22.5), QPointF(100, 34.5));
    p.setPen(QPen(QColor(236, 246, 252), 1.4, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(94, 23.5), QPointF(98, 23.5));
    p.drawLine(QPointF(104, 24.5), QPointF(108, 27));
    p.setPen(inkPen());
    p.setBrush(glass);
    p.drawPolygon(
        QPolygonF({QPointF(104, 41), QPointF(114, 41), QPointF(112, 44.5), QPointF(104, 45)}));

    // Sliding door with its window.
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(shade(OliveDark, 0.7), 1.0));
    p.drawRect(QRectF(61, 23, 21, 21));
    p.setPen(inkPen(1.0));
    p.setBrush(glass);
    p.drawRoundedRect(QRectF(63.5, 25, 16, 8.5), 1.5, 1.5);

    paintSkids(p, 0, 0, MetalLight);
    // The hub lies 8.5 from the left edge and the blades are 8.5 long, so a level blade just
    // reaches x 0.
    paintTailRotor(p, QPointF(8.5, 19.5), 8.5, tail * Deg, ghosts);

    if (bent) {
        // The blades fold down after the hit.
        p.setPen(QPen(Ink, 3.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        QPainterPath left;
        left.moveTo(mainHub);
        // The folded blades are fixed curves, so the rotor angle has no effect on the picture when
        // bent is set; the tail angle still does.
        left.quadTo(52, 4, 34, 16);
        QPainterPath right;
        right.moveTo(mainHub);
        right.quadTo(94, 3, 110, 12);
        p.setBrush(Qt::NoBrush);
        p.drawPath(left);
        p.drawPath(right);
        p.setPen(QPen(Blade, 2.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.drawPath(left);
        p.drawPath(right);
    } else {
        // The near blade waits until here so that it passes in front of the mast and the housing.
        paintMainBlade(p, mainHub, 54, 0.075, nearA, ghosts);
    }
    // Painted after the blades in both cases, the hub hides their inner ends.
    p.setPen(inkPen(1.0));
    p.setBrush(MetalLight);
    p.drawEllipse(mainHub, 3.5, 2.2);
}

QPainter& smooth(QPainter& p) {
    p.setRenderHint(QPainter::Antialiasing);
    return p;
}

} // namespace

QImage craftFrame(int frame) {
    QImage canvas = transparentCanvas(128, 64);
    QPainter p(&canvas);
    smooth(p);
    // Frame 1 puts both rotors at 45 degrees, frame 2 at 90, where the main blades point along the
    // line of sight and shrink to stubs. Frame 4 would be 180 degrees, which puts each blade in
    // the other's place.
    paintSide(p, 45.0 * frame, 45.0 * frame, true);
    // The painter has to let go of the canvas before the picture is read for flattening.
    p.end();
    QImage flat = flattenOnKey(canvas, Black);
    return flat;
}

QImage craftFacingLeft() {
    QImage canvas = transparentCanvas(128, 64);
    QPainter p(&canvas);
    smooth(p);
    // Together with the negative scale this maps x to 128 - x. Everything after it is still
    // written for a craft facing right: the flames at x 58 land at 70, and the smoke drifts from
    // 68 to 108, towards the tail.
    p.translate(128, 0);
    p.scale(-1, 1);
    paintSide(p, 20, 70, false);
    paintSmoke(p, QPointF(60, 14), QPointF(20, 2), 16, 7);
    // Flames follow the smoke so that the fire stays visible in front of it.
    paintFlames(p, QPointF(58, 16), 8, 8, 3);
    p.end();
    QImage flat = flattenOnKey(canvas, White);
    // The outline is added to the flattened picture and is given the same key as flattenOnKey; the
    // two must be changed together.
    addOutline(flat, White, Ink.rgb());
    return flat;
}

QImage craftHeadOn() {
    QImage canvas = transparentCanvas(128, 65);
    QPainter p(&canvas);
    smooth(p);
    // Rotor seen edge-on, drooping a little at the tips.
    QPainterPath rotor;
    rotor.moveTo(6, 9);
    // A quadratic curve goes only halfway to its control point, so the middle of the rotor lies at
    // y 6, close to the hub at 6.5, with the tips at 9.
    rotor.quadTo(64, 3, 122, 9);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(Ink, 3.8, Qt::SolidLine, Qt::RoundCap));
    p.drawPath(rotor);
    p.setPen(QPen(Blade, 2.0, Qt::SolidLine, Qt::RoundCap));
    p.drawPath(rotor);
    p.setPen(QPen(BladeTip, 2.0, Qt::SolidLine, Qt::FlatCap));
    p.drawLine(QPointF(6, 9), QPointF(11, 8.2));
    p.drawLine(QPointF(117, 8.2), QPointF(122, 9));

    // Landing gear: a cross tube under the belly bending down to the two
    // skids, seen end on.
    QPainterPath gear;
    // The tube runs at y 49.5 and the belly reaches 51, so the fuselage painted later hides its
    // middle and only the outer parts show.
    gear.moveTo(36, 59);
    gear.lineTo(37, 53);
    gear.quadTo(38, 49.5, 42, 49.5);
    gear.lineTo(86, 49.5);
    gear.quadTo(90, 49.5, 91, 53);
    gear.lineTo(92, 59);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(Ink, 4.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawPath(gear);
    p.setPen(QPen(MetalLight, 2.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawPath(gear);
    p.setPen(inkPen(1.2));
    p.setBrush(Metal);
    // The skid ends are centred on the ends of the gear: 31 + 5 = 36 and 87 + 5 = 92.
    p.drawRoundedRect(QRectF(31, 57, 10, 5), 2.2, 2.2);
    p.drawRoundedRect(QRectF(87, 57, 10, 5), 2.2, 2.2);

    // Engine housing, mast and hub.
    p.setPen(inkPen());
    p.setBrush(bodyGradient(10, 20));
    p.drawRoundedRect(QRectF(50, 11, 28, 10), 4, 4);
    p.setBrush(QColor(40, 42, 36));
    p.drawEllipse(QPointF(55, 15.5), 2.4, 2.4);
    p.drawEllipse(QPointF(73, 15.5), 2.4, 2.4);
    p.setBrush(Metal);
    p.drawRect(QRectF(62, 5, 4, 7));
    p.setBrush(MetalLight);
    p.drawEllipse(QPointF(64, 6.5), 4.0, 2.2);

    // Fuselage, front on.
    QPainterPath body;
    body.moveTo(64, 18);
    body.cubicTo(80, 18, 86, 28, 86, 36);
    body.cubicTo(86, 45, 78, 51, 64, 51);
    body.cubicTo(50, 51, 42, 45, 42, 36);
    body.cubicTo(42, 28, 48, 18, 64, 18);
    // This gradient runs sideways to make the hull look round. The brightest point is at 42 + 0.35
    // * 44 = 57.4, a little left of the centre line at 64.
    QLinearGradient round(42, 0, 86, 0);
    round.setColorAt(0.0, OliveDark);
    round.setColorAt(0.35, OliveLight);
    round.setColorAt(0.6, Olive);
    round.setColorAt(1.0, OliveDark);
    p.setPen(inkPen());
    p.setBrush(round);
    p.drawPath(body);
    p.save();
    p.setClipPath(body);
    p.setPen(Qt::NoPen);
    p.setBrush(Sand);
    p.drawRect(QRectF(40, 40, 50, 3.2));
    p.restore();

    // Two windscreen panes and the chin windows.
    QLinearGradient glass(0, 20, 0, 38);
    glass.setColorAt(0, GlassTop);
    glass.setColorAt(1, GlassBottom);
    p.setPen(inkPen());
    p.setBrush(glass);
    // Multiplying the offsets by -1 and then 1 mirrors each pane about x 64. A rectangle is placed
    // by its left edge, so the chin windows need two separate values: 55 to 62 and 66 to 73 both
    // end 9 from the centre.
    for (int side = -1; side <= 1; side += 2) {
        QPainterPath pane;
        pane.moveTo(64 + side * 1.5, 21);
        pane.cubicTo(64 + side * 12, 21, 64 + side * 18, 27, 64 + side * 19, 37);
        pane.lineTo(64 + side * 1.5, 37);
        pane.closeSubpath();
        p.drawPath(pane);
        p.drawRoundedRect(QRectF(side < 0 ? 55 : 66, 44, 7, 4), 1.2, 1.2);
    }
    p.setPen(QPen(QColor(236, 246, 252), 1.4, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(56, 24), QPointF(53, 28));
    p.drawLine(QPointF(74, 24), QPointF(77, 28));

    paintSmoke(p, QPointF(74, 14), QPointF(104, 2), 16, 11);
    paintFlames(p, QPointF(76, 17), 8, 8, 5);
    p.end();
    QImage flat = flattenOnKey(canvas, White);
    addOutline(flat, White, Ink.rgb());
    return flat;
}

QImage craftRolling() {
    QImage canvas = transparentCanvas(129, 64);
    QPainter p(&canvas);
    smooth(p);
    // Facing left like the frame before, nose dropping and rolling towards the viewer.
    p.translate(64.5, 32);
    // The transforms act on the drawing from the last to the first: the middle of the 128 x 64
    // frame moves to the origin, is mirrored and shrunk to 72 percent, turned, and then set at the
    // middle of the canvas. A negative angle turns anticlockwise on screen, which lowers a nose
    // that points left.
    p.rotate(-28);
    p.scale(-0.72, 0.72);
    p.translate(-64, -32);
    paintSide(p, 0, 30, false, true);
    // The flames share the transform, so they tilt and shrink with the craft.
    paintFlames(p, QPointF(60, 16), 9, 9, 9);
    p.end();
    QImage flat = flattenOnKey(canvas, White);
    addOutline(flat, White, Ink.rgb());
    return flat;
}

QImage craftWreck() {
    QImage canvas = transparentCanvas(126, 44);
    QPainter p(&canvas);
    smooth(p);
    // The game shows this picture as 65 x 35, so it is drawn in a 126 x 68
    // frame and squeezed to keep its proportions on screen.
    p.scale(1.0, 44.0 / 68.0);

    // Scorched sand under the wreck.
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(74, 58, 42));
    // Heights here count in the 68-high frame: 62 + 5.5 = 67.5 stays just inside it and lands at
    // about 43.7 of the 44 real rows.
    p.drawEllipse(QPointF(64, 62), 58, 5.5);
    p.setBrush(QColor(46, 38, 30));
    p.drawEllipse(QPointF(66, 62), 42, 4);

    // Snapped tail boom lying apart, fin bent over.
    p.setPen(inkPen(1.6));
    p.setBrush(bodyGradient(46, 60));
    p.drawPolygon(QPolygonF({QPointF(6, 52), QPointF(34, 49), QPointF(37, 55), QPointF(9, 60)}));
    p.setBrush(bodyGradient(40, 58));
    p.drawPolygon(QPolygonF({QPointF(2, 59), QPointF(5, 44), QPointF(13, 41), QPointF(14, 56)}));
    // A blade stuck in the sand at an angle.
    p.setPen(QPen(Ink, 4.0, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(20, 60), QPointF(36, 28));
    p.setPen(QPen(Blade, 2.2, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(20, 60), QPointF(36, 28));
    p.setPen(QPen(BladeTip, 2.2, Qt::SolidLine, Qt::FlatCap));
    // The tip mark starts on the blade's own line: from its foot at (20, 60), 13.5 across and 27
    // up follows the same slope as 16 across and 32 up.
    p.drawLine(QPointF(33.5, 33), QPointF(36, 28));

    // The crumpled fuselage on its belly, tipped forward.
    QPainterPath hull;
    hull.moveTo(40, 60);
    hull.lineTo(38, 46);
    hull.lineTo(46, 38);
    hull.lineTo(52, 40);
    hull.lineTo(58, 34);
    hull.lineTo(88, 33);
    hull.cubicTo(100, 34, 112, 42, 116, 52);
    hull.lineTo(113, 55);
    hull.lineTo(117, 60);
    hull.closeSubpath();
    QLinearGradient burnt(0, 33, 0, 60);
    burnt.setColorAt(0.0, shade(OliveLight, 0.8));
    burnt.setColorAt(0.5, shade(Olive, 0.8));
    burnt.setColorAt(1.0, shade(OliveDark, 0.7));
    p.setPen(inkPen(1.6));
    p.setBrush(burnt);
    p.drawPath(hull);
    p.save();
    // The sand stripe and the soot reach past the hull and are cut off at its jagged edge; without
    // the clip they would spill onto the background.
    p.setClipPath(hull);
    p.setPen(Qt::NoPen);
    p.setBrush(shade(Sand, 0.85));
    p.drawPolygon(
        QPolygonF({QPointF(36, 51), QPointF(120, 50), QPointF(120, 53.5), QPointF(36, 55)}));
    // Soot and dents.
    p.setBrush(QColor(44, 40, 34));
    p.drawEllipse(QPointF(56, 42), 9, 6);
    p.drawEllipse(QPointF(80, 56), 10, 4);
    p.setBrush(QColor(30, 28, 24));
    p.drawEllipse(QPointF(52, 38), 5, 4);
    p.restore();
    // Shattered canopy.
    QPainterPath canopy;
    canopy.moveTo(90, 36);
    canopy.cubicTo(100, 37, 108, 42, 112, 49);
    canopy.lineTo(92, 49);
    canopy.closeSubpath();
    p.setPen(inkPen(1.4));
    p.setBrush(QColor(36, 58, 78));
    p.drawPath(canopy);
    p.setPen(QPen(QColor(170, 200, 216), 1.0));
    p.drawLine(QPointF(96, 38), QPointF(100, 47));
    p.drawLine(QPointF(100, 47), QPointF(108, 43));
    p.drawLine(QPointF(100, 47), QPointF(94, 44));
    // Door hanging open.
    p.setPen(inkPen(1.2));
    p.setBrush(shade(Olive, 0.7));
    p.drawPolygon(QPolygonF({QPointF(64, 38), QPointF(80, 37), QPointF(82, 50), QPointF(66, 52)}));
    p.setBrush(QColor(26, 26, 24));
    p.drawRect(QRectF(67, 40, 10, 6));
    // Collapsed skid.
    p.setPen(QPen(Ink, 4.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    QPainterPath skid;
    skid.moveTo(44, 63);
    skid.lineTo(84, 64);
    skid.lineTo(100, 61);
    skid.quadTo(112, 60, 118, 56);
    p.setBrush(Qt::NoBrush);
    p.drawPath(skid);
    p.setPen(QPen(MetalLight, 2.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawPath(skid);
    // The mast with a stub of blade bent back over the hull.
    p.setPen(QPen(Ink, 4.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    QPainterPath stub;
    // The stub starts at about the height of the hull's upper edge and is drawn after it, so the
    // mast seems to stand on the roof.
    stub.moveTo(74, 33);
    stub.lineTo(74, 27);
    stub.quadTo(90, 20, 104, 30);
    p.drawPath(stub);
    p.setPen(QPen(Blade, 2.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawPath(stub);

    // The order sets the depth: the big fire first, then smoke over it, then a small fire at the
    // nose in front of both. The smoke ends at y -6, so its top is cut off by the edge of the
    // picture.
    paintFlames(p, QPointF(62, 38), 22, 22, 21);
    paintSmoke(p, QPointF(62, 18), QPointF(100, -6), 24, 23);
    paintFlames(p, QPointF(96, 56), 12, 12, 25);
    p.end();
    QImage flat = flattenOnKey(canvas, White);
    addOutline(flat, White, Ink.rgb());
    return flat;
}

} // namespace skarrow::draw
