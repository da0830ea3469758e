// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/game1/SkarForm.h"

#include "core/Moves.h"

namespace core {

namespace {

// Block 2 parked at the start of a run: it runs 11 ticks behind block 1.
constexpr int Block2Parked = 1080;

} // namespace

SkarForm::SkarForm(Clock& clock, Host& host) : CaveForm(clock, host, 596) {
    // Back to front: creation order is painting order, so the blocks pass over the craft.
    makeColumns(true);
    makeCraft();
    lblScore = &makeScoreLabel("lblScore", 298, "Score: 0");
    makeBlock(1);
    makeBlock(2);
    lblBest = &makeScoreLabel("lblBest", 314, "Best: 0");
    lblEver = &makeScoreLabel("lblEver", 330, "Best Ever: 0");
    makeFrameHolders(0, FrameHolders);
    loadFrames();
}

void SkarForm::Reset() {
    ResetCave(Block2Parked);
}

void SkarForm::tmrVTimer() {
    // A crashed craft always falls faster, button or not.
    ClimbOrSink(buttonUp || !alive);
    if (alive) {
        if (hitsCave() || hitsBlock())
            EndGame();
        return;
    }
    if (restsOnGround())
        ComeToRest();
}

void SkarForm::tmrHTimer() {
    if (craftAtRest())
        CrashEnd();
    else
        Scroll();
}

void SkarForm::Scroll() {
    ShowBlocks();
    const int step = DrawStep(7);
    ShiftCave();
    DriftCave(step);
    BlockHeights(step);
    MoveBlocks();
    ReturnBlocks();

    if (alive)
        score += 30;
    ShowScoreAndFrame();
}

void SkarForm::ReturnBlocks() {
    for (Shape* block : {shpBlock1, shpBlock2}) {
        if (block->x() == -Pitch)
            setLeft(*block, BlockEntry);
    }
}

void SkarForm::FormShow() {
    ShowStoredBest();
    Reset();
    host().changed();
}

} // namespace core
