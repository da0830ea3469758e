// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/Controls.h"

namespace core {

// The rules move one edge of a control at a time, as Left := or Top := does.
inline void setLeft(Control& control, int left) {
    control.move(left, control.y());
}

inline void setTop(Control& control, int top) {
    control.move(control.x(), top);
}

inline void setHeight(Sized& control, int height) {
    control.resize(control.width(), height);
}

} // namespace core
