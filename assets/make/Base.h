// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QImage>

namespace skarrow::draw {

// 150 x 40 on white: the desert base. The landing pad stands on a sandbag
// bunker at the left end with its deck along the top edge, where the game sets
// the craft down; an arched hangar in the middle, a wooden watchtower at the
// right end, all on sand.
QImage desertBase();

} // namespace skarrow::draw
