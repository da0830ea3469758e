// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

namespace testing_support {

enum class Game { One, Two };

// What the two games play differently of the rules they share.
struct GameRules {
    Game game;
    const char* name;
    int stepDivisor;   // the scroll's step is a draw's last two digits divided by it
    int block2Parked;  // block 2's left at the start of a run
    int blockReturn;   // where a block that has left at -30 comes back
    int scoreLeft;     // the left of the score labels
    int pointsPerTick; // a flying tick's score: 30, or half the distance's 30
};

inline constexpr GameRules Game1Rules{Game::One, "Game1", 7, 1080, 720, 596, 30};
inline constexpr GameRules Game2Rules{Game::Two, "Game2", 8, 1140, 780, 588, 15};

inline const GameRules& rulesOf(Game game) {
    return game == Game::One ? Game1Rules : Game2Rules;
}

} // namespace testing_support
