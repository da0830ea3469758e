// SPDX-License-Identifier: GPL-3.0-or-later
#include "Effects.h"

#include "Keyed.h"
#include "Noise.h"
#include "Rng.h"

#include <QPainterPath>
#include <QRadialGradient>
#include <cmath>
#include <numbers>

namespace skarrow::draw {

// Paints ragged blobs, smoke and flames with the caller's painter, so any transform or clip set on
// it applies. A smoke column is a chain of blobs from base to top, while flames are layered
// tongues with their own shapes. The seed passed in drives the noise and the random offsets. The
// painter's pen and brush are left changed, so callers have to set their own again afterwards.
void paintBlob(QPainter& p, QPointF centre, double rx, double ry, double rough, unsigned seed,
               QColor inner, QColor outer) {
    const Noise noise(seed);
    constexpr int Steps = 48;
    QPainterPath path;
    for (int i = 0; i < Steps; ++i) {
        const double a = 2.0 * std::numbers::pi * i / Steps;
        // Noise sampled around a circle wraps without a seam.
        const double n = noise.fbm(2.0 + 1.6 * std::cos(a), 2.0 + 1.6 * std::sin(a), 3);
        // A noise value of 0.5 keeps the plain ellipse; with rough 0.18 a value of 1 pushes the
        // edge out to 1.18 times the radius.
        const double r = 1.0 + rough * (n - 0.5) * 2.0;
        const QPointF pt(centre.x() + rx * r * std::cos(a), centre.y() + ry * r * std::sin(a));
        if (i == 0)
            path.moveTo(pt);
        else
            path.lineTo(pt);
    }
    path.closeSubpath();
    QRadialGradient g(centre, std::max(rx, ry) * (1.0 + rough));
    g.setColorAt(0.0, inner);
    g.setColorAt(0.75, outer);
    g.setColorAt(1.0, outer);
    p.setPen(Qt::NoPen);
    p.setBrush(g);
    p.drawPath(path);
}

void paintSmoke(QPainter& p, QPointF base, QPointF top, double width, unsigned seed) {
    Rng rng(seed);
    constexpr int Puffs = 7;
    for (int i = 0; i < Puffs; ++i) {
        const double t = static_cast<double>(i) / (Puffs - 1);
        const QPointF c = base + (top - base) * t +
                          QPointF(rng.range(-0.15, 0.15) * width, rng.range(-0.1, 0.1) * width);
        // Puffs grow on the way up: for width 16 the radius goes from 3.52 to 8.32. Later puffs
        // cover the earlier ones.
        const double r = width * (0.22 + 0.3 * t);
        // Dark and dense near the fire, thinner and paler as it rises.
        const QColor inner = mix(QColor(70, 66, 62), QColor(150, 146, 140), t);
        const QColor outer = mix(QColor(40, 38, 36), QColor(112, 108, 104), t);
        paintBlob(p, c, r, r * 0.85, 0.18, seed * 31 + i, inner, outer);
    }
}

void paintFlames(QPainter& p, QPointF base, double width, double height, unsigned seed) {
    Rng rng(seed);
    constexpr int Tongues = 5;
    const QColor layers[3][2] = {{QColor(200, 40, 16), QColor(150, 24, 10)},
                                 {QColor(250, 140, 30), QColor(230, 90, 20)},
                                 {QColor(255, 236, 120), QColor(255, 190, 50)}};
    for (int layer = 0; layer < 3; ++layer) {
        // The layers shrink from 1.0 to 0.7 to 0.4, red, then orange, then yellow, so each leaves
        // a rim of the one behind it.
        const double scale = 1.0 - 0.3 * layer;
        for (int i = 0; i < Tongues; ++i) {
            const double x = base.x() + width * ((i + 0.5) / Tongues - 0.5) * scale;
            const double h = height * scale * (0.55 + 0.45 * rng.next());
            // Each tongue is one and a half times as wide as the spacing, so neighbours overlap
            // without gaps at the base.
            const double w = width / Tongues * 1.5 * scale;
            const double lean = rng.range(-0.25, 0.25) * w;
            QPainterPath tongue;
            tongue.moveTo(x - w / 2, base.y());
            tongue.cubicTo(x - w / 2, base.y() - h * 0.5, x + lean - w * 0.1, base.y() - h * 0.7,
                           x + lean, base.y() - h);
            tongue.cubicTo(x + lean + w * 0.1, base.y() - h * 0.7, x + w / 2, base.y() - h * 0.5,
                           x + w / 2, base.y());
            tongue.closeSubpath();
            QLinearGradient g(0, base.y(), 0, base.y() - h);
            g.setColorAt(0, layers[layer][1]);
            g.setColorAt(1, layers[layer][0]);
            p.setPen(Qt::NoPen);
            p.setBrush(g);
            p.drawPath(tongue);
        }
    }
}

} // namespace skarrow::draw
