// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/Controls.h"

namespace core {

// The collision tests of both games, on control rectangles: right edge is
// Left + Width and bottom edge Top + Height (no minus one anywhere).

// The craft i is not strictly inside the column s's passage (touching its top
// or bottom edge is a hit). Left and width are not compared.
bool Hit(const Sized& i, const Sized& s);
// The craft i has reached the column s's floor.
bool EHit(const Sized& i, const Sized& s);
// The rectangles touch or overlap; shared edges count.
bool BHit(const Sized& i, const Sized& s);
// The falling craft i has come down onto the top of block s.
bool BVHit(const Sized& i, const Sized& s);

} // namespace core
