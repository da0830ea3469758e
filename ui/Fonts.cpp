#include "Fonts.h"

namespace ui {

QFont defaultFont(bool bold) {
    QFont font(QStringLiteral("MS Sans Serif"));
    font.setPixelSize(11);
    font.setBold(bold);
    return font;
}

} // namespace ui
