// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QWidget>

namespace game {

// The rules move one edge of a control at a time, as Left := or Top := does.
inline void setLeft(QWidget& control, int left) {
    control.move(left, control.y());
}

inline void setTop(QWidget& control, int top) {
    control.move(control.x(), top);
}

inline void setHeight(QWidget& control, int height) {
    control.resize(control.width(), height);
}

} // namespace game
