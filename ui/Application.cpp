// SPDX-License-Identifier: GPL-3.0-or-later
#include "Application.h"

#include "Errors.h"

#include <exception>

namespace ui {

// Wraps Qt's event delivery so that a std::exception from a handler becomes an error message.
Application::Application(int& argc, char** argv) : QApplication(argc, argv) {}

bool Application::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception& e) {
        showUncaughtError(QString::fromLocal8Bit(e.what()));
    }
    // Reached only after a caught exception; the event counts as unhandled.
    return false;
}

} // namespace ui
