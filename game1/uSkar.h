#pragma once

#include "game1/Play.h"
#include "ui/Form.h"
#include "ui/Label.h"
#include "ui/Picture.h"
#include "ui/Shape.h"
#include "ui/Timer.h"

#include <QString>
#include <cstdint>

namespace store {
class Session;
}

// Game 1: the cave run. The craft hangs near the left edge while the cave
// scrolls past; the left mouse button makes it climb. The run's state lives
// in the controls' geometry, the label captions and the fields below.
class TfmSkar : public ui::Form {
    Q_OBJECT
public:
    explicit TfmSkar(store::Session& session);

    // Controls, back to front (creation order is painting order). The columns
    // shp1 ... shp23 and the picture holders are found by name.
    ui::Picture* imgSkar;
    ui::Label* lblScore;
    ui::Shape* shpBlock1;
    ui::Shape* shpBlock2;
    ui::Label* lblBest;
    ui::Label* lblEver;
    ui::Timer tmrV{100};
    ui::Timer tmrH{100};

    // Run state.
    bool buttonUp = false;
    bool alive = false;
    std::int32_t vSpeed = 0;
    bool caveRising = false;
    std::int32_t score = 0;
    std::int32_t storedBest = 0;
    std::int32_t frame = 0;

    // A column ("shp" + n) or picture holder ("img" + n, ...) by its name.
    ui::Shape* shape(const QString& name) const;
    ui::Picture* picture(const QString& name) const;

    // Starts a run: both timers, the craft at Top 72, the cave straight, the
    // blocks parked. Called on every show and on Retry.
    void Reset();
    // The crash: the craft falls from now on and the scroll slows to 200 ms.
    void EndGame();
    // The craft's move and its crash and landing tests; every 100 ms.
    void tmrVTimer();
    // The scroll, score and frames in flight and fall; the explosion and the
    // end-of-run box once the craft rests.
    void tmrHTimer();

protected:
    void FormShow() override;
    void FormCloseQuery(bool& canClose) override;
    void FormMouseDown(Qt::MouseButton button) override;
    void FormMouseUp(Qt::MouseButton button) override;

private:
    static constexpr int Columns = game::NamedControls::Columns;
    // Where a block re-enters, out of sight beyond the right edge.
    static constexpr int BlockEntry = 720;

    // tmrHTimer in flight and fall, and at rest.
    void scroll();
    void explode();

    store::Session& session_;
    // Found once every control exists, at the end of the constructor.
    game::NamedControls cave_;
};

extern TfmSkar* fmSkar;
