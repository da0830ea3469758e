// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QImage>

namespace skarrow::draw {

// 75 x 97 on black: the badge, a shield over a banner that reads SKARROW. The
// Ready Room flies the craft across the shield's middle, so the lettering sits
// low, below where the craft passes.
QImage logo();

} // namespace skarrow::draw
