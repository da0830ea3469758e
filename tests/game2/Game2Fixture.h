// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "support/GameFixture.h"

// The Game 2 window reached as a player reaches it: "P", a one-character name
// that only the Game 2 button accepts, signs in with it and answers the wire
// cutter offer. The clock stands at 0 when the run starts, so both timers fall
// due on whole multiples of 100 ms and one period serves a scroll tick and then
// a vertical tick. Unless a test scripts its draws, every draw is 0: a level
// cave at Top 25 and blocks re-entering at Top 0.
class Game2Test : public testing_support::GameFixture {
protected:
    Game2Test();

    static constexpr const char* User = "P";

    // The wire-cutter offer, answered Yes when `accept`.
    void expectCutterOffer(bool accept);
    // Signs in with the Game 2 button and answers the offer.
    void openGame2(bool cutters = false);

    static testing_support::Game2Access game();
};
