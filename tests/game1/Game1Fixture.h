#pragma once

#include "support/GameAccess.h"
#include "support/GameFixture.h"

#include <QString>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace ui {
class Picture;
class Shape;
} // namespace ui

// The Game 1 window reached as a player reaches it: "Pilot" signs in with the
// Ready Room's Game 1 button. The clock stands at 0 when the run starts, so
// the ticks of a run fall on whole multiples of 100 ms. Unless a test scripts
// its draws, every draw is 0: a straight cave and blocks re-entering at Top 0.
class Game1Test : public testing_support::GameFixture {
protected:
    Game1Test();

    static constexpr const char* User = "Pilot";
    static constexpr const char* Pass = testing_support::TestPass;

    // An account for Pilot whose stored Game 1 best is `best`.
    void seedAccount(std::int32_t best);
    // Signs in with the Game 1 button, with a new account unless one is seeded.
    void openGame1();
    // The Game 1 best that scores.ini holds for Pilot, unsealed.
    std::int32_t savedBest() const;

    // Runs until the flying craft crashes; the number of 100 ms periods taken.
    int ticksToCrash(int limit = 100);
    // Runs until the crashed craft comes to rest.
    void ticksToRest(int limit = 100);
    // Holds the button while the craft is below Top `level` and lets go above it.
    void steadyTick(int level);

    // The step of the next scroll draw: a draw whose last two digits divide by 7 to it.
    void pushStep(int step);

    static testing_support::CaveAccess game();
    static ui::Shape& column(int n);
    static ui::Picture& holder(const QString& name);
    // True when the craft shows the picture of the holder `name`.
    static bool craftShows(const QString& name);

    // The left button over the window; a press while held changes nothing.
    void press();
    void release();

private:
    bool held_ = false;
};
