// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <functional>

namespace ui {

class Clock;

// A periodic timer on the current ui::Clock, with an interval in
// milliseconds and an enabled switch. Its handler runs through ui::guarded,
// so an error it throws is shown to the player and the timer goes on.
class Timer {
public:
    explicit Timer(int intervalMs = 1000, bool enabled = false);
    ~Timer();
    Timer(const Timer&) = delete;
    Timer& operator=(const Timer&) = delete;

    std::function<void()> onTimer;

    int interval() const { return interval_; }
    // Restarts the count when the timer runs.
    void setInterval(int ms);

    bool enabled() const { return enabled_; }
    // Enabling a running timer changes nothing; enabling a stopped one starts its count.
    void setEnabled(bool enabled);

private:
    friend class Clock;
    void fire();

    Clock& clock_;
    int interval_;
    bool enabled_ = false;
    bool running_ = false; // registered with the clock
    std::int64_t due_ = 0;
    std::uint64_t order_ = 0;
};

} // namespace ui
