// SPDX-License-Identifier: GPL-3.0-or-later
#include "Errors.h"

#include "Dialogs.h"

#include <QCoreApplication>
#include <exception>

namespace ui {

// Turns a std::exception that escapes a handler into a modal box from the current Dialogs, which
// must be set beforehand. Other exception types pass through guarded to its caller.
void showUncaughtError(const QString& text) {
    Message box;
    box.kind = MsgKind::Error;
    box.caption = QCoreApplication::applicationName();
    box.text = text;
    Dialogs::current().message(nullptr, box);
}

void guarded(const std::function<void()>& handler) {
    try {
        handler();
    } catch (const std::exception& e) {
        showUncaughtError(QString::fromLocal8Bit(e.what()));
    }
}

} // namespace ui
