// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "game/WatchView.h"

#include <memory>
#include <string>

// `skarrow --watch FILE`: the replay at `path`, read and verified, in its
// game's window, not yet shown. Nothing, once an error box has said why,
// when it cannot be played (unreadable, refused by the reader or by the
// re-run, other rules). Builds no other window and writes nothing. The
// clock and the dialogs must be set before.
std::unique_ptr<game::WatchView> openReplay(const std::string& path);
