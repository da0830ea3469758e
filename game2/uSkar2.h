#pragma once

#include "game1/Play.h"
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

    // A column ("shp" + n) or picture holder ("img" + n, ...) by its name.
    ui::Shape* shape(const QString& name) const;
    ui::Picture* picture(const QString& name) const;

    // The ladder's height in pixels. A falling ladder shrinks below zero, which
    // a widget cannot hold, so the height lives here and imgLad shows it
    // clamped at 0.
    int ladderHeight() const { return ladderHeight_; }
    void setLadderHeight(int height);

    // Starts a run: FormShow, and Retry after a crash. Both timers must be stopped.
    void Reset();
    // The flying craft has hit something: it falls from the next vertical tick.
    void EndGame();
    // Every 100 ms: the craft's step, the ladder, the landing and the
    // unloading at the base, the wire cutters' countdown.
    void tmrVTimer();
    // Every 100 ms, 200 ms while crashing: the scroll, the soldiers, the base
    // and the score; once the wreck rests, the explosion and the end-of-run box.
    void tmrHTimer();

protected:
    void FormShow() override;
    void FormCloseQuery(bool& canClose) override;
    void FormMouseDown(Qt::MouseButton button) override;
    void FormMouseUp(Qt::MouseButton button) override;
    void FormKeyUp(int key) override;

private:
    void FormCreate(TfmSkar& game1, ui::Picture& readyRoomLogo);
    void Flight();
    void Unload();
    // The engaged cutters go through `block`; they are ready again `countdown`
    // vertical ticks later, once no longer engaged.
    void Cut(ui::Shape& block, std::int32_t countdown);
    void Soldiers();
    void CrashEnd();

    static constexpr int Columns = game::NamedControls::Columns;
    store::Session& session_;
    int ladderHeight_ = 5;
    // Found once every control exists, at the end of the constructor.
    game::NamedControls cave_;
};

extern TfmSkar2* fmSkar2;
