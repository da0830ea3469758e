// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/Clock.h"

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>
#include <cstdint>

namespace ui {

// The application's clock: the windows' own timers run on it, and each game
// window hands it to its game. The application runs on a QtClock; tests
// drive a manual one.
class Clock : public core::Clock {
public:
    // The clock every new ui::Timer and game window uses. Must be set before
    // windows are created.
    static Clock& current();
    static void setCurrent(Clock* clock);

    ~Clock() override;
};

// Wall-clock time through one precise QTimer armed for the earliest due tick.
// A timer that fell behind (the event loop was blocked) ticks once for all it
// missed, without a burst, and carries on at its own phase, so timers keep
// the order in which they were started.
class QtClock final : public QObject, public Clock {
public:
    QtClock();
    std::int64_t now() const override;

private:
    void scheduleChanged() override;

    QElapsedTimer elapsed_;
    QTimer wake_;
    std::int64_t armedFor_ = -1; // the due time wake_ runs for, while active
};

} // namespace ui
