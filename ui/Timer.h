// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/Clock.h"

namespace ui {

// A timer of a window on the application's clock (ui::Clock::current()).
// Its handler runs through ui::guarded, so an error it throws is shown to
// the player and the timer goes on.
class Timer final : public core::Timer {
public:
    explicit Timer(int intervalMs = 1000, bool enabled = false);

protected:
    void fire() override;
};

} // namespace ui
