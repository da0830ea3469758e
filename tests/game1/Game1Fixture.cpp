// SPDX-License-Identifier: GPL-3.0-or-later
#include "Game1Fixture.h"

#include "app/uWelcome.h"
#include "game1/uSkar.h"
#include "support/WindowAccess.h"

#include <string>
#include <vector>

// Opens the Game 1 window by clicking the Ready Room's button, then checks that fmSkar alone is
// visible; game() wraps whatever window fmSkar points to at each call.
Game1Test::Game1Test() : GameFixture(User, testing_support::TestPass, testing_support::Game::One) {}

void Game1Test::openGame1() {
    seedNewAccount();
    testing_support::readyRoom().sbG1()->click();
    ASSERT_EQ(std::vector<std::string>{"fmSkar"}, visibleWindows());
}

testing_support::CaveAccess Game1Test::game() {
    return testing_support::CaveAccess(*fmSkar);
}
