// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/Controls.h"
#include "core/Fields.h"

namespace testing_support {
class Game2Access;
}

namespace core::game2 {

// The rope ladder under the craft. It hangs 23 below the craft's top, grows
// to 51 and shrinks to 5 by 2 a vertical tick, and falls away from a crashed
// craft.
class Ladder {
public:
    // imgLad at its design place, 5 long.
    void make(Controls& form);

    // A run's start: 5 long, growing, 23 below the craft's top.
    void ResetLadder(int craftTop);
    // Moves with the craft by the craft's step.
    void follow(int step);
    // The vertical tick's growing or shrinking, growing first when both are asked for.
    void LadderLength();
    // Each vertical tick of a crashed craft: the ladder drops 15 more than
    // the craft, shrinks by 10 while higher than 1, and is hidden once it
    // passes the straight passage's floor.
    void FallingLadder();

    // The base is called: back in to 5.
    void retract();
    // Stopped at the base: out to 51 again, for the soldiers to climb down.
    void extend();

    // Longer than 5: only then can it lift a soldier.
    bool isOut() const;
    bool extending() const { return ladderExtending; }
    int top() const { return imgLad->y(); }
    const Picture& picture() const { return *imgLad; }

    // For a record of a run.
    void visitFields(FieldVisitor& visitor);

private:
    friend class testing_support::Game2Access;

    // A falling ladder shrinks below zero; the view shows nothing then.
    void setLadderHeight(int height);
    int ladderHeight() const { return imgLad->height(); }

    Picture* imgLad = nullptr;
    bool ladderExtending = false;
    bool ladderRetracting = false;
};

} // namespace core::game2
