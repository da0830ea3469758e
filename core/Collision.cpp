// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/Collision.h"

namespace core {

bool Hit(const Sized& i, const Sized& s) {
    // For a column at top 25 and 200 high, a craft 35 high is clear only at tops 26 to 189.
    return !(s.y() < i.y() && i.bottom() < s.bottom());
}

bool EHit(const Sized& i, const Sized& s) {
    return i.bottom() >= s.bottom();
}

bool BHit(const Sized& i, const Sized& s) {
    return s.right() >= i.x() && i.right() >= s.x() && s.bottom() >= i.y() && i.bottom() >= s.y();
}

bool BVHit(const Sized& i, const Sized& s) {
    // With the craft's bottom at 107, block tops from 87 downwards count.
    return BHit(i, s) && s.x() >= i.x() && s.y() >= i.bottom() - 20;
}

} // namespace core
