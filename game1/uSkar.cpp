// SPDX-License-Identifier: GPL-3.0-or-later
#include "uSkar.h"

#include "store/StoreConstants.h"

TfmSkar* fmSkar = nullptr;

namespace {

// Block 2 parked at the start of a run: it runs 11 ticks behind block 1.
constexpr int Block2Parked = 1080;

} // namespace

TfmSkar::TfmSkar(store::Session& session, const CraftFrames& craft)
    : CaveWindow(session, QStringLiteral("fmSkar"), {"Score1", store::Score1Mask}, 596) {
    // Back to front: creation order is painting order, so the blocks pass over the craft.
    makeColumns(true);
    makeCraft();
    lblScore = makeScoreLabel("lblScore", 298, QStringLiteral("Score: 0"));
    makeBlock(1);
    makeBlock(2);
    lblBest = makeScoreLabel("lblBest", 314, QStringLiteral("Best: 0"));
    lblEver = makeScoreLabel("lblEver", 330, QStringLiteral("Best Ever: 0"));
    makeFrameHolders(0, FrameHolders);
    loadFrames(craft);
}

void TfmSkar::Reset() {
    ResetCave(Block2Parked);
}

void TfmSkar::tmrVTimer() {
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

void TfmSkar::tmrHTimer() {
    if (craftAtRest())
        CrashEnd();
    else
        Scroll();
}

void TfmSkar::Scroll() {
    // Nothing is painted while the cave and the blocks move; the window is
    // painted once, whole, after them, in the paint that ends this pass of the
    // event loop: the moves, the labels and frame below and the vertical tick
    // of the same instant all show in one frame.
    moveControls([this] {
        ShowBlocks();
        const int step = DrawStep(7);
        ShiftCave();
        DriftCave(step);
        BlockHeights(step);
        MoveBlocks();
        ReturnBlocks();
    });

    if (alive)
        score += 30;
    ShowScoreAndFrame();
}

void TfmSkar::ReturnBlocks() {
    for (ui::Shape* block : {shpBlock1, shpBlock2}) {
        if (block->x() == -Pitch)
            block->move(BlockEntry, block->y());
    }
}

void TfmSkar::FormShow() {
    ShowStoredBest();
    Reset();
}
