// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/game2/Soldiers.h"

#include "common/NumberText.h"
#include "core/CaveForm.h"
#include "core/Collision.h"
#include "core/Moves.h"
#include "core/game2/Base.h"
#include "core/game2/Ladder.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string>

namespace core::game2 {

namespace {

// The standing soldier's start, beyond the right edge, and the column it
// returns to from -30: a lap of 23 ticks.
constexpr int SoldierStart = 780, NewestColumnLeft = 660;
// Over a column's top: a 35-high soldier on the floor 200 below it.
constexpr int SoldierOnFloor = 165;
// On the ladder the climbing soldier stands at this left; parked at the other
// it cannot touch the craft.
constexpr int SoldierOnLadder = 43, SoldierParked = 200;
// It is put 3 above the ladder's top and climbs 3 a tick, unloads 2 a tick.
constexpr int ClimbStart = 3, ClimbStep = 3, ClimbDownStep = 2;

// Each pick-up is half a soldier; the 15th whole one calls the base.
constexpr double PickUpCounts = 0.5, SoldiersForBase = 15;
// What a soldier adds to the score, carried and saved.
constexpr long double CarriedWorth = 200;
constexpr std::int32_t SavedWorth = 500;

constexpr const char* CarriedText = "Soldiers in Hawk: ";
// The saved count is read back from character 17: the first digit of the
// run's first caption, the blank before the number in every caption a
// drop-off writes.
constexpr const char* SavedAtStart = "Soldiers Saved: ";
constexpr const char* SavedAfterDropOff = "Soldiers Saved : ";
constexpr int SavedFrom = 17;
static_assert(SavedFrom == std::char_traits<char>::length(SavedAtStart) + 1);
static_assert(SavedFrom == std::char_traits<char>::length(SavedAfterDropOff));

} // namespace

// The number a caption holds from character `from` (counted from 1) on, read
// as a real number with the player's decimal separator and blanks around it;
// 0 when that text is not a number.
long double Soldiers::captionReal(const Label& label, int from) const {
    const std::string& full = label.caption();
    const std::string_view caption =
        std::string_view(full).substr(std::min(full.size(), static_cast<std::size_t>(from - 1)));
    std::int32_t whole = 0;
    if (common::TryParseInt32(caption, whole))
        return whole; // the usual case
    // The separator is one byte, "." when the player's is not.
    const char separator = separator_.size() == 1 ? separator_.front() : '.';
    std::string text;
    for (const char c : caption)
        text += c == separator ? '.' : c;
    const std::size_t first = text.find_first_not_of(' ');
    const std::size_t last = text.find_last_not_of(' ');
    if (first == std::string::npos)
        return 0;
    double value = 0;
    const char* end = text.data() + last + 1;
    const auto [stop, error] = std::from_chars(text.data() + first, end, value);
    if (error != std::errc() || stop != end)
        return 0;
    return value;
}

std::string Soldiers::realText(long double value) const {
    return common::RealToText(value, separator_);
}

void Soldiers::make(Controls& form, std::string decimalSeparator) {
    imgS = &form.addPicture("imgS", 300, 148, 25, 35, Art::S);
    imgSC = &form.addPicture("imgSC", 226, 136, 25, 35, Art::SC);
    imgSC->hide();
    separator_ = std::move(decimalSeparator);
}

void Soldiers::useLabels(Label& saved, Label& carried) {
    lblSold = &saved;
    lblSSkar = &carried;
}

void Soldiers::ResetSoldiers() {
    lblSSkar->setCaption(std::string(CarriedText) + '0');
    lblSold->setCaption(std::string(SavedAtStart) + '0');
    setLeft(*imgS, SoldierStart);
    imgS->show();
    soldierClimbing = false;
    soldiersCarried = 0;
    setLeft(*imgSC, SoldierParked);
}

void Soldiers::MoveSoldier() {
    setLeft(*imgS, imgS->x() - CaveForm::Pitch);
}

void Soldiers::ReturnSoldier(int newestTop) {
    if (imgS->x() == -CaveForm::Pitch)
        setLeft(*imgS, NewestColumnLeft);
    if (imgS->x() == NewestColumnLeft) {
        setTop(*imgS, newestTop + SoldierOnFloor);
        imgS->show();
    }
}

void Soldiers::Rescue(const Picture& craft, Ladder& ladder, Base& base) {
    // Both tests look at the pictures' rectangles, shown or not.
    if (BHit(craft, *imgSC))
        SoldierArrives(ladder, base);
    if (soldierClimbing)
        Climb(ladder.top());
    if (BHit(ladder.picture(), *imgS) && !base.inPlay())
        PickUp(ladder.top());
}

void Soldiers::SoldierArrives(Ladder& ladder, Base& base) {
    setLeft(*imgSC, SoldierParked);
    imgSC->hide();
    soldierClimbing = false;
    soldiersCarried += PickUpCounts;
    lblSSkar->setCaption(CarriedText + realText(std::trunc(soldiersCarried)));
    if (soldiersCarried == SoldiersForBase)
        base.CallBase(ladder, *this);
}

void Soldiers::Climb(int ladderTop) {
    climbOffset -= ClimbStep;
    setTop(*imgSC, ladderTop - climbOffset);
}

void Soldiers::PickUp(int ladderTop) {
    imgS->hide();
    imgSC->move(SoldierOnLadder, ladderTop - ClimbStart);
    imgSC->show();
    climbOffset = ladderTop - imgS->y();
    soldierClimbing = true;
}

void Soldiers::travelWithBase(int left) {
    setLeft(*imgS, left);
}

void Soldiers::hideClimber() {
    imgSC->hide();
}

void Soldiers::startUnloading(int ladderTop) {
    imgSC->move(SoldierOnLadder, ladderTop);
    imgSC->show();
}

void Soldiers::climbDown() {
    setTop(*imgSC, imgSC->y() + ClimbDownStep);
}

void Soldiers::DropOff() {
    lblSSkar->setCaption(std::string(CarriedText) + '0');
    const long double saved = captionReal(*lblSold, SavedFrom) + soldiersCarried;
    lblSold->setCaption(SavedAfterDropOff + realText(saved));
    soldiersCarried = 0;
}

std::int32_t Soldiers::savedWorth() const {
    // Read as a real number and truncated, so that a count written with a
    // fraction still counts its whole soldiers instead of reading as 0.
    return static_cast<std::int32_t>(captionReal(*lblSold, SavedFrom)) * SavedWorth;
}

std::int32_t Soldiers::carriedWorth() const {
    // Written as text and read back as a whole number, as the rule says.
    std::int32_t worth = 0;
    common::TryParseInt32(realText(soldiersCarried * CarriedWorth), worth);
    return worth;
}

void Soldiers::visitFields(FieldVisitor& visitor) {
    visitor.field("separator", separator_);
    visitor.field("soldierClimbing", soldierClimbing);
    visitor.field("climbOffset", climbOffset);
    visitor.field("soldiersCarried", soldiersCarried);
}

} // namespace core::game2
