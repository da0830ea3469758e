// SPDX-License-Identifier: GPL-3.0-or-later
#include "uSkar2.h"

#include "game/Moves.h"
#include "store/StoreConstants.h"

#include <string>

TfmSkar2* fmSkar2 = nullptr;

namespace {

// Block 2 parked at the start of a run: it runs 11 ticks behind block 1.
constexpr int Block2Parked = 1140;
// A block that leaves on the left comes back here, a pitch beyond the block
// entry, so that a lap takes 27 ticks.
constexpr int BlockReturn = 780;
// After the unloading the blocks come back 12 scrolls apart.
constexpr int Block2AfterUnloading = 1080;

// The distance is read back from character 10, the blank before the number.
constexpr const char* DistanceText = "Distance: ";
constexpr int DistanceFrom = 10;
static_assert(DistanceFrom == std::char_traits<char>::length(DistanceText));
constexpr int DistancePerTick = game::CaveWindow::Pitch;

} // namespace

TfmSkar2::TfmSkar2(store::Session& session, const game::CaveWindow& game1)
    : CaveWindow(session, QStringLiteral("fmSkar2"), {"Score2", store::Score2Mask}, 588) {
    setFocusPolicy(Qt::StrongFocus);
    // Creation order is painting order: the craft over the blocks, the base,
    // ladder and soldiers over the craft.
    makeColumns(false);
    makeBlock(2);
    makeBlock(1);
    makeCraft();
    lblScore = makeScoreLabel("lblScore", 298, QStringLiteral("Score: 0"));
    lblBest = makeScoreLabel("lblBest", 314, QStringLiteral("Best: 0"));
    makeFrameHolders(0, 5); // img2, img1, img0, img3, imgB0
    lblEver = makeScoreLabel("lblEver", 330, QStringLiteral("Best Ever: 0"));
    makeFrameHolders(5, FrameHolders);
    base.makeBase(*this);
    ladder.make(*this);
    soldiers.make(*this);
    ui::Label* lblSold = makeScoreLabel("lblSold", 266, QStringLiteral("Soldiers Saved: 0"));
    lblDist = makeScoreLabel("lblDist", 282, QString::fromLatin1(DistanceText) + QLatin1Char('0'));
    ui::Label* lblSSkar = makeScoreLabel("lblSSkar", 250, QStringLiteral("Soldiers in Hawk: 0"));
    soldiers.useLabels(*lblSold, *lblSSkar);
    base.makePrompt(*this);
    cutters.make(*this, *shpBlock1, *shpBlock2);
    FormCreate(game1);
}

void TfmSkar2::FormCreate(const game::CaveWindow& game1) {
    copyFramesFrom(game1);
}

void TfmSkar2::FormShow() {
    cutters.Unfit();
    base.SetPrompt();
    ShowStoredBest();
    // Before Reset: neither timer runs behind the offer.
    cutters.OfferCutters(*this);
    Reset();
}

void TfmSkar2::Reset() {
    ResetCave(Block2Parked);
    lblDist->setCaption(QString::fromLatin1(DistanceText) + QLatin1Char('0'));
    soldiers.ResetSoldiers();
    ladder.ResetLadder(imgSkar->y());
    base.ResetBase();
    cutters.ResetCutters();
}

void TfmSkar2::tmrVTimer() {
    // Landed, the craft and the ladder stand still and nothing can hit it.
    if (!base.isLanded())
        Flight();
    ladder.LadderLength();
    if (!alive) {
        // After any growth of this tick; the climbing soldier goes with it.
        ladder.FallingLadder();
        soldiers.hideClimber();
    }
    // After the ladder's step: the unloading waits for the ladder fully out.
    if (stoppedAtBase())
        base.Landing(*imgSkar, column(1), ladder, soldiers);
    // The landing's own tick already takes the first step down.
    if (base.isUnloading() && base.Unloading(soldiers))
        LeaveBase();
    // After the cut of this tick, which sets the countdown afresh.
    cutters.CutterCountdown();
}

void TfmSkar2::tmrHTimer() {
    // In every tick, the crash end's too.
    cutters.BlockReEntry();
    if (craftAtRest()) {
        CrashEnd();
        return;
    }
    // The moves are painted once, as a whole window: cheaper than the region
    // that each column's move would add.
    moveControls([this] {
        ShowBlocks();
        const int step = DrawStep(8);
        ShiftCave();
        // The base moves first: the tests below see where it is now.
        base.MoveBase();
        // The held newest column keeps its top; the base is set on it at 660.
        if (!base.HoldCave(column(Columns)))
            DriftCave(step);
        if (base.underCraft() && alive)
            StopAtBase(); // the rest of this tick still runs
        // Before the blocks return: a block at -30 as the base goes out comes back.
        base.BaseOutOfPlay();
        // Before the blocks move: a block takes its top at the entry.
        BlockHeights(step);
        MoveBlocks();
        soldiers.MoveSoldier();
        ReturnBlocks();
        // After the drift: the soldier stands on the newest column as it is now.
        soldiers.ReturnSoldier(column(Columns).y());
    });
    if (ladder.isOut())
        soldiers.Rescue(*imgSkar, ladder, base);
    if (alive)
        CountDistance();
    // After the distance and the soldiers of this tick.
    ScoreRun();
    ShowScoreAndFrame();
}

void TfmSkar2::Flight() {
    // Stopped at the base the mouse has no say: the craft is steered towards
    // the landing height. A crashed craft always falls faster.
    ClimbOrSink(stoppedAtBase() ? base.aboveLandingHeight(*imgSkar, column(1))
                                : buttonUp || !alive);
    ladder.follow(vSpeed);
    if (!alive) {
        if (restsOnGround())
            ComeToRest();
        return;
    }
    // Engaged cutters make the craft immune to the blocks; a cave hit ends
    // the run before anything is cut.
    if (hitsCave() || (!cutters.active() && hitsBlock()))
        EndGame();
    else if (cutters.active())
        cutters.CutTouchedBlock(*imgSkar);
}

void TfmSkar2::StopAtBase() {
    tmrH.setEnabled(false);
    base.BeginLanding(ladder);
}

void TfmSkar2::LeaveBase() {
    tmrH.setEnabled(true);
    soldiers.DropOff();
    game::setLeft(*shpBlock1, BlockEntry);
    game::setLeft(*shpBlock2, Block2AfterUnloading);
}

// While the base is in play a block that has left stays gone; the unloading
// puts both back.
void TfmSkar2::ReturnBlocks() {
    for (ui::Shape* block : {shpBlock1, shpBlock2}) {
        if (block->x() == -Pitch && !base.inPlay())
            game::setLeft(*block, BlockReturn);
    }
}

void TfmSkar2::CountDistance() {
    lblDist->setCaption(
        QString::fromLatin1(DistanceText) +
        QString::number(game::captionNumber(*lblDist, DistanceFrom) + DistancePerTick));
}

void TfmSkar2::ScoreRun() {
    const std::int32_t distance = game::captionNumber(*lblDist, DistanceFrom);
    score = cutters.charge(distance / 2 + soldiers.savedWorth() + soldiers.carriedWorth());
}

void TfmSkar2::FormKeyUp(int key) {
    if (key == Qt::Key_Space)
        cutters.Engage();
}
