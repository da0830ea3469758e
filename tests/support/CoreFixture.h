// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "CoreAccess.h"
#include "Games.h"
#include "ScriptedHost.h"
#include "core/Clock.h"
#include "core/game1/SkarForm.h"
#include "core/game2/Skar2Form.h"

#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <tuple>

namespace testing_support {

// One game's form on a manual clock and a scripted host, as a window shows
// it but without one: no Qt, no files. The Game 1 form is always built, as
// the Game 2 form copies its pictures from it. The clock stands at 0 when a
// run starts, so both timers fall due on whole multiples of 100 ms and one
// period serves a scroll tick and then a vertical tick. Unless a test
// scripts its draws, every draw is 0: a level cave at Top 25 and blocks
// re-entering at Top 0.
class CoreFixture {
protected:
    explicit CoreFixture(Game game);

    // The form's show, as its window's show starts it: Game 2 first offers
    // the cutters (accepted when `cutters`), with neither timer running.
    void show(bool cutters = false);

    core::CaveForm& form() const;
    CaveAccess game() const { return CaveAccess(form()); }
    // Game 2 only.
    Game2Access game2() const;
    const GameRules& rules() const { return rulesOf(game_); }
    bool isGame2() const { return game_ == Game::Two; }

    // The "You Died" box, answered with `answer`; `whileOpen` runs inside it.
    void expectDeathBox(core::Answer answer, std::function<void()> whileOpen = {});

    // Advances the clock by n periods of 100 ms.
    void ticks(int n = 1);
    // Runs until the flying craft crashes; the number of periods taken.
    int ticksToCrash(int limit = 200);
    // Runs until the crashed craft comes to rest.
    void ticksToRest(int limit = 100);
    // Plays until every scripted question has been asked.
    void playUntilTheBox(int limit = 400);
    // Holds the button while the craft is below Top `level` and lets go above it.
    void steadyTick(int level);
    // The step of the next scroll draw: a draw whose last two digits divide
    // by the game's divisor to it.
    void pushStep(int step);

    // The left button on the form; the window passes every press but those
    // on a shown lblWC.
    void press();
    void release();
    // The space bar's release.
    void spaceUp();

    core::Shape& column(int n) const;
    core::Picture& holder(const std::string& name) const;
    // True when the craft shows the picture of the holder `name`.
    bool craftShows(const std::string& name) const;
    // Puts the craft at `top`, in Game 2 with the ladder 23 below it.
    void placeCraft(int top) const;
    // Puts the craft at `top`, then one period.
    void tickAt(int top);
    // Every column's Top.
    void setColumns(int top) const;
    // Game 2: every field and control as Reset leaves them, the cave rising
    // or not; the blocks' tops are what the last run left.
    void expectRunStart(bool rising);

    core::ManualClock clock;
    ScriptedHost host;
    DrawScript& random = host.draws;

private:
    Game game_;
    std::unique_ptr<core::SkarForm> game1_;
    std::unique_ptr<core::Skar2Form> game2_;
};

// A test of one game, and a table of rows `Row` in one game.
template <Game G> class OneGame : public CoreFixture, public ::testing::Test {
protected:
    OneGame() : CoreFixture(G) {}
};
template <Game G, class Row>
class OneGameTable : public CoreFixture, public ::testing::TestWithParam<Row> {
protected:
    OneGameTable() : CoreFixture(G) {}
};
using Game1Core = OneGame<Game::One>;
using Game2Core = OneGame<Game::Two>;
template <class Row> using Game1Table = OneGameTable<Game::One, Row>;
template <class Row> using Game2Table = OneGameTable<Game::Two, Row>;

// A rule both games share: a test over the two games.
class BothGames : public CoreFixture, public ::testing::TestWithParam<GameRules> {
protected:
    BothGames() : CoreFixture(GetParam().game) {}
};

// A table of rows `Row`, each played in both games.
template <class Row>
class BothGamesTable : public CoreFixture,
                       public ::testing::TestWithParam<std::tuple<GameRules, Row>> {
protected:
    using Param = std::tuple<GameRules, Row>;
    BothGamesTable() : CoreFixture(std::get<0>(::testing::TestWithParam<Param>::GetParam()).game) {}
    static const Row& row() { return std::get<1>(::testing::TestWithParam<Param>::GetParam()); }
};

// A table whose rows each name their game in `rules`.
template <class Row> class PerGameTable : public CoreFixture, public ::testing::TestWithParam<Row> {
protected:
    PerGameTable() : CoreFixture(::testing::TestWithParam<Row>::GetParam().rules->game) {}
};

inline const auto Games = ::testing::Values(Game1Rules, Game2Rules);

// Names a test over the games after the game, and one of a table after the
// game and the row's name.
inline std::string gameName(const ::testing::TestParamInfo<GameRules>& info) {
    return info.param.name;
}
template <class Row>
std::string gameRowName(const ::testing::TestParamInfo<std::tuple<GameRules, Row>>& info) {
    return std::string(std::get<0>(info.param).name) + "_" + std::get<1>(info.param).name;
}
template <class Row> std::string rowGameName(const ::testing::TestParamInfo<Row>& info) {
    return std::string(info.param.rules->name) + "_" + info.param.name;
}

} // namespace testing_support
