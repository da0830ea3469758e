// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "Base.h"
#include "Ladder.h"
#include "Soldiers.h"
#include "WireCutters.h"
#include "game/CaveWindow.h"

namespace store {
class Session;
}
namespace testing_support {
class Game2Access;
}

// Game 2: the cave run of Game 1 with a ladder under the craft, soldiers to
// pick up from the cave floor, a base to land on once fifteen are aboard and
// optional wire cutters that cut through a block. Each of the four is a part
// of its own; the window builds them and plays their steps in the order of
// its two ticks.
class TfmSkar2 : public game::CaveWindow {
    Q_OBJECT
public:
    // Creating the window copies the craft's pictures from the Game 1 window,
    // which must exist already, into itself.
    TfmSkar2(store::Session& session, const game::CaveWindow& game1);

protected:
    void FormShow() override;
    void FormKeyUp(int key) override;

private:
    friend class testing_support::Game2Access;

    void FormCreate(const game::CaveWindow& game1);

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
    ui::Label* lblDist = nullptr;
};

extern TfmSkar2* fmSkar2;
