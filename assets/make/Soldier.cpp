// SPDX-License-Identifier: GPL-3.0-or-later
#include "Soldier.h"

#include "Keyed.h"
#include "Noise.h"

#include <QPainter>
#include <QPainterPath>

namespace skarrow::draw {

namespace {

const QColor Ink(40, 30, 20);
const QColor Khaki(204, 178, 124);
const QColor Brown(150, 112, 70);
const QColor Pale(232, 214, 166);
const QColor Bark(106, 80, 50);
const QColor Skin(214, 156, 112);
const QColor SkinShade(170, 114, 78);
const QColor Helmet(184, 158, 104);
const QColor HelmetDark(140, 116, 72);
const QColor Boot(88, 62, 38);
const QColor Gear(116, 108, 70);
const QColor Gun(54, 54, 50);
const QColor GunLight(96, 96, 90);

// Both pictures are shown 25 x 35, squatter than they are stored, so the
// figures are drawn in a 48 x 67.2 frame and stretched to the picture's height.
constexpr double LogicalHeight = 48.0 * 35.0 / 25.0;

// Three-colour desert pattern in device pixels, blotches big enough to survive
// being shown at half size.
QImage camouflage(int width, int height, unsigned seed, double light) {
    const Noise coarse(seed);
    const Noise fine(seed + 1);
    QImage texture(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const double a = coarse.fbm(x / 7.0, y / 7.0, 2);
            const double b = fine.fbm(x / 4.0 + 9, y / 4.0, 2);
            QColor c = Khaki;
            if (a > 0.6)
                c = Brown;
            else if (b > 0.64)
                c = Bark;
            else if (a < 0.36)
                c = Pale;
            texture.setPixel(x, y, shade(c, light).rgb());
        }
    }
    return texture;
}

class Figure {
public:
    Figure(QImage& canvas, unsigned seed) : p_(&canvas) {
        p_.setRenderHint(QPainter::Antialiasing);
        p_.scale(1.0, canvas.height() / LogicalHeight);
        camo_ = QBrush(camouflage(canvas.width(), canvas.height(), seed, 1.0));
        shadowCamo_ = QBrush(camouflage(canvas.width(), canvas.height(), seed, 0.78));
        // The pattern stays in device pixels, whatever the painter's scale.
        camo_.setTransform(p_.transform().inverted());
        shadowCamo_.setTransform(p_.transform().inverted());
    }

    QPainter& painter() { return p_; }

    void camo(const QPainterPath& path) {
        p_.setPen(QPen(Ink, 1.3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p_.setBrush(camo_);
        p_.drawPath(path);
    }

    void fill(const QPainterPath& path, QColor colour, double pen = 1.3) {
        p_.setPen(QPen(Ink, pen, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p_.setBrush(colour);
        p_.drawPath(path);
    }

    // A limb as a thick stroke: outline first, then the fill inside it.
    void limb(const QPainterPath& path, double width, const QBrush& brush) {
        p_.setBrush(Qt::NoBrush);
        p_.setPen(QPen(Ink, width + 2.4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p_.drawPath(path);
        p_.setPen(QPen(brush, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p_.drawPath(path);
    }

    const QBrush& camoBrush() const { return camo_; }
    // The same pattern in shadow, for the far limbs.
    const QBrush& shadowBrush() const { return shadowCamo_; }

private:
    QPainter p_;
    QBrush camo_;
    QBrush shadowCamo_;
};

QPainterPath polyline(std::initializer_list<QPointF> points) {
    QPainterPath path;
    bool first = true;
    for (const QPointF& pt : points) {
        if (first)
            path.moveTo(pt);
        else
            path.lineTo(pt);
        first = false;
    }
    return path;
}

QPainterPath shape(std::initializer_list<QPointF> points) {
    QPainterPath path = polyline(points);
    path.closeSubpath();
    return path;
}

QPainterPath ellipse(QPointF centre, double rx, double ry) {
    QPainterPath path;
    path.addEllipse(centre, rx, ry);
    return path;
}

} // namespace

QImage standingSoldier() {
    QImage canvas = transparentCanvas(48, 89);
    {
        Figure f(canvas, 41);
        QPainter& p = f.painter();
        const QBrush darkCamo = f.shadowBrush();

        // Far leg and boot, in shadow.
        f.limb(polyline({{21, 38}, {20, 50}, {19, 59}}), 6.0, darkCamo);
        f.fill(shape({{15, 58}, {23, 58}, {26, 62}, {26, 64.5}, {15, 64.5}}), shade(Boot, 0.8));
        // Near leg, knee slightly forward.
        f.limb(polyline({{27, 38}, {29, 49}, {27, 59}}), 6.6, f.camoBrush());
        f.fill(shape({{23, 58}, {31, 58}, {34.5, 61.5}, {34.5, 65}, {23, 65}}), Boot);

        // Backpack and bedroll.
        f.fill(shape({{11, 20}, {19, 19}, {20, 35}, {12, 36}}), Gear);
        f.fill(ellipse({15, 18.5}, 5, 2.4), Brown);
        // Torso with belt and pouches.
        QPainterPath torso;
        torso.moveTo(18, 19);
        torso.cubicTo(22, 17, 29, 17, 32, 20);
        torso.lineTo(33, 37);
        torso.lineTo(18, 38);
        torso.closeSubpath();
        f.camo(torso);
        f.fill(shape({{17.5, 34}, {33.5, 33.5}, {33.5, 37}, {17.5, 37.5}}), Bark, 1.0);
        f.fill(shape({{27, 30}, {32.5, 30}, {32.5, 34}, {27, 34}}), Gear, 1.0);

        // Far arm reaching to the pistol grip.
        f.limb(polyline({{22, 21}, {21, 29}, {27, 33}}), 4.6, darkCamo);

        // Rifle at the ready, muzzle up and forward.
        QTransform rifle;
        rifle.translate(24, 34);
        rifle.rotate(-32);
        const auto gunPart = [&](QRectF r, QColor c) {
            f.fill(rifle.map([&] {
                QPainterPath path;
                path.addRect(r);
                return path;
            }()),
                   c, 1.0);
        };
        gunPart(QRectF(-7, -2, 8, 4.5), GunLight);   // stock
        gunPart(QRectF(0, -2, 15, 3.5), Gun);        // receiver
        gunPart(QRectF(4, 1.5, 3, 5), Gun);          // magazine
        gunPart(QRectF(15, -1.5, 9, 2.5), GunLight); // handguard
        gunPart(QRectF(24, -0.8, 5, 1.4), Gun);      // muzzle

        // Near arm: shoulder, elbow, hand on the handguard.
        f.limb(polyline({{25, 21}, {27, 29}, {34, 26}}), 5.0, f.camoBrush());
        f.fill(ellipse({35, 25.5}, 2.0, 1.8), Skin, 1.0);
        f.fill(ellipse({27, 33}, 1.8, 1.7), Skin, 1.0);

        // Head: neck, face in profile, helmet with its band and goggles.
        f.fill(shape({{23, 15}, {28, 15}, {28, 19}, {23, 19}}), SkinShade, 1.0);
        QPainterPath face;
        face.moveTo(23, 8);
        face.lineTo(30, 8);
        face.lineTo(31, 11);
        face.lineTo(32.5, 12.5);
        face.lineTo(31, 13.5);
        face.lineTo(30.5, 16);
        face.lineTo(26, 17);
        face.lineTo(23, 14);
        face.closeSubpath();
        f.fill(face, Skin);
        p.setPen(Qt::NoPen);
        p.setBrush(Ink);
        p.drawEllipse(QPointF(28.8, 10.8), 0.9, 0.9);
        QPainterPath helmet;
        helmet.moveTo(16.5, 10);
        helmet.cubicTo(16.5, 1.5, 31, 0.5, 32.5, 8.5);
        helmet.lineTo(33.5, 10);
        helmet.lineTo(16.5, 10.5);
        helmet.closeSubpath();
        f.fill(helmet, Helmet);
        f.fill(shape({{17, 7}, {32, 7}, {32.3, 8.8}, {17, 9.2}}), HelmetDark, 0.8);
        f.fill(ellipse({29, 5.2}, 2.2, 1.5), QColor(70, 110, 130), 0.8);
    }
    return flattenOnKey(canvas, White);
}

QImage climbingSoldier() {
    QImage canvas = transparentCanvas(48, 85);
    {
        Figure f(canvas, 57);
        const QBrush camo = f.camoBrush();

        // Legs: the left one straight down, the right one lifted to the next rung.
        f.limb(polyline({{19, 40}, {18, 51}, {18, 60}}), 6.6, camo);
        f.fill(shape({{14, 59}, {22, 59}, {22, 65}, {14, 65}}), Boot);
        f.limb(polyline({{29, 40}, {32, 47}, {30, 53}}), 6.6, camo);
        f.fill(shape({{26, 52}, {34, 52}, {34, 57.5}, {26, 57.5}}), Boot);

        // Arms raised to the rung above, gloved hands.
        f.limb(polyline({{16, 22}, {11, 13}, {13, 4}}), 5.0, camo);
        f.limb(polyline({{32, 22}, {37, 13}, {35, 4}}), 5.0, camo);
        f.fill(ellipse({13, 3.2}, 2.6, 2.4), Boot, 1.0);
        f.fill(ellipse({35, 3.2}, 2.6, 2.4), Boot, 1.0);

        // Back with belt.
        QPainterPath back;
        back.moveTo(15, 21);
        back.cubicTo(19, 18, 29, 18, 33, 21);
        back.lineTo(32, 41);
        back.lineTo(16, 41);
        back.closeSubpath();
        f.camo(back);
        f.fill(shape({{15.5, 37}, {32.5, 37}, {32.2, 41}, {15.8, 41}}), Bark, 1.0);

        // Backpack with straps and a rolled mat on top.
        f.fill(shape({{17.5, 22}, {30.5, 22}, {31, 36}, {17, 36}}), Gear);
        f.fill(shape({{19, 27}, {29, 27}, {29, 33}, {19, 33}}), shade(Gear, 0.8), 0.9);
        f.fill(ellipse({24, 21}, 7.5, 2.4), Brown);

        // Back of the neck and the helmet from behind.
        f.fill(shape({{21.5, 15}, {26.5, 15}, {26.5, 19}, {21.5, 19}}), SkinShade, 1.0);
        QPainterPath helmet;
        helmet.moveTo(16.5, 15);
        helmet.cubicTo(16.5, 5, 31.5, 5, 31.5, 15);
        helmet.lineTo(31.5, 16.5);
        helmet.lineTo(16.5, 16.5);
        helmet.closeSubpath();
        f.fill(helmet, Helmet);
        f.fill(shape({{17, 12.5}, {31, 12.5}, {31.3, 14.5}, {16.7, 14.5}}), HelmetDark, 0.8);
    }
    return flattenOnKey(canvas, White);
}

} // namespace skarrow::draw
