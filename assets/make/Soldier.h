// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QImage>

namespace skarrow::draw {

// 48 x 89 on white: a soldier in desert camouflage standing with his rifle,
// facing right.
QImage standingSoldier();
// 48 x 85 on white: the same soldier seen from behind, both arms raised,
// climbing the ladder.
QImage climbingSoldier();

} // namespace skarrow::draw
