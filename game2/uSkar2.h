#pragma once

#include "ui/Form.h"
#include "ui/Label.h"
#include "ui/Picture.h"
#include "ui/Shape.h"
#include "ui/Timer.h"

#include <QString>
#include <cstdint>

class TfmSkar;
namespace store {
class Session;
}

// Game 2: the cave run with a ladder, soldiers to rescue, a base to land on
// and optional wire cutters.
class TfmSkar2 : public ui::Form {
    Q_OBJECT
public:
    // Creating the window copies the craft's pictures from the Game 1 window
    // into itself, into Game 1's craft and into the Ready Room's logo.
    TfmSkar2(store::Session& session, TfmSkar& game1, ui::Picture& readyRoomLogo);

    // Controls, in creation (painting) order; the columns shp1 ... shp23 and
    // the picture holders are found by name.
    ui::Shape* shpBlock2;
    ui::Shape* shpBlock1;
    ui::Picture* imgSkar;
    ui::Label* lblScore;
    ui::Label* lblBest;
    ui::Label* lblEver;
    ui::Picture* imgBase;
    ui::Picture* imgLad;
    ui::Picture* imgS;
    ui::Picture* imgSC;
    ui::Label* lblSold;
    ui::Label* lblDist;
    ui::Label* lblSSkar;
    ui::Label* lblGR;
    ui::Label* lblWC;
    ui::Timer tmrV{100};
    ui::Timer tmrH{100};

    // Run state.
    bool buttonUp = false;
    bool caveRising = false;
    bool alive = false;
    std::int32_t vSpeed = 0;
    std::int32_t score = 0;
    std::int32_t storedBest = 0;
    std::int32_t frame = 0;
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

    ui::Shape* shape(const QString& name) const;
    ui::Picture* picture(const QString& name) const;

    void Reset();
    void EndGame();
    void tmrVTimer();
    void tmrHTimer();

protected:
    void FormShow() override;
    void FormCloseQuery(bool& canClose) override;
    void FormMouseDown(Qt::MouseButton button) override;
    void FormMouseUp(Qt::MouseButton button) override;
    void FormKeyUp(int key) override;

private:
    void FormCreate(TfmSkar& game1, ui::Picture& readyRoomLogo);

    store::Session& session_;
};

extern TfmSkar2* fmSkar2;
