// SPDX-License-Identifier: GPL-3.0-or-later
#include "Memo.h"

namespace ui {

// Long lines scroll sideways, and the explicit hide() keeps the box invisible even when its parent
// is shown.
Memo::Memo(QWidget* parent, const QString& name, QRect geometry) : QPlainTextEdit(parent) {
    setObjectName(name);
    setGeometry(geometry);
    setReadOnly(true);
    setLineWrapMode(QPlainTextEdit::NoWrap);
    hide();
}

} // namespace ui
