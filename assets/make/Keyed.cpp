// SPDX-License-Identifier: GPL-3.0-or-later
#include "Keyed.h"

#include <algorithm>

namespace skarrow::draw {

namespace {

// The nearest colours to each key that still read as the key to the eye.
QRgb offKey(QRgb key) {
    // Every key other than Black gets the light grey. Both replacements are 16 steps from their
    // key.
    return key == Black ? qRgb(16, 16, 16) : qRgb(239, 239, 239);
}

int clampByte(double v) {
    // Adding 0.5 before the cast rounds positive values: 222.5 becomes 223.
    return std::clamp(static_cast<int>(v + 0.5), 0, 255);
}

// A lone key pixel walled in by the subject is a gap too thin to mean
// anything; it would show as a hole, so it takes its darkest neighbour.
void fillPinholes(QImage& flat, QRgb key) {
    // Tests read this copy, so a pixel filled earlier cannot change the verdict on its neighbours.
    const QImage before = flat;
    // The border is skipped because its pixels lack one of the four neighbours.
    for (int y = 1; y + 1 < flat.height(); ++y) {
        for (int x = 1; x + 1 < flat.width(); ++x) {
            if ((before.pixel(x, y) | 0xff000000u) != key)
                continue;
            const QRgb around[4] = {before.pixel(x - 1, y), before.pixel(x + 1, y),
                                    before.pixel(x, y - 1), before.pixel(x, y + 1)};
            bool walled = true;
            // This may start out as the key itself, which does no harm because it is used only
            // when no neighbour is key.
            QRgb darkest = around[0];
            for (QRgb c : around) {
                walled = walled && (c | 0xff000000u) != key;
                if (qGray(c) < qGray(darkest))
                    darkest = c;
            }
            if (walled)
                flat.setPixel(x, y, darkest);
        }
    }
}

} // namespace

QImage transparentCanvas(int width, int height) {
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    return image;
}

QImage flattenOnKey(const QImage& drawn, QRgb key) {
    // Undoes the premultiplied alpha, so a half-covered red pixel stored as about 128 returns to
    // full red before its alpha is dropped.
    const QImage argb = drawn.convertToFormat(QImage::Format_ARGB32);
    QImage flat(argb.size(), QImage::Format_RGB888);
    for (int y = 0; y < argb.height(); ++y) {
        const auto* in = reinterpret_cast<const QRgb*>(argb.constScanLine(y));
        for (int x = 0; x < argb.width(); ++x) {
            QRgb out = key;
            if (qAlpha(in[x]) >= 128) {
                out = in[x] | 0xff000000u;
                if (out == key)
                    out = offKey(key);
            }
            flat.setPixel(x, y, out);
        }
    }
    // Must wait until every pixel is decided, since it compares each one with all four neighbours.
    fillPinholes(flat, key);
    return flat;
}

void addOutline(QImage& flat, QRgb key, QRgb colour) {
    // Testing the untouched copy keeps the outline one pixel thick; otherwise fresh outline pixels
    // would count as subject and spread right and down.
    const QImage before = flat;
    const auto isSubject = [&](int x, int y) {
        // Positions outside the picture count as background, so edge pixels need no special case.
        return x >= 0 && y >= 0 && x < before.width() && y < before.height() &&
               (before.pixel(x, y) | 0xff000000u) != key;
    };
    for (int y = 0; y < flat.height(); ++y) {
        for (int x = 0; x < flat.width(); ++x) {
            if (isSubject(x, y))
                continue;
            if (isSubject(x - 1, y) || isSubject(x + 1, y) || isSubject(x, y - 1) ||
                isSubject(x, y + 1))
                flat.setPixel(x, y, colour);
        }
    }
    // The new outline can itself close in a single key pixel.
    fillPinholes(flat, key);
}

QColor shade(QColor c, double factor) {
    // Channels are clamped separately, so strong lightening can shift the hue.
    return QColor(clampByte(c.red() * factor), clampByte(c.green() * factor),
                  clampByte(c.blue() * factor));
}

QColor mix(QColor a, QColor b, double t) {
    // A t outside 0..1 extrapolates until the clamp stops it.
    return QColor(clampByte(a.red() + (b.red() - a.red()) * t),
                  clampByte(a.green() + (b.green() - a.green()) * t),
                  clampByte(a.blue() + (b.blue() - a.blue()) * t));
}

} // namespace skarrow::draw
