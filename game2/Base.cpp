// SPDX-License-Identifier: GPL-3.0-or-later
#include "Base.h"

#include "Ladder.h"
#include "Soldiers.h"
#include "assets/Art.h"
#include "game/CaveWindow.h"
#include "game/Moves.h"
#include "ui/Images.h"

#include <QFont>

namespace game2 {

namespace {

const QColor Blue(0, 0, 255);

// The base's way: it comes in with the 15th soldier beyond the right edge,
// is set on the newest column's floor at 660 (its top 153 over it puts the
// 47-high picture on the floor 200 below), the cave shape is released at 540
// (fifteen held column values: the five columns under the stopped base share
// one top), the scroll stops at 0 and the base is out of play at -480.
constexpr int BaseEntry = 960, NewestColumnLeft = 660, BaseOnFloor = 153;
constexpr int CaveReleased = 540, BaseUnderCraft = 0, BaseGone = -480;
// Where Reset parks the hidden base.
constexpr int BaseParked = 300;
// Stopped at the base the craft is steered towards a top 115 below shp1's
// top, its bottom 3 above the base's, and counts as landed from 113 to 118.
constexpr int LandingTop = 115, LandingBandTop = 113, LandingBandBottom = 118;
// Unloading: the soldier climbs down for 10 ticks, the prompt shows until
// the 20th.
constexpr int ClimbDownTicks = 10, UnloadTicks = 20;

} // namespace

void Base::makeBase(QWidget& window) {
    imgBase = new ui::Picture(&window, QStringLiteral("imgBase"), QRect(480, 104, 150, 47));
    imgBase->setImage(ui::loadPicture(QString::fromLatin1(skarrow::art::Base)));
    imgBase->hide();
}

void Base::makePrompt(QWidget& window) {
    lblGR = new ui::Label(&window, QStringLiteral("lblGR"), QPoint(200, 96),
                          QStringLiteral("(Hold down mouse button)"), Blue);
    QFont courier(QStringLiteral("Courier New"));
    courier.setPixelSize(21);
    courier.setBold(true);
    lblGR->setFont(courier);
    lblGR->setAlignment(Qt::AlignHCenter);
    lblGR->adjustSize();
    lblGR->hide();
}

void Base::SetPrompt() {
    lblGR->setCaption(QStringLiteral("Get Ready\r\n(Hold down mouse button)"));
}

void Base::ResetBase() {
    baseMoving = false;
    caveHeld = false;
    imgBase->hide();
    game::setLeft(*imgBase, BaseParked);
}

void Base::CallBase(Ladder& ladder, Soldiers& soldiers) {
    ladder.retract();
    caveHeld = true;
    baseMoving = true;
    game::setLeft(*imgBase, BaseEntry);
    soldiers.travelWithBase(BaseEntry);
    imgBase->show();
}

void Base::MoveBase() {
    if (baseMoving)
        game::setLeft(*imgBase, imgBase->x() - game::CaveWindow::Pitch);
}

bool Base::HoldCave(const QWidget& newest) {
    if (!caveHeld)
        return false;
    // The newest column keeps its top: the cave's profile repeats into a level stretch.
    if (imgBase->x() == CaveReleased)
        caveHeld = false;
    if (imgBase->x() == NewestColumnLeft)
        game::setTop(*imgBase, newest.y() + BaseOnFloor);
    return true;
}

bool Base::underCraft() const {
    return imgBase->x() == BaseUnderCraft;
}

void Base::BeginLanding(Ladder& ladder) {
    unloadTicks = 0;
    ladder.extend();
}

void Base::BaseOutOfPlay() {
    if (imgBase->x() == BaseGone)
        baseMoving = false;
}

bool Base::aboveLandingHeight(const QWidget& craft, const QWidget& shp1) const {
    return craft.y() < shp1.y() + LandingTop;
}

void Base::Landing(const QWidget& craft, const QWidget& shp1, const Ladder& ladder,
                   Soldiers& soldiers) {
    const int below = craft.y() - shp1.y();
    if (below >= LandingBandTop && below <= LandingBandBottom)
        landed = true;
    if (landed && !ladder.extending() && !unloading) {
        unloading = true;
        soldiers.startUnloading(ladder.top());
    }
}

bool Base::Unloading(Soldiers& soldiers) {
    if (unloadTicks < ClimbDownTicks) {
        soldiers.climbDown();
    } else {
        soldiers.hideClimber();
        lblGR->show();
    }
    if (++unloadTicks != UnloadTicks)
        return false;
    unloadTicks = 0;
    landed = false;
    lblGR->hide();
    unloading = false;
    return true;
}

} // namespace game2
