// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "support/GameFixture.h"

// The Game 1 window reached as a player reaches it: "Pilot" signs in with the
// Ready Room's Game 1 button. The clock stands at 0 when the run starts, so
// the ticks of a run fall on whole multiples of 100 ms. Unless a test scripts
// its draws, every draw is 0: a straight cave and blocks re-entering at Top 0.
class Game1Test : public testing_support::GameFixture {
protected:
    Game1Test();
    // Signs in with the Game 1 button, with a new account unless one is seeded.
    void openGame1();

    static constexpr const char* User = "Pilot";

    static testing_support::CaveAccess game();
};
