// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/Controls.h"
#include "core/Fields.h"

#include <cstdint>

namespace testing_support {
class Game2Access;
}

namespace core::game2 {

class Ladder;
class Soldiers;

// The base approach and landing. At the 15th soldier the base comes in
// beyond the right edge over a level stretch of cave, stops the scroll
// under the craft, the craft lands on it and the soldiers climb down; then
// the base moves out of play.
class Base {
public:
    // imgBase, hidden at its design place.
    void makeBase(Controls& form);
    // lblGR, the hidden get-ready prompt.
    void makePrompt(Controls& form);
    // Each show: the prompt's two lines.
    void SetPrompt();

    // A run's start: out of play, hidden, the cave free to drift.
    void ResetBase();
    // The 15th soldier calls the base: the ladder retracts, the standing
    // soldier goes along with the base, and the cave is held level.
    void CallBase(Ladder& ladder, Soldiers& soldiers);
    // The base keeps its place over the cave.
    void MoveBase();
    // While the cave is held the newest column keeps its top and this gives
    // true; the base is set on its floor at 660, and at 540 the cave drifts again.
    bool HoldCave(const Shape& newest);
    // The base's left edge has reached the craft's: the scroll stops here.
    bool underCraft() const;
    // The scroll has stopped: the ladder comes out for the unloading.
    void BeginLanding(Ladder& ladder);
    void BaseOutOfPlay();
    // From the 15th soldier until the base is out at -480.
    bool inPlay() const { return baseMoving; }

    // Stopped at the base the craft is steered: down while this holds, up otherwise.
    bool aboveLandingHeight(const Picture& craft, const Shape& shp1) const;
    // The craft in the landing band sits on the base; with the ladder out the
    // unloading begins.
    void Landing(const Picture& craft, const Shape& shp1, const Ladder& ladder, Soldiers& soldiers);
    bool isLanded() const { return landed; }
    bool isUnloading() const { return unloading; }
    // One vertical tick of the unloading; true on the 20th, when it is over
    // and the scroll goes on.
    bool Unloading(Soldiers& soldiers);

    // For a record of a run.
    void visitFields(FieldVisitor& visitor);

private:
    friend class testing_support::Game2Access;

    Picture* imgBase = nullptr;
    Label* lblGR = nullptr;

    bool caveHeld = false;
    bool baseMoving = false;
    bool landed = false;
    bool unloading = false;
    std::int32_t unloadTicks = 0;
};

} // namespace core::game2
