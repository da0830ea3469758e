// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/game2/Ladder.h"

#include "core/Moves.h"

namespace core::game2 {

namespace {

// The ladder hangs this far below the craft's top, 5 long at rest, 51 out,
// and grows or shrinks 2 a vertical tick: 23 ticks either way.
constexpr int LadderHang = 23, LadderIn = 5, LadderOut = 51, LadderStep = 2;
// A falling ladder drops this much faster than the craft and is hidden once
// its top passes the floor of the straight passage (225) less its height.
constexpr int LadderDrop = 15, LadderShrink = 10, StartFloor = 225;

} // namespace

void Ladder::make(Controls& form) {
    imgLad = &form.addPicture("imgLad", 46, 95, 18, LadderIn, Art::Lad);
}

void Ladder::ResetLadder(int craftTop) {
    setTop(*imgLad, craftTop + LadderHang);
    ladderExtending = true;
    ladderRetracting = false;
    setLadderHeight(LadderIn);
    imgLad->show();
}

void Ladder::follow(int step) {
    setTop(*imgLad, imgLad->y() + step);
}

void Ladder::LadderLength() {
    if (ladderExtending) {
        setLadderHeight(ladderHeight() + LadderStep);
        if (ladderHeight() == LadderOut)
            ladderExtending = false;
    } else if (ladderRetracting) {
        setLadderHeight(ladderHeight() - LadderStep);
        if (ladderHeight() == LadderIn)
            ladderRetracting = false;
    }
}

void Ladder::FallingLadder() {
    setTop(*imgLad, imgLad->y() + LadderDrop);
    if (ladderHeight() > 1)
        setLadderHeight(ladderHeight() - LadderShrink);
    if (imgLad->y() > StartFloor - ladderHeight())
        imgLad->hide();
}

void Ladder::retract() {
    ladderRetracting = true;
}

void Ladder::extend() {
    ladderExtending = true;
    ladderRetracting = false;
}

bool Ladder::isOut() const {
    return ladderHeight() > LadderIn;
}

void Ladder::setLadderHeight(int height) {
    setHeight(*imgLad, height);
}

void Ladder::visitFields(FieldVisitor& visitor) {
    visitor.field("ladderExtending", ladderExtending);
    visitor.field("ladderRetracting", ladderRetracting);
}

} // namespace core::game2
