// SPDX-License-Identifier: GPL-3.0-or-later
#include "Collision.h"

#include <QWidget>

namespace game {

namespace {

// right and bottom lie one past the last pixel, unlike QRect's, so controls that only touch share
// an edge value.
struct Edges {
    int left, top, right, bottom;
    explicit Edges(const QWidget& w)
        : left(w.x()), top(w.y()), right(w.x() + w.width()), bottom(w.y() + w.height()) {}
};

} // namespace

bool Hit(const QWidget& i, const QWidget& s) {
    const Edges a(i), b(s);
    // False only while `i` lies strictly inside `s` vertically; left and right play no part.
    return !(b.top < a.top && a.bottom < b.bottom);
}

bool EHit(const QWidget& i, const QWidget& s) {
    return Edges(i).bottom >= Edges(s).bottom;
}

bool BHit(const QWidget& i, const QWidget& s) {
    const Edges a(i), b(s);
    // Inclusive tests: edges that merely touch count.
    return b.right >= a.left && a.right >= b.left && b.bottom >= a.top && a.bottom >= b.top;
}

bool BVHit(const QWidget& i, const QWidget& s) {
    const Edges a(i), b(s);
    return BHit(i, s) && b.left >= a.left && b.top >= a.bottom - 20;
}

} // namespace game
