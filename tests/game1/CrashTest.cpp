// SPDX-License-Identifier: GPL-3.0-or-later
#include "Game1Fixture.h"
#include "app/uWelcome.h"
#include "game1/uSkar.h"
#include "store/ScoreFile.h"

#include <optional>

namespace {

using Names = std::vector<std::string>;
using testing_support::Stamp;
using testing_support::stampOf;

} // namespace

class CrashTest : public Game1Test {};

namespace {

class LeaveTest : public Game1Test, public ::testing::WithParamInterface<ui::MsgButton> {};

} // namespace

TEST_P(LeaveTest, LeavingWritesTheSealedBestAndShowsTheReadyRoom) {
    // Abort, or the box closed from its title bar, writes the better best to
    // scores.ini under "Score1" and leaves the Ready Room as the only window.
    openGame1();
    expectDeathBox(GetParam(), [this] { EXPECT_EQ(Names{"fmSkar"}, visibleWindows()); });
    playUntilTheBox();
    EXPECT_EQ(300, savedBest());
    EXPECT_EQ(Names{"fmWelcome"}, visibleWindows());
}

INSTANTIATE_TEST_SUITE_P(Game1, LeaveTest,
                         ::testing::Values(ui::MsgButton::Abort, ui::MsgButton::None),
                         [](const auto& info) {
                             return info.param == ui::MsgButton::Abort ? "Abort" : "BoxClosed";
                         });

TEST_F(CrashTest, AVisitThatOnlyMatchesTheStoredBestWritesNothing) {
    // An equal or lower Best Ever leaves scores.ini untouched.
    seedAccount(300);
    const Stamp before = stampOf(scoresIni());
    openGame1();
    expectDeathBox(ui::MsgButton::Retry);
    playUntilTheBox(); // 300, equal
    press();
    expectDeathBox(ui::MsgButton::Abort);
    playUntilTheBox(); // 240
    release();
    EXPECT_EQ(Names{"fmWelcome"}, visibleWindows());
    EXPECT_TRUE(before == stampOf(scoresIni())) << "scores.ini was rewritten";
    EXPECT_EQ(300, savedBest());
}

TEST_F(CrashTest, AFailedSaveShowsTheErrorAndStillReturnsToTheReadyRoom) {
    // The write fails with "Unable to write to <path>"; the player is taken
    // back to the Ready Room all the same.
    openGame1();
    std::optional<testing_support::ReadOnlyDir> readOnly;
    readOnly.emplace(dir.path());
    expectDeathBox(ui::MsgButton::Abort);
    dialogs.expectError(QString::fromStdString("Unable to write to " + scoresIni().string()),
                        "Skarrow");
    playUntilTheBox();
    EXPECT_EQ(Names{"fmWelcome"}, visibleWindows());
    readOnly.reset();
    EXPECT_EQ(0, savedBest());
}

TEST_F(CrashTest, ABestEverAboveTheLargestSealableScoreIsSavedAsThatScore) {
    // 21474836 is the largest best with a sealed form.
    openGame1();
    expectDeathBox(ui::MsgButton::Abort,
                   [] { game().lblEver()->setCaption("Best Ever: 30000000"); });
    playUntilTheBox();
    EXPECT_EQ(21474836, savedBest());
}

TEST_F(CrashTest, AStoredBestWithBadCheckDigitsShowsZeroAndAnyScoreIsSaved) {
    // A damaged "Score1" unseals to 0; the first run that scores replaces it.
    seedAccount(500);
    store::ScoreFile(scoresIni()).WriteString(User, "Score1", "12345");
    openGame1();
    EXPECT_EQ(0, game().storedBest());
    EXPECT_EQ("Best Ever: 0", game().lblEver()->caption());
    expectDeathBox(ui::MsgButton::Abort);
    playUntilTheBox();
    EXPECT_EQ(300, savedBest());
}

TEST_F(CrashTest, ACloseRequestIsRefusedAndTheRunGoesOn) {
    // The game window cannot be closed; only the end-of-run box leads away.
    openGame1();
    ticks(2);
    EXPECT_FALSE(fmSkar->close());
    EXPECT_EQ(Names{"fmSkar"}, visibleWindows());
    ticks();
    EXPECT_EQ(90, game().score());
}
