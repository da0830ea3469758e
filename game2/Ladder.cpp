// SPDX-License-Identifier: GPL-3.0-or-later
#include "Ladder.h"

#include "assets/Art.h"
#include "game/Moves.h"
#include "ui/Images.h"

#include <algorithm>

namespace game2 {

namespace {

// The ladder hangs this far below the craft's top, 5 long at rest, 51 out,
// and grows or shrinks 2 a vertical tick: 23 ticks either way.
constexpr int LadderHang = 23, LadderIn = 5, LadderOut = 51, LadderStep = 2;
// A falling ladder drops this much faster than the craft and is hidden once
// its top passes the floor of the straight passage (225) less its height.
constexpr int LadderDrop = 15, LadderShrink = 10, StartFloor = 225;

} // namespace

void Ladder::make(QWidget& window) {
    imgLad = new ui::Picture(&window, QStringLiteral("imgLad"), QRect(46, 95, 18, LadderIn));
    imgLad->setImage(ui::loadPicture(QString::fromLatin1(skarrow::art::Lad)));
}

void Ladder::ResetLadder(int craftTop) {
    game::setTop(*imgLad, craftTop + LadderHang);
    ladderExtending = true;
    ladderRetracting = false;
    setLadderHeight(LadderIn);
    imgLad->show();
}

void Ladder::follow(int step) {
    game::setTop(*imgLad, imgLad->y() + step);
}

void Ladder::LadderLength() {
    if (ladderExtending) {
        setLadderHeight(ladderHeight_ + LadderStep);
        if (ladderHeight_ == LadderOut)
            ladderExtending = false;
    } else if (ladderRetracting) {
        setLadderHeight(ladderHeight_ - LadderStep);
        if (ladderHeight_ == LadderIn)
            ladderRetracting = false;
    }
}

void Ladder::FallingLadder() {
    game::setTop(*imgLad, imgLad->y() + LadderDrop);
    if (ladderHeight_ > 1)
        setLadderHeight(ladderHeight_ - LadderShrink);
    if (imgLad->y() > StartFloor - ladderHeight_)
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
    return ladderHeight_ > LadderIn;
}

void Ladder::setLadderHeight(int height) {
    ladderHeight_ = height;
    game::setHeight(*imgLad, std::max(0, height));
}

} // namespace game2
