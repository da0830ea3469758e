// SPDX-License-Identifier: GPL-3.0-or-later
#include "Fonts.h"

namespace ui {

QFont defaultFont(bool bold) {
    QFont font(QStringLiteral("MS Sans Serif"));
    font.setPixelSize(11);
    font.setBold(bold);
    // The fallback is wider than the font the layout was made for; its
    // condensed face keeps the buttons' captions inside the buttons.
    font.setStretch(QFont::SemiCondensed);
    return font;
}

} // namespace ui
