// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QColor>
#include <QImage>

namespace skarrow::draw {

// The game keys out the colour of a picture's bottom-left pixel and then scales
// the rest, so every picture is drawn on a transparent canvas first and laid on
// its key colour afterwards with hard edges: a soft edge blended with the key
// would show as a pale or dark fringe once the key is cut away.

constexpr QRgb Black = 0xff000000;
constexpr QRgb White = 0xffffffff;

// A fully transparent canvas to paint on.
QImage transparentCanvas(int width, int height);

// Pixels at least half covered keep their own colour, fully opaque; the rest
// become key. A subject pixel that happens to equal key is nudged off it, and a
// lone key pixel inside the subject is filled, so the subject never turns
// see-through. Returns a 24-bit (RGB888) picture.
QImage flattenOnKey(const QImage& drawn, QRgb key);

// Paints every key pixel that touches the subject (4-neighbourhood) in colour,
// a crisp outline that keeps the silhouette readable when scaled down.
void addOutline(QImage& flat, QRgb key, QRgb colour);

// Colour c with its brightness scaled by factor (above 1 lightens).
QColor shade(QColor c, double factor);
// Linear mix from a (t = 0) to b (t = 1).
QColor mix(QColor a, QColor b, double t);

} // namespace skarrow::draw
