// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QPlainTextEdit>

namespace ui {

// A hidden, read-only multi-line text box without word wrap.
class Memo : public QPlainTextEdit {
public:
    Memo(QWidget* parent, const QString& name, QRect geometry);
};

} // namespace ui
