// SPDX-License-Identifier: GPL-3.0-or-later
#include "Soldiers.h"

#include "Base.h"
#include "Ladder.h"
#include "assets/Art.h"
#include "game/CaveWindow.h"
#include "game/Collision.h"
#include "game/Moves.h"
#include "store/Codecs.h"
#include "ui/Images.h"

#include <charconv>
#include <cmath>
#include <string>

namespace game2 {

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

// The number a caption holds from character `from` (counted from 1) on, read
// as a real number with the regional decimal separator and blanks around it;
// 0 when that text is not a number.
long double captionReal(const ui::Label& label, int from) {
    const QByteArray caption = label.caption().mid(from - 1).toLatin1();
    std::int32_t whole = 0;
    if (store::TryParseInt32(std::string_view(caption.constData(), caption.size()), whole))
        return whole; // the usual case, without a look-up of the regional settings
    // The separator is one byte, "." when the regional one is not.
    const char separator = store::SystemDecimalSeparator().front();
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

QString realText(long double value) {
    return QString::fromLatin1(store::RealToText(value).c_str());
}

ui::Picture* soldierPicture(QWidget& window, const char* name, QRect place, const char* file) {
    auto* picture = new ui::Picture(&window, QString::fromLatin1(name), place);
    picture->setImage(ui::loadPicture(QString::fromLatin1(file)));
    return picture;
}

} // namespace

void Soldiers::make(QWidget& window) {
    imgS = soldierPicture(window, "imgS", QRect(300, 148, 25, 35), skarrow::art::S);
    imgSC = soldierPicture(window, "imgSC", QRect(226, 136, 25, 35), skarrow::art::SC);
    imgSC->hide();
}

void Soldiers::useLabels(ui::Label& saved, ui::Label& carried) {
    lblSold = &saved;
    lblSSkar = &carried;
}

void Soldiers::ResetSoldiers() {
    lblSSkar->setCaption(QString::fromLatin1(CarriedText) + QLatin1Char('0'));
    lblSold->setCaption(QString::fromLatin1(SavedAtStart) + QLatin1Char('0'));
    game::setLeft(*imgS, SoldierStart);
    imgS->show();
    soldierClimbing = false;
    soldiersCarried = 0;
    game::setLeft(*imgSC, SoldierParked);
}

void Soldiers::MoveSoldier() {
    game::setLeft(*imgS, imgS->x() - game::CaveWindow::Pitch);
}

void Soldiers::ReturnSoldier(int newestTop) {
    if (imgS->x() == -game::CaveWindow::Pitch)
        game::setLeft(*imgS, NewestColumnLeft);
    if (imgS->x() == NewestColumnLeft) {
        game::setTop(*imgS, newestTop + SoldierOnFloor);
        imgS->show();
    }
}

void Soldiers::Rescue(const QWidget& craft, Ladder& ladder, Base& base) {
    // Both tests look at the pictures' rectangles, shown or not.
    if (game::BHit(craft, *imgSC))
        SoldierArrives(ladder, base);
    if (soldierClimbing)
        Climb(ladder.top());
    if (game::BHit(ladder.picture(), *imgS) && !base.inPlay())
        PickUp(ladder.top());
}

void Soldiers::SoldierArrives(Ladder& ladder, Base& base) {
    game::setLeft(*imgSC, SoldierParked);
    imgSC->hide();
    soldierClimbing = false;
    soldiersCarried += PickUpCounts;
    lblSSkar->setCaption(QString::fromLatin1(CarriedText) + realText(std::trunc(soldiersCarried)));
    if (soldiersCarried == SoldiersForBase)
        base.CallBase(ladder, *this);
}

void Soldiers::Climb(int ladderTop) {
    climbOffset -= ClimbStep;
    game::setTop(*imgSC, ladderTop - climbOffset);
}

void Soldiers::PickUp(int ladderTop) {
    imgS->hide();
    imgSC->move(SoldierOnLadder, ladderTop - ClimbStart);
    imgSC->show();
    climbOffset = ladderTop - imgS->y();
    soldierClimbing = true;
}

void Soldiers::travelWithBase(int left) {
    game::setLeft(*imgS, left);
}

void Soldiers::hideClimber() {
    imgSC->hide();
}

void Soldiers::startUnloading(int ladderTop) {
    imgSC->move(SoldierOnLadder, ladderTop);
    imgSC->show();
}

void Soldiers::climbDown() {
    game::setTop(*imgSC, imgSC->y() + ClimbDownStep);
}

void Soldiers::DropOff() {
    lblSSkar->setCaption(QString::fromLatin1(CarriedText) + QLatin1Char('0'));
    const long double saved = captionReal(*lblSold, SavedFrom) + soldiersCarried;
    lblSold->setCaption(QString::fromLatin1(SavedAfterDropOff) + realText(saved));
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
    store::TryParseInt32(store::RealToText(soldiersCarried * CarriedWorth), worth);
    return worth;
}

} // namespace game2
