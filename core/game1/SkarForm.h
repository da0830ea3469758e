// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/CaveForm.h"

namespace core {

// Game 1: the cave run. The craft hangs near the left edge while the cave
// scrolls past; the left mouse button makes it climb. The run's state lives
// in the controls' geometry, the label captions and the fields of the form.
class SkarForm final : public CaveForm {
public:
    // The form owns the craft's picture set.
    SkarForm(Clock& clock, Host& host);

    // Every show: the stored best, then a run.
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

} // namespace core
