// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QFont>

namespace ui {

// "MS Sans Serif", 11 pixels high: the windows' default font. Where it is
// missing the font system falls back to DejaVu Sans (Condensed).
QFont defaultFont(bool bold = false);

} // namespace ui
