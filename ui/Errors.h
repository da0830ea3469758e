// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <functional>

namespace ui {

// Runs a handler; an exception that leaves it is shown in an error box with
// the application's title, and the window stays as it was.
void guarded(const std::function<void()>& handler);

// The error box of an uncaught error: its caption is the application's title.
void showUncaughtError(const QString& text);

} // namespace ui
