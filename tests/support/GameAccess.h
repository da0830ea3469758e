// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "game/CaveWindow.h"
#include "game2/uSkar2.h"

#include <cstdint>

namespace testing_support {

// Test-only friend of the game windows, which keep their controls and run
// state to themselves. Tests and benchmarks read here what the rules change,
// run the ticks by hand, and set up directly only the states that play would
// take long to reach.
class CaveAccess {
public:
    explicit CaveAccess(game::CaveWindow& window) : w_(window) {}

    ui::Picture* imgSkar() const { return w_.imgSkar; }
    ui::Shape* shpBlock1() const { return w_.shpBlock1; }
    ui::Shape* shpBlock2() const { return w_.shpBlock2; }
    ui::Label* lblScore() const { return w_.lblScore; }
    ui::Label* lblBest() const { return w_.lblBest; }
    ui::Label* lblEver() const { return w_.lblEver; }
    ui::Timer& tmrV() const { return w_.tmrV; }
    ui::Timer& tmrH() const { return w_.tmrH; }

    bool& buttonUp() const { return w_.buttonUp; }
    bool& alive() const { return w_.alive; }
    std::int32_t& vSpeed() const { return w_.vSpeed; }
    bool& caveRising() const { return w_.caveRising; }
    std::int32_t& score() const { return w_.score; }
    std::int32_t& storedBest() const { return w_.storedBest; }
    std::int32_t& frame() const { return w_.frame; }

    void EndGame() const { w_.EndGame(); }
    void tmrVTimer() const { w_.tmrVTimer(); }
    void tmrHTimer() const { w_.tmrHTimer(); }

private:
    game::CaveWindow& w_;
};

// Game 2's own controls and what its four parts keep, read only. Tests set
// a part up through that part: its own steps (`ladder().retract()`,
// `cutters().Engage()`), or the few set-ups below that play would take
// long to reach.
class Game2Access : public CaveAccess {
public:
    explicit Game2Access(TfmSkar2& window) : CaveAccess(window), w_(window) {}

    game2::Ladder& ladder() const { return w_.ladder; }
    game2::Soldiers& soldiers() const { return w_.soldiers; }
    game2::Base& base() const { return w_.base; }
    game2::WireCutters& cutters() const { return w_.cutters; }

    ui::Picture* imgBase() const { return w_.base.imgBase; }
    ui::Picture* imgLad() const { return w_.ladder.imgLad; }
    ui::Picture* imgS() const { return w_.soldiers.imgS; }
    ui::Picture* imgSC() const { return w_.soldiers.imgSC; }
    ui::Label* lblSold() const { return w_.soldiers.lblSold; }
    ui::Label* lblDist() const { return w_.lblDist; }
    ui::Label* lblSSkar() const { return w_.soldiers.lblSSkar; }
    ui::Label* lblGR() const { return w_.base.lblGR; }
    ui::Label* lblWC() const { return w_.cutters.lblWC; }

    bool ladderExtending() const { return w_.ladder.ladderExtending; }
    bool ladderRetracting() const { return w_.ladder.ladderRetracting; }
    // The ladder's height, which may lie below 0 while it falls.
    int ladderHeight() const { return w_.ladder.ladderHeight_; }
    bool soldierClimbing() const { return w_.soldiers.soldierClimbing; }
    double soldiersCarried() const { return w_.soldiers.soldiersCarried; }
    bool caveHeld() const { return w_.base.caveHeld; }
    bool baseMoving() const { return w_.base.baseMoving; }
    bool landed() const { return w_.base.landed; }
    bool unloading() const { return w_.base.unloading; }
    std::int32_t unloadTicks() const { return w_.base.unloadTicks; }
    bool cuttersFitted() const { return w_.cutters.cuttersFitted; }
    bool cuttersActive() const { return w_.cutters.cuttersActive; }
    bool cuttersResetting() const { return w_.cutters.cuttersResetting; }
    std::int32_t cutterCountdown() const { return w_.cutters.cutterCountdown; }

    // The ladder `height` long and still, or growing when `extending`.
    void setLadder(int height, bool extending = false) const {
        w_.ladder.setLadderHeight(height);
        w_.ladder.ladderExtending = extending;
        w_.ladder.ladderRetracting = false;
    }
    // `carried` soldiers aboard; the arrival that makes them 15 calls the base.
    void carry(double carried) const { w_.soldiers.soldiersCarried = carried; }
    // A picked-up soldier on the ladder at `at`, shown, about to arrive.
    void soldierOnLadder(QPoint at) const {
        w_.soldiers.soldierClimbing = true;
        w_.soldiers.imgSC->move(at);
        w_.soldiers.imgSC->show();
    }
    // The base called as by the 15th soldier, then put at `at`.
    void baseAt(QPoint at) const {
        w_.base.CallBase(w_.ladder, w_.soldiers);
        w_.base.imgBase->move(at);
    }

private:
    TfmSkar2& w_;
};

} // namespace testing_support
