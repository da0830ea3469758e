// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QLineEdit>
#include <string>

namespace ui {

// A one-line edit field that takes only Latin-1 characters, up to a length.
class Edit : public QLineEdit {
public:
    Edit(QWidget* parent, const QString& name, int maxLength);

    // Red text on white, the look of the Ready Room's and the Submit window's fields.
    void setRedOnWhite();
    // Shows `mask` for every character typed.
    void setMask(QChar mask);
    // The text as 8-bit Latin-1 bytes.
    std::string bytes() const;
    void setBytes(const std::string& text);
};

} // namespace ui
