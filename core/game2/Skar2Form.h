// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/CaveForm.h"
#include "core/game2/Base.h"
#include "core/game2/Ladder.h"
#include "core/game2/Soldiers.h"
#include "core/game2/WireCutters.h"

#include <string>

namespace testing_support {
class Game2Access;
}

namespace core {

// Game 2: the cave run of Game 1 with a ladder under the craft, soldiers to
// pick up from the cave floor, a base to land on once fifteen are aboard and
// optional wire cutters that cut through a block. Each of the four is a part
// of its own; the form builds them and plays their steps in the order of
// its two ticks.
class Skar2Form final : public CaveForm {
public:
    // Creating the form copies the craft's pictures from the Game 1 form
    // into itself. A saved-soldier count with a fraction is written with
    // `decimalSeparator`, the player's regional one.
    Skar2Form(Clock& clock, Host& host, const CaveForm& game1, std::string decimalSeparator);

    // Every show: the cutters offered, the stored best, then a run.
    void FormShow() override;
    // The space bar's release engages the cutters.
    void FormKeyUp(Key key) override;
    void visitFields(FieldVisitor& visitor) override;

private:
    friend class testing_support::Game2Access;

    void FormCreate(const CaveForm& game1);

    // Starts a run: FormShow, and Retry after a crash. Both timers must be stopped.
    void Reset() override;
    // Every 100 ms: the craft's step, the ladder, the landing and the
    // unloading at the base, the wire cutters' countdown.
    void tmrVTimer() override;
    // Every 100 ms, 200 ms while crashing: the scroll, the soldiers, the base
    // and the score; once the wreck rests, the explosion and the end-of-run box.
    void tmrHTimer() override;

    // Flight: the craft's step and what it hits, skipped while landed.
    void Flight();
    // The scroll stops with the base under the craft.
    void StopAtBase();
    // The unloading is over: the scroll goes on and the blocks come back.
    void LeaveBase();
    // A block that has left at -30 comes back, unless the base is in play.
    void ReturnBlocks();
    void CountDistance();
    void ScoreRun();

    game2::Ladder ladder;
    game2::Soldiers soldiers;
    game2::Base base;
    game2::WireCutters cutters;
    Label* lblDist = nullptr;
};

} // namespace core
