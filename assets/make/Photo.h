// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QImage>

namespace skarrow::draw {

// 640 x 501: the Ready Room's photograph, a desert canyon at dusk seen from
// inside a cave mouth, fading to black at the bottom where the room is black.
QImage photograph();

} // namespace skarrow::draw
