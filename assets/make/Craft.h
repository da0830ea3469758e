// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QImage>

namespace skarrow::draw {

// The Hawk, the player's helicopter, and what becomes of it. Every function
// returns a finished 24-bit picture laid on its key colour.

// 128 x 64 on black: side view facing right; frame 0..3 turns both rotors one
// step further (a two-bladed rotor looks the same after half a turn, so four
// steps of 45 degrees loop without a jump).
QImage craftFrame(int frame);

// 128 x 65 on white: seen head-on, smoking.
QImage craftHeadOn();
// 128 x 64 on white: side view facing left, smoking.
QImage craftFacingLeft();
// 129 x 64 on white: tilted over and rolling, rotor bent.
QImage craftRolling();
// 126 x 44 on white: the wreck on the ground, burning.
QImage craftWreck();

} // namespace skarrow::draw
