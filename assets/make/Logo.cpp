// SPDX-License-Identifier: GPL-3.0-or-later
#include "Logo.h"

#include "Keyed.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <array>
#include <cmath>
#include <numbers>
#include <string_view>
#include <vector>

namespace skarrow::draw {

namespace {

// Builds the badge in two passes. Shield and banner are painted with antialiasing on a transparent
// canvas, which is then flattened onto black with hard edges. The lettering is written afterwards,
// straight into the flattened pixels, so neither smoothing nor the key handling can alter its
// shapes. All coordinates are canvas pixels, and the positions of the banner and the lettering
// depend on each other.
const QColor Ink(30, 18, 10);
const QColor Gold(240, 190, 64);
const QColor GoldLight(255, 232, 140);
const QColor GoldDark(168, 112, 30);
const QColor Navy(30, 48, 98);
const QColor NavyDark(14, 22, 50);
const QColor Ribbon(178, 34, 30);
const QColor RibbonDark(112, 18, 16);

// Block letters 7 pixels wide and 9 high, drawn pixel for pixel: at this size a
// font would come out blurred, and it would differ from machine to machine.
constexpr int GlyphWidth = 7;
constexpr int GlyphHeight = 9;
using Glyph = std::array<std::string_view, GlyphHeight>;

// Every row must hold GlyphWidth characters, because paintLettering reads that many columns. A new
// letter in the name therefore needs its own case here first.
Glyph glyph(char c) {
    switch (c) {
    case 'S':
        return {".#####.", "##...##", "##.....", "##.....", ".#####.",
                ".....##", ".....##", "##...##", ".#####."};
    case 'K':
        return {"##...##", "##..##.", "##.##..", "####...", "###....",
                "####...", "##.##..", "##..##.", "##...##"};
    case 'A':
        return {"..###..", ".##.##.", "##...##", "##...##", "##...##",
                "#######", "##...##", "##...##", "##...##"};
    case 'R':
        return {"######.", "##...##", "##...##", "##...##", "######.",
                "####...", "##.##..", "##..##.", "##...##"};
    case 'O':
        return {".#####.", "##...##", "##...##", "##...##", "##...##",
                "##...##", "##...##", "##...##", ".#####."};
    case 'W':
        return {"##...##", "##...##", "##...##", "##...##", "##.#.##",
                "##.#.##", "#######", "###.###", "##...##"};
    default:
        return {};
    }
}

// Symmetric about x = 37.5, the middle of the 75 pixel canvas, with its point at y = 74.
QPainterPath shieldPath() {
    QPainterPath shield;
    shield.moveTo(6, 3);
    shield.lineTo(69, 3);
    shield.lineTo(69, 34);
    shield.cubicTo(69, 52, 56, 64, 37.5, 74);
    shield.cubicTo(19, 64, 6, 52, 6, 34);
    shield.closeSubpath();
    return shield;
}

QPainterPath star(QPointF centre, double outer) {
    QPainterPath path;
    for (int i = 0; i < 10; ++i) {
        // Even points lie on the outer radius and odd ones on the inner, 36 degrees apart.
        // Starting at minus 90 degrees puts the first tip straight up, as y grows downwards.
        const double r = i % 2 ? outer * 0.42 : outer;
        const double a = -std::numbers::pi / 2 + i * std::numbers::pi / 5;
        const QPointF pt(centre.x() + r * std::cos(a), centre.y() + r * std::sin(a));
        if (i == 0)
            path.moveTo(pt);
        else
            path.lineTo(pt);
    }
    path.closeSubpath();
    return path;
}

void paintShield(QPainter& p) {
    const QPainterPath shield = shieldPath();
    // Gold rim: the shield drawn large in gold, then the field inset.
    p.setPen(QPen(Ink, 4.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    p.drawPath(shield);
    QLinearGradient rim(0, 3, 0, 74);
    rim.setColorAt(0, GoldLight);
    rim.setColorAt(0.5, Gold);
    rim.setColorAt(1, GoldDark);
    // The gold stroke is 2 narrower than the ink stroke beneath it, so 1 unit of ink stays visible
    // along the outside.
    p.setPen(QPen(QBrush(rim), 2.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawPath(shield);

    // The clip must be undone before returning: the shield ends at y = 74, so a clip left in place
    // would cut away nearly all of the banner.
    p.save();
    p.setClipPath(shield);
    QLinearGradient sky(0, 4, 0, 60);
    sky.setColorAt(0, NavyDark);
    sky.setColorAt(0.55, Navy);
    sky.setColorAt(0.8, QColor(150, 70, 70));
    sky.setColorAt(1, QColor(236, 128, 52));
    p.setPen(Qt::NoPen);
    p.setBrush(sky);
    // Starts inside the outline, at 7 against 6 and 4.5 against 3, so a strip of the gold rim
    // survives along the sides and the top.
    p.drawRect(QRectF(7, 4.5, 61, 70));
    // Setting sun behind a line of dunes.
    QRadialGradient sun(QPointF(37.5, 58), 14);
    sun.setColorAt(0, QColor(255, 236, 150));
    sun.setColorAt(0.6, QColor(252, 176, 60));
    sun.setColorAt(1, QColor(236, 110, 40));
    p.setBrush(sun);
    // The gradient's radius is 14 but the disc's is 11, so the colour stops at about 0.79 of the
    // ramp and never reaches the last stop.
    p.drawEllipse(QPointF(37.5, 58), 11, 11);
    QPainterPath dunes;
    // The dunes run past the shield on both sides and below, leaving the clip to trim them to its
    // outline.
    dunes.moveTo(4, 62);
    dunes.cubicTo(16, 54, 26, 56, 36, 62);
    dunes.cubicTo(46, 55, 60, 53, 72, 60);
    dunes.lineTo(72, 80);
    dunes.lineTo(4, 80);
    dunes.closeSubpath();
    QLinearGradient sand(0, 54, 0, 74);
    sand.setColorAt(0, QColor(214, 150, 80));
    sand.setColorAt(1, QColor(120, 70, 40));
    p.setBrush(sand);
    p.drawPath(dunes);
    // A chevron of three stars across the top.
    p.setPen(QPen(Ink, 0.8));
    p.setBrush(Gold);
    p.drawPath(star(QPointF(24, 11), 4.2));
    p.drawPath(star(QPointF(37.5, 9.5), 5.0));
    p.drawPath(star(QPointF(51, 11), 4.2));
    p.restore();
}

void paintBanner(QPainter& p) {
    // Folded tails first, then the band in front of them.
    p.setPen(QPen(Ink, 1.2, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
    p.setBrush(RibbonDark);
    // The inner end reaches x = 9 while the band starts at 5, so the band hides the join. The last
    // point cuts the notch.
    p.drawPolygon(QPolygonF(
        {QPointF(1, 79), QPointF(9, 79), QPointF(9, 94), QPointF(1, 94), QPointF(4.5, 86.5)}));
    p.drawPolygon(QPolygonF(
        {QPointF(74, 79), QPointF(66, 79), QPointF(66, 94), QPointF(74, 94), QPointF(70.5, 86.5)}));
    QLinearGradient band(0, 75, 0, 92);
    band.setColorAt(0, shade(Ribbon, 1.25));
    band.setColorAt(0.5, Ribbon);
    band.setColorAt(1, RibbonDark);
    p.setBrush(band);
    QPainterPath ribbon;
    ribbon.moveTo(5, 76);
    // The curve passes halfway to its control point, so the middle of the band runs from y = 74 to
    // 89. That leaves room for the letters and their outline, which occupy rows 78 to 88.
    ribbon.quadTo(37.5, 72, 70, 76);
    ribbon.lineTo(70, 91);
    ribbon.quadTo(37.5, 87, 5, 91);
    ribbon.closeSubpath();
    p.drawPath(ribbon);
}

// The letters, pixel for pixel: gold shaded top to bottom, a dark outline all
// round and a drop shadow one pixel down and right.
void paintLettering(QImage& image, std::string_view text, int left, int top) {
    // Letters are 2 pixels apart with no gap after the last: 7 letters give 7 * 9 - 2 = 61.
    const int width = static_cast<int>(text.size()) * (GlyphWidth + 2) - 2;
    std::vector<bool> mask(static_cast<std::size_t>(width * GlyphHeight), false);
    for (std::size_t i = 0; i < text.size(); ++i) {
        const Glyph g = glyph(text[i]);
        for (int y = 0; y < GlyphHeight; ++y)
            for (int x = 0; x < GlyphWidth; ++x)
                if (g[y][x] == '#')
                    mask[static_cast<std::size_t>(
                        y * width + static_cast<int>(i) * (GlyphWidth + 2) + x)] = true;
    }
    const auto on = [&](int x, int y) {
        return x >= 0 && y >= 0 && x < width && y < GlyphHeight &&
               mask[static_cast<std::size_t>(y * width + x)];
    };
    // The range goes beyond the letters because outline and shadow fall outside the mask; on()
    // answers false there.
    for (int y = -1; y <= GlyphHeight + 1; ++y) {
        for (int x = -1; x <= width + 1; ++x) {
            QColor c;
            if (on(x, y)) {
                // Row 0 is pure GoldLight, row 4 an even mix and row 8 pure GoldDark.
                c = mix(GoldLight, GoldDark, static_cast<double>(y) / (GlyphHeight - 1));
            } else if (on(x - 1, y - 1)) {
                // Tested before the outline, so the shadow wins where both would fall, below and
                // to the right of a stroke.
                c = QColor(60, 10, 8);
            } else {
                bool edge = false;
                for (int dy = -1; dy <= 1; ++dy)
                    for (int dx = -1; dx <= 1; ++dx)
                        edge = edge || on(x + dx, y + dy);
                // Pixels touching no letter keep the banner already painted there.
                if (!edge)
                    continue;
                c = Ink;
            }
            image.setPixel(left + x, top + y, c.rgb());
        }
    }
}

} // namespace

QImage logo() {
    QImage canvas = transparentCanvas(75, 97);
    {
        // The inner block destroys the painter, which ends painting before the canvas is read.
        QPainter p(&canvas);
        p.setRenderHint(QPainter::Antialiasing);
        paintShield(p);
        paintBanner(p);
    }
    QImage flat = flattenOnKey(canvas, Black);
    constexpr std::string_view Name = "SKARROW";
    const int width = static_cast<int>(Name.size()) * (GlyphWidth + 2) - 2;
    // With a width of 61 the text starts at x = 7, leaving 7 pixels on either side.
    paintLettering(flat, Name, (75 - width) / 2, 79);
    return flat;
}

} // namespace skarrow::draw
