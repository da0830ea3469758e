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

// Game 2's own controls and fields besides the cave's.
class Game2Access : public CaveAccess {
public:
    explicit Game2Access(TfmSkar2& window) : CaveAccess(window), w_(window) {}

    ui::Picture* imgBase() const { return w_.imgBase; }
    ui::Picture* imgLad() const { return w_.imgLad; }
    ui::Picture* imgS() const { return w_.imgS; }
    ui::Picture* imgSC() const { return w_.imgSC; }
    ui::Label* lblSold() const { return w_.lblSold; }
    ui::Label* lblDist() const { return w_.lblDist; }
    ui::Label* lblSSkar() const { return w_.lblSSkar; }
    ui::Label* lblGR() const { return w_.lblGR; }
    ui::Label* lblWC() const { return w_.lblWC; }

    bool& soldierClimbing() const { return w_.soldierClimbing; }
    bool& ladderExtending() const { return w_.ladderExtending; }
    bool& ladderRetracting() const { return w_.ladderRetracting; }
    bool& caveHeld() const { return w_.caveHeld; }
    bool& baseMoving() const { return w_.baseMoving; }
    bool& landed() const { return w_.landed; }
    bool& unloading() const { return w_.unloading; }
    bool& cuttersFitted() const { return w_.cuttersFitted; }
    bool& cuttersActive() const { return w_.cuttersActive; }
    bool& cuttersResetting() const { return w_.cuttersResetting; }
    std::int32_t& climbOffset() const { return w_.climbOffset; }
    std::int32_t& unloadTicks() const { return w_.unloadTicks; }
    std::int32_t& cutterCountdown() const { return w_.cutterCountdown; }
    double& soldiersCarried() const { return w_.soldiersCarried; }

    // The ladder's height, which may lie below 0 while it falls.
    int ladderHeight() const { return w_.ladderHeight_; }
    void setLadderHeight(int height) const { w_.setLadderHeight(height); }

private:
    TfmSkar2& w_;
};

} // namespace testing_support
