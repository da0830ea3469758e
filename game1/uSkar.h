// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "game/CaveWindow.h"

namespace store {
class Session;
}

// Game 1: the cave run. The craft hangs near the left edge while the cave
// scrolls past; the left mouse button makes it climb. The run's state lives
// in the controls' geometry, the label captions and the fields of the cave
// window.
class TfmSkar : public game::CaveWindow {
    Q_OBJECT
public:
    // The window owns the craft's picture set; its rotor frames are `craft`,
    // the Ready Room's, so both show the same pictures.
    TfmSkar(store::Session& session, const CraftFrames& craft);

protected:
    void FormShow() override;

private:
    // Starts a run. Called on every show and on Retry.
    void Reset() override;
    // The craft's move and its crash and landing tests; every 100 ms.
    void tmrVTimer() override;
    // The scroll, score and frames in flight and fall; the explosion and the
    // end-of-run box once the craft rests.
    void tmrHTimer() override;

    void Scroll();
    // A block that has left at -30 comes back at the block entry.
    void ReturnBlocks();
};

extern TfmSkar* fmSkar;
