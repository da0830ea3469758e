// SPDX-License-Identifier: GPL-3.0-or-later
#include "Button.h"

#include "Errors.h"

namespace ui {

// Sets up a flat button that keeps its caption as given beside the text it shows: "A\r\nB" reads
// back unchanged while the button displays "A\nB".
Button::Button(QWidget* parent, const QString& name, QRect geometry, const QString& caption)
    : QPushButton(parent) {
    setObjectName(name);
    setGeometry(geometry);
    setFlat(true);
    setFocusPolicy(Qt::NoFocus);
    setCaption(caption);
}

void Button::setCaption(const QString& caption) {
    caption_ = caption;
    QString shown = caption;
    shown.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    setText(shown);
}

void Button::onClick(std::function<void()> handler) {
    // Connections add up, so after a second call one click runs both handlers.
    connect(this, &QPushButton::clicked, this,
            [handler = std::move(handler)] { guarded(handler); });
}

} // namespace ui
