#pragma once

#include "support/GameAccess.h"
#include "support/GameFixture.h"

#include <QPoint>
#include <QString>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace ui {
class Picture;
class Shape;
} // namespace ui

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
    static constexpr const char* Pass = testing_support::TestPass;

    // An account for P whose stored Game 2 best is `best`.
    void seedAccount(std::int32_t best);
    // The wire-cutter offer, answered Yes when `accept`.
    void expectCutterOffer(bool accept);
    // Signs in with the Game 2 button and answers the offer.
    void openGame2(bool cutters = false);
    // The Game 2 best that scores.ini holds for P, unsealed.
    std::int32_t savedBest() const;

    // Every field and control as Reset leaves them, the cave rising or not;
    // the blocks' tops are what the last run left.
    void expectRunStart(bool rising);
    // Puts the craft (and the ladder hanging from it) at `top`, then one period.
    void tickAt(int top);
    // Holds the button while the craft is below `level` and lets go above it.
    void steadyTick(int level);
    // Runs until the flying craft crashes; the number of periods taken.
    int ticksToCrash(int limit = 200);
    // Plays until every scripted box has been shown.
    void playUntilTheBox(int limit = 400);

    // The step of the next scroll draw: a draw whose last two digits divide by 8 to it.
    void pushStep(int step);

    static testing_support::Game2Access game();
    static ui::Shape& column(int n);
    static ui::Picture& holder(const QString& name);
    static bool craftShows(const QString& name);
    // Moves the craft and keeps the ladder's top 23 pixels below it.
    static void placeCraft(int top);
    // Every column's Top.
    static void setColumns(int top);

    // The left button, pressed and released over the middle of the window
    // through the window system, so the press lands on whatever lies there.
    void press();
    void release();
    void pressAt(QPoint at, Qt::MouseButton button = Qt::LeftButton);
    void releaseAt(QPoint at, Qt::MouseButton button = Qt::LeftButton);

private:
    bool held_ = false;
};
