// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "ui/Paths.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The text `skarrow --help` or `skarrow --version` prints, or nothing when
// neither is asked for (every other argument is left to Qt). Both answer
// without a display.
std::optional<std::string> commandLineAnswer(const std::vector<std::string_view>& args,
                                             const ui::DataFiles& files);
