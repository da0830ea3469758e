// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/game2/Skar2Form.h"
#include "game/CaveView.h"

namespace store {
class Session;
}

// The Game 2 window: a view of Game 2's form, the rescue run. It takes the
// keyboard, for the space bar that engages the wire cutters.
class TfmSkar2 : public game::CaveView {
    Q_OBJECT
public:
    // Creating the window copies the craft's pictures from the Game 1 window,
    // which must exist already, into itself.
    explicit TfmSkar2(store::Session& session, const game::CaveView& game1);

    // Game 1's pictures, and Game 2's own: the base, the ladder and the soldiers.
    static ArtSet artSet(const ArtSet& game1);

    core::Skar2Form& form() { return form_; }

private:
    core::Skar2Form form_;
};

extern TfmSkar2* fmSkar2;
