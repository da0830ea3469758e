// SPDX-License-Identifier: GPL-3.0-or-later
#include "Fireball.h"

#include "Effects.h"
#include "Keyed.h"
#include "Rng.h"

#include <QPainter>
#include <QPainterPath>
#include <cmath>
#include <numbers>

namespace skarrow::draw {

namespace {

// Paints one frame of an explosion in layers from back to front: sparks or a smoke body first,
// then blobs that shrink and brighten towards a pale core. Later layers cover the middle of
// earlier ones, so the order of the calls shapes the picture. The frame is painted on a
// transparent canvas and laid on white only once it is finished.
const QColor Smoke(66, 58, 54);
const QColor SmokeEdge(40, 34, 32);
const QColor Red(196, 36, 14);
const QColor Orange(246, 128, 24);
const QColor Yellow(255, 214, 60);
const QColor Core(255, 248, 196);

void paintSparks(QPainter& p, QPointF centre, double inner, double outer, int count,
                 unsigned seed) {
    Rng rng(seed);
    for (int i = 0; i < count; ++i) {
        // The jitter is at most 0.3 of a step either way, so neighbouring rays stay at least 0.4
        // of a step apart: with 7 rays, about 21 of 51 degrees.
        const double a = 2.0 * std::numbers::pi * (i + rng.range(-0.3, 0.3)) / count;
        const double from = inner * rng.range(0.9, 1.1);
        const double to = outer * rng.range(0.75, 1.0);
        const QPointF d(std::cos(a), std::sin(a));
        p.setPen(QPen(Red, 2.6, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(centre + d * from, centre + d * to);
        p.setPen(QPen(Yellow, 1.3, Qt::SolidLine, Qt::RoundCap));
        // Starting 1 later and stopping 0.5 sooner, at half the width, leaves a red rim round the
        // yellow streak.
        p.drawLine(centre + d * (from + 1), centre + d * (to - 0.5));
    }
}

} // namespace

QImage fireball(int stage) {
    QImage canvas = transparentCanvas(54, 59);
    QPainter p(&canvas);
    p.setRenderHint(QPainter::Antialiasing);
    // Shown at 65 x 45: drawn in a 54 x 37.4 frame stretched to the height so a
    // round ball stays round on screen.
    constexpr double LogicalHeight = 54.0 * 45.0 / 65.0;
    p.scale(1.0, 59.0 / LogicalHeight);
    const QPointF centre(27, LogicalHeight / 2 + 0.5);
    // The stages start at 100, 113, 126 and 139, so the offsets added below never reach a seed of
    // another stage.
    const unsigned seed = 100 + 13 * static_cast<unsigned>(stage);

    switch (stage) {
    case 0:
        // The first flash: a small star of fire.
        paintSparks(p, centre, 3, 13, 7, seed);
        paintBlob(p, centre, 8, 7, 0.35, seed, Yellow, Orange);
        paintBlob(p, centre, 4.5, 4, 0.25, seed + 1, Core, Yellow);
        break;
    case 1:
        paintSparks(p, centre, 8, 18, 9, seed);
        paintBlob(p, centre, 12, 10.5, 0.3, seed, Orange, Red);
        paintBlob(p, centre, 8.5, 7.5, 0.3, seed + 1, Yellow, Orange);
        paintBlob(p, centre, 4.5, 4, 0.25, seed + 2, Core, Yellow);
        break;
    case 2:
        paintSparks(p, centre, 12, 24, 11, seed);
        paintBlob(p, centre, 18, 15, 0.25, seed, Smoke, SmokeEdge);
        paintBlob(p, centre, 15, 12.5, 0.3, seed + 1, Orange, Red);
        paintBlob(p, centre, 10.5, 9, 0.3, seed + 2, Yellow, Orange);
        paintBlob(p, centre, 5.5, 5, 0.3, seed + 3, Core, Yellow);
        break;
    // Any stage other than 0, 1 or 2 lands here, not just 3.
    default:
        // Burnt out at the rim: a smoke crown with fire rolling inside it.
        paintBlob(p, centre + QPointF(0, -1), 25, 17.5, 0.18, seed, Smoke, SmokeEdge);
        for (int i = 0; i < 6; ++i) {
            const double a = 2.0 * std::numbers::pi * i / 6 + 0.4;
            // The puffs sit on a 15 by 10 ellipse, so the orange blob painted next hides their
            // inner sides.
            paintBlob(p, centre + QPointF(15 * std::cos(a), 10 * std::sin(a)), 7, 6, 0.3,
                      seed + 10 + i, QColor(96, 86, 80), Smoke);
        }
        paintBlob(p, centre, 18, 13, 0.3, seed + 1, Orange, Red);
        paintBlob(p, centre, 12, 9, 0.35, seed + 2, Yellow, Orange);
        paintBlob(p, centre, 6, 5, 0.3, seed + 3, Core, Yellow);
        break;
    }
    p.end();
    return flattenOnKey(canvas, White);
}

} // namespace skarrow::draw
