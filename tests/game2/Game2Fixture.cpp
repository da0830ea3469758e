// SPDX-License-Identifier: GPL-3.0-or-later
#include "Game2Fixture.h"

#include "app/uWelcome.h"
#include "game2/uSkar2.h"
#include "support/WindowAccess.h"

#include <string>
#include <vector>

namespace {

// Opens the Game 2 window through the Ready Room and answers the wire cutter offer on the way. The
// expected box is queued before the click, because the offer appears while that click is being
// handled. After it, openGame2 checks both that fmSkar2 is the one visible window and that the
// queued box was really shown.
const QString CutterOffer = QString::fromLatin1(core::CutterOffer);

} // namespace

Game2Test::Game2Test() : GameFixture(User, testing_support::TestPass, testing_support::Game::Two) {}

void Game2Test::expectCutterOffer(bool accept) {
    testing_support::ExpectedBox box;
    box.kind = ui::MsgKind::Confirm;
    box.text = CutterOffer;
    box.buttons = {ui::MsgButton::Yes, ui::MsgButton::No};
    box.answer = accept ? ui::MsgButton::Yes : ui::MsgButton::No;
    // Runs while the box is still up, the one moment when the state behind it can be checked.
    box.whileOpen = [] {
        // The offer comes before the run: neither timer runs behind it.
        EXPECT_FALSE(game().tmrV().enabled());
        EXPECT_FALSE(game().tmrH().enabled());
    };
    dialogs.expect(std::move(box));
}

void Game2Test::openGame2(bool cutters) {
    seedNewAccount();
    expectCutterOffer(cutters);
    testing_support::readyRoom().sbG2()->click();
    ASSERT_EQ(std::vector<std::string>{"fmSkar2"}, visibleWindows());
    ASSERT_TRUE(dialogs.allShown());
}

testing_support::Game2Access Game2Test::game() {
    return testing_support::Game2Access(*fmSkar2);
}
