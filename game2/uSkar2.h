#pragma once

#include "game/CaveWindow.h"

#include <cstdint>

namespace store {
class Session;
}
namespace testing_support {
class Game2Access;
}

// Game 2: the cave run of Game 1 with a ladder under the craft, soldiers to
// pick up from the cave floor, a base to land on once fifteen are aboard and
// optional wire cutters that cut through a block.
class TfmSkar2 : public game::CaveWindow {
    Q_OBJECT
public:
    // Creating the window copies the craft's pictures from the Game 1 window
    // into itself, into Game 1's craft and into the Ready Room's logo.
    TfmSkar2(store::Session& session, game::CaveWindow& game1, ui::Picture& readyRoomLogo);

protected:
    void FormShow() override;
    void FormKeyUp(int key) override;

private:
    friend class testing_support::Game2Access;

    void FormCreate(game::CaveWindow& game1, ui::Picture& readyRoomLogo);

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

    // The ladder.
    void ResetLadder();
    // The ladder's height in pixels. A falling ladder shrinks below zero, which
    // a widget cannot hold, so the height lives here and imgLad shows it
    // clamped at 0.
    void setLadderHeight(int height);
    void LadderLength();
    void FallingLadder();

    // The soldiers.
    void ResetSoldiers();
    void MoveSoldier();
    void ReturnSoldier();
    void Soldiers();
    void SoldierArrives();
    void Climb();
    void PickUp();

    // The base approach and landing.
    void ResetBase();
    void CallBase();
    void MoveBase();
    // The newest column: held level while the base approaches, else its drift.
    void HoldOrDriftCave(int step);
    void StopAtBase();
    void BaseOutOfPlay();
    void ReturnBlocks();
    void Landing();
    void Unloading();
    void DropOff();

    // The wire cutters.
    void OfferCutters();
    void ResetCutters();
    void BlockReEntry();
    void CutTouchedBlock();
    // The engaged cutters go through `block`; they are ready again `countdown`
    // vertical ticks later, once no longer engaged.
    void Cut(ui::Shape& block, std::int32_t countdown);
    void CutterCountdown();

    // The distance and the score.
    void CountDistance();
    void ScoreRun();

    ui::Picture* imgBase;
    ui::Picture* imgLad;
    ui::Picture* imgS;
    ui::Picture* imgSC;
    ui::Label* lblSold;
    ui::Label* lblDist;
    ui::Label* lblSSkar;
    ui::Label* lblGR;
    ui::Label* lblWC;

    bool soldierClimbing = false;
    bool ladderExtending = false;
    bool ladderRetracting = false;
    bool caveHeld = false;
    bool baseMoving = false;
    bool landed = false;
    bool unloading = false;
    bool cuttersFitted = false;
    bool cuttersActive = false;
    bool cuttersResetting = false;
    std::int32_t climbOffset = 0;
    std::int32_t unloadTicks = 0;
    std::int32_t cutterCountdown = 0;
    double soldiersCarried = 0;
    int ladderHeight_ = 5;
};

extern TfmSkar2* fmSkar2;
