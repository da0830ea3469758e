// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/CaveForm.h"
#include "core/game2/Skar2Form.h"

#include <cstdint>

namespace testing_support {

// Test-only friend of the games' forms, which keep their controls and run
// state to themselves. Tests and benchmarks read here what the rules change,
// run the ticks by hand, and set up directly only the states that play would
// take long to reach.
class CaveAccess {
public:
    explicit CaveAccess(core::CaveForm& form) : w_(form) {}
    // A game window, through the form it shows.
    template <class View>
    requires requires(const View& view) { view.core(); }
    explicit CaveAccess(const View& window) : w_(window.core()) {}

    core::Picture* imgSkar() const { return w_.imgSkar; }
    core::Shape* shpBlock1() const { return w_.shpBlock1; }
    core::Shape* shpBlock2() const { return w_.shpBlock2; }
    core::Label* lblScore() const { return w_.lblScore; }
    core::Label* lblBest() const { return w_.lblBest; }
    core::Label* lblEver() const { return w_.lblEver; }
    core::Timer& tmrV() const { return w_.tmrV; }
    core::Timer& tmrH() const { return w_.tmrH; }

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
    core::CaveForm& w_;
};

// Game 2's own controls and what its four parts keep, read only. Tests set
// a part up through that part: its own steps (`ladder().retract()`,
// `cutters().Engage()`), or the few set-ups below that play would take
// long to reach.
class Game2Access : public CaveAccess {
public:
    explicit Game2Access(core::Skar2Form& form) : CaveAccess(form), w_(form) {}
    template <class View>
    requires requires(View& view) { view.form(); }
    explicit Game2Access(View& window) : Game2Access(window.form()) {}

    core::game2::Ladder& ladder() const { return w_.ladder; }
    core::game2::Soldiers& soldiers() const { return w_.soldiers; }
    core::game2::Base& base() const { return w_.base; }
    core::game2::WireCutters& cutters() const { return w_.cutters; }

    core::Picture* imgBase() const { return w_.base.imgBase; }
    core::Picture* imgLad() const { return w_.ladder.imgLad; }
    core::Picture* imgS() const { return w_.soldiers.imgS; }
    core::Picture* imgSC() const { return w_.soldiers.imgSC; }
    core::Label* lblSold() const { return w_.soldiers.lblSold; }
    core::Label* lblDist() const { return w_.lblDist; }
    core::Label* lblSSkar() const { return w_.soldiers.lblSSkar; }
    core::Label* lblGR() const { return w_.base.lblGR; }
    core::Label* lblWC() const { return w_.cutters.lblWC; }

    bool ladderExtending() const { return w_.ladder.ladderExtending; }
    bool ladderRetracting() const { return w_.ladder.ladderRetracting; }
    // The ladder's height, which may lie below 0 while it falls.
    int ladderHeight() const { return w_.ladder.ladderHeight(); }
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
    void soldierOnLadder(int left, int top) const {
        w_.soldiers.soldierClimbing = true;
        w_.soldiers.imgSC->move(left, top);
        w_.soldiers.imgSC->show();
    }
    // The base called as by the 15th soldier, then put at `at`.
    void baseAt(int left, int top) const {
        w_.base.CallBase(w_.ladder, w_.soldiers);
        w_.base.imgBase->move(left, top);
    }

private:
    core::Skar2Form& w_;
};

} // namespace testing_support
