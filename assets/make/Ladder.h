// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QImage>

namespace skarrow::draw {

// 31 x 62, 8-bit with a palette, on black: the grey rope ladder with four rungs.
QImage ropeLadder();

} // namespace skarrow::draw
