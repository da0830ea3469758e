// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/game2/Base.h"

#include "core/CaveForm.h"
#include "core/Moves.h"
#include "core/game2/Ladder.h"
#include "core/game2/Soldiers.h"

namespace core::game2 {

namespace {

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

void Base::makeBase(Controls& form) {
    imgBase = &form.addPicture("imgBase", 480, 104, 150, 47, Art::Base);
    imgBase->hide();
}

void Base::makePrompt(Controls& form) {
    lblGR = &form.addLabel("lblGR", 200, 96, "(Hold down mouse button)", Blue);
    lblGR->setFont({Font::Face::CourierNew, 21, true});
    lblGR->setAlignment(Align::HCenter);
    lblGR->hide();
}

void Base::SetPrompt() {
    lblGR->setCaption("Get Ready\r\n(Hold down mouse button)");
}

void Base::ResetBase() {
    baseMoving = false;
    caveHeld = false;
    imgBase->hide();
    setLeft(*imgBase, BaseParked);
}

void Base::CallBase(Ladder& ladder, Soldiers& soldiers) {
    ladder.retract();
    caveHeld = true;
    baseMoving = true;
    setLeft(*imgBase, BaseEntry);
    soldiers.travelWithBase(BaseEntry);
    imgBase->show();
}

void Base::MoveBase() {
    if (baseMoving)
        setLeft(*imgBase, imgBase->x() - CaveForm::Pitch);
}

bool Base::HoldCave(const Shape& newest) {
    if (!caveHeld)
        return false;
    // The newest column keeps its top: the cave's profile repeats into a level stretch.
    if (imgBase->x() == CaveReleased)
        caveHeld = false;
    if (imgBase->x() == NewestColumnLeft)
        setTop(*imgBase, newest.y() + BaseOnFloor);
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

bool Base::aboveLandingHeight(const Picture& craft, const Shape& shp1) const {
    return craft.y() < shp1.y() + LandingTop;
}

void Base::Landing(const Picture& craft, const Shape& shp1, const Ladder& ladder,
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

void Base::visitFields(FieldVisitor& visitor) {
    visitor.field("caveHeld", caveHeld);
    visitor.field("baseMoving", baseMoving);
    visitor.field("landed", landed);
    visitor.field("unloading", unloading);
    visitor.field("unloadTicks", unloadTicks);
}

} // namespace core::game2
