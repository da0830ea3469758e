// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QImage>

namespace skarrow::draw {

// 54 x 59 on white: the explosion at stage 0..3, each larger than the last.
QImage fireball(int stage);

} // namespace skarrow::draw
