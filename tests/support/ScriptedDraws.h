// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "DrawScript.h"
#include "ui/TimeOfDay.h"

#include <cstdint>

namespace testing_support {

// The windows' time of day, drawn from a script (see DrawScript).
class ScriptedDraws final : public ui::TimeOfDay, public DrawScript {
public:
    std::int32_t msOfDay() override { return next(); }
};

} // namespace testing_support
