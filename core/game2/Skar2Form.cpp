// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/game2/Skar2Form.h"

#include "common/NumberText.h"
#include "core/Moves.h"

#include <string>

namespace core {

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
constexpr int DistancePerTick = CaveForm::Pitch;

} // namespace

Skar2Form::Skar2Form(Clock& clock, Host& host, const CaveForm& game1, std::string decimalSeparator)
    : CaveForm(clock, host, 588) {
    // Creation order is painting order: the craft over the blocks, the base,
    // ladder and soldiers over the craft.
    makeColumns(false);
    makeBlock(2);
    makeBlock(1);
    makeCraft();
    lblScore = &makeScoreLabel("lblScore", 298, "Score: 0");
    lblBest = &makeScoreLabel("lblBest", 314, "Best: 0");
    makeFrameHolders(0, 5); // img2, img1, img0, img3, imgB0
    lblEver = &makeScoreLabel("lblEver", 330, "Best Ever: 0");
    makeFrameHolders(5, FrameHolders);
    base.makeBase(form());
    ladder.make(form());
    soldiers.make(form(), std::move(decimalSeparator));
    Label& lblSold = makeScoreLabel("lblSold", 266, "Soldiers Saved: 0");
    lblDist = &makeScoreLabel("lblDist", 282, std::string(DistanceText) + '0');
    Label& lblSSkar = makeScoreLabel("lblSSkar", 250, "Soldiers in Hawk: 0");
    soldiers.useLabels(lblSold, lblSSkar);
    base.makePrompt(form());
    cutters.make(form(), *shpBlock1, *shpBlock2);
    FormCreate(game1);
}

void Skar2Form::FormCreate(const CaveForm& game1) {
    copyFramesFrom(game1);
}

void Skar2Form::FormShow() {
    cutters.Unfit();
    base.SetPrompt();
    ShowStoredBest();
    // Before Reset: neither timer runs behind the offer.
    cutters.OfferCutters(host());
    Reset();
    host().changed();
}

void Skar2Form::Reset() {
    ResetCave(Block2Parked);
    lblDist->setCaption(std::string(DistanceText) + '0');
    soldiers.ResetSoldiers();
    ladder.ResetLadder(imgSkar->y());
    base.ResetBase();
    cutters.ResetCutters();
}

void Skar2Form::tmrVTimer() {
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

void Skar2Form::tmrHTimer() {
    // In every tick, the crash end's too.
    cutters.BlockReEntry();
    if (craftAtRest()) {
        CrashEnd();
        return;
    }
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
    if (ladder.isOut())
        soldiers.Rescue(*imgSkar, ladder, base);
    if (alive)
        CountDistance();
    // After the distance and the soldiers of this tick.
    ScoreRun();
    ShowScoreAndFrame();
}

void Skar2Form::Flight() {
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

void Skar2Form::StopAtBase() {
    tmrH.setEnabled(false);
    base.BeginLanding(ladder);
}

void Skar2Form::LeaveBase() {
    tmrH.setEnabled(true);
    soldiers.DropOff();
    setLeft(*shpBlock1, BlockEntry);
    setLeft(*shpBlock2, Block2AfterUnloading);
}

// While the base is in play a block that has left stays gone; the unloading
// puts both back.
void Skar2Form::ReturnBlocks() {
    for (Shape* block : {shpBlock1, shpBlock2}) {
        if (block->x() == -Pitch && !base.inPlay())
            setLeft(*block, BlockReturn);
    }
}

void Skar2Form::CountDistance() {
    lblDist->setCaption(DistanceText +
                        common::IntToText(captionNumber(*lblDist, DistanceFrom) + DistancePerTick));
}

void Skar2Form::ScoreRun() {
    const std::int32_t distance = captionNumber(*lblDist, DistanceFrom);
    score = cutters.charge(distance / 2 + soldiers.savedWorth() + soldiers.carriedWorth());
}

void Skar2Form::visitFields(FieldVisitor& visitor) {
    CaveForm::visitFields(visitor);
    ladder.visitFields(visitor);
    soldiers.visitFields(visitor);
    base.visitFields(visitor);
    cutters.visitFields(visitor);
}

void Skar2Form::FormKeyUp(Key key) {
    if (key == Key::Space) {
        cutters.Engage();
        host().changed();
    }
}

} // namespace core
