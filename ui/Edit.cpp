// SPDX-License-Identifier: GPL-3.0-or-later
#include "Edit.h"

#include <QValidator>

namespace ui {

namespace {

// Limits a line edit to characters up to U+00FF, so each one fits one byte when bytes() converts
// the text. The validator checks entered text; setBytes goes the other way.
class Latin1Validator final : public QValidator {
public:
    using QValidator::QValidator;
    State validate(QString& input, int&) const override {
        for (QChar c : input) {
            // One character above 0xFF rejects the whole input; empty text passes.
            if (c.unicode() > 0xFF)
                return Invalid;
        }
        return Acceptable;
    }
};

} // namespace

Edit::Edit(QWidget* parent, const QString& name, int maxLength) : QLineEdit(parent) {
    setObjectName(name);
    setMaxLength(maxLength);
    setValidator(new Latin1Validator(this));
}

void Edit::setRedOnWhite() {
    QPalette colours = palette();
    colours.setColor(QPalette::Base, Qt::white);
    colours.setColor(QPalette::Text, Qt::red);
    setPalette(colours);
}

// The style rule finds the field by its object name at this moment, so a later rename would detach
// it. For '#' on edtInput it reads "QLineEdit#edtInput { lineedit-password-character: 35; }".
void Edit::setMask(QChar mask) {
    setEchoMode(QLineEdit::Password);
    // Scoped to this field so nothing cascades into other widgets.
    setStyleSheet(QStringLiteral("QLineEdit#%1 { lineedit-password-character: %2; }")
                      .arg(objectName())
                      .arg(mask.unicode()));
}

std::string Edit::bytes() const {
    return text().toLatin1().toStdString();
}

// The explicit size keeps zero bytes inside the string.
void Edit::setBytes(const std::string& text) {
    setText(QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size())));
}

} // namespace ui
