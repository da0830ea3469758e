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

// `skarrow --verify FILE...`: re-runs each replay on the rules without a
// display and says, one line a file, whether it holds. Nothing when not
// asked for; otherwise the exit status: 0 when every file is verified, 1 when
// any is refused, 2 on a usage error.
struct VerifyCommand {
    std::string out;
    std::string err;
    int status = 0;
};
std::optional<VerifyCommand> verifyCommand(const std::vector<std::string_view>& args);

// `skarrow --watch FILE`, or a lone argument that names an existing file (as
// a desktop entry's `skarrow %f` passes it): the replay to watch. Nothing when
// not asked for; `err` and status 2 on a usage error.
struct WatchCommand {
    std::string file;
    std::string err;
    int status = 0;
};
std::optional<WatchCommand> watchCommand(const std::vector<std::string_view>& args);
