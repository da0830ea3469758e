// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/Controls.h"
#include "core/Fields.h"

#include <cstdint>
#include <string>

namespace testing_support {
class Game2Access;
}

namespace core::game2 {

class Base;
class Ladder;

// The soldiers: one stands on the cave floor and travels with it, the ladder
// lifts it in halves at lefts 60 and 30, it climbs into the craft, and the
// ones carried are set down at the base. "Soldiers in Hawk: " shows the
// carried ones, "Soldiers Saved: " those set down.
class Soldiers {
public:
    // imgS standing and imgSC hidden, at their design places. Saved counts
    // with a fraction are written with `decimalSeparator`, the player's.
    void make(Controls& form, std::string decimalSeparator);
    // lblSold and lblSSkar, which the window makes with its other score labels.
    void useLabels(Label& saved, Label& carried);

    // A run's start: nobody carried or saved, the standing soldier beyond the
    // right edge, the climbing picture parked where it cannot touch the craft.
    void ResetSoldiers();
    // The standing soldier keeps its place over the cave.
    void MoveSoldier();
    // From -30 back to the newest column, where it stands on that column's
    // floor (`newestTop` + 165), drifted as this tick left it.
    void ReturnSoldier(int newestTop);
    // While the ladder is out: the soldier picked up in the last tick arrives
    // in the craft (the 15th calls the base), the one on the ladder climbs,
    // and the ladder lifts a standing soldier it touches unless the base is
    // in play.
    void Rescue(const Picture& craft, Ladder& ladder, Base& base);
    // The base is called: the standing soldier goes along, at its left end.
    void travelWithBase(int left);

    // The falling ladder, and the unloading, hide the climbing soldier.
    void hideClimber();
    // Landed with the ladder out: the soldiers climb down from its top, 2 a tick.
    void startUnloading(int ladderTop);
    void climbDown();
    // The end of the unloading: the carried soldiers join the saved ones.
    void DropOff();

    // What the soldiers add to the score: 500 a whole saved one, 200 a carried one.
    std::int32_t savedWorth() const;
    std::int32_t carriedWorth() const;

    // For a record of a run.
    void visitFields(FieldVisitor& visitor);

private:
    friend class testing_support::Game2Access;

    void SoldierArrives(Ladder& ladder, Base& base);
    void Climb(int ladderTop);
    void PickUp(int ladderTop);

    // The number a caption holds from character `from` on, as a real number.
    long double captionReal(const Label& label, int from) const;
    std::string realText(long double value) const;

    Picture* imgS = nullptr;
    Picture* imgSC = nullptr;
    Label* lblSold = nullptr;
    Label* lblSSkar = nullptr;
    std::string separator_ = ".";

    bool soldierClimbing = false;
    std::int32_t climbOffset = 0;
    double soldiersCarried = 0;
};

} // namespace core::game2
