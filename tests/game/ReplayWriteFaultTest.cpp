// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/uWelcome.h"
#include "game1/uSkar.h"
#include "support/GameFixture.h"
#include "support/WindowAccess.h"

#include <filesystem>
#include <string>
#include <vector>

using testing_support::CaveAccess;
using testing_support::Game;
using testing_support::GameFixture;
namespace fs = std::filesystem;

namespace {

class ReplayWriteFault : public GameFixture {
protected:
    ReplayWriteFault() : GameFixture("Pilot", testing_support::TestPass, Game::One) {}

    QString unableToWrite(const char* kind) const {
        return QString::fromStdString(
            "Unable to write to " + fs::absolute(dir.path() / "replays" /
                                                 ("game1-" + std::string(kind) + "-pilot.skreplay"))
                                        .string());
    }

    // The box for a replay that was not written, next after the end-of-run
    // box (the script keeps the order): the crashed run is still on show,
    // with no timer running behind the box.
    void expectUnableToWrite(const char* kind) {
        testing_support::ExpectedBox box;
        box.kind = ui::MsgKind::Error;
        box.caption = QStringLiteral("Skarrow");
        box.text = unableToWrite(kind);
        box.whileOpen = [this] {
            EXPECT_FALSE(CaveAccess(window()).alive());
            EXPECT_FALSE(CaveAccess(window()).tmrV().enabled());
            EXPECT_FALSE(CaveAccess(window()).tmrH().enabled());
        };
        dialogs.expect(std::move(box));
    }
};

} // namespace

// A folder that cannot be written shows "Unable to write to <path>" once a
// visit, after the end-of-run answer, and nothing else is lost: the better
// best is in scores.ini. The next visit shows it once again.
TEST_F(ReplayWriteFault, AnUnwritableFolderShowsTheBoxOnceAVisitAndTheBestIsStillSaved) {
    seedAccount(10);
    testing_support::WriteBytes(dir.path() / "replays", "a file where the folder goes");

    expectDeathBox(ui::MsgButton::Retry);
    expectUnableToWrite("last");
    expectDeathBox(ui::MsgButton::Retry);
    expectDeathBox(ui::MsgButton::Abort); // the last run and the best fail again: no box
    testing_support::readyRoom().sbG1()->click();
    playUntilTheBox(2'000);
    ticks();
    EXPECT_EQ(std::vector<std::string>{"fmWelcome"}, visibleWindows());
    const std::int32_t best = savedBest();
    EXPECT_GT(best, 10);

    // Abort straight away: the box now shows as the window leaves.
    expectDeathBox(ui::MsgButton::Abort);
    expectUnableToWrite("last");
    testing_support::readyRoom().sbG1()->click();
    playUntilTheBox();
    ticks();
    EXPECT_EQ(std::vector<std::string>{"fmWelcome"}, visibleWindows());
    EXPECT_EQ(best, savedBest());
}
