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

TEST_F(CrashTest, TheExplosionPlaysEvery200MsThenTheWreckAndTheBoxAbortGoesHome) {
    // From the first scroll after the craft rests: imgB0 ... imgB3 at 65 x 45,
    // then the wreck at 65 x 35 and the box with both timers stopped; Abort
    // saves the better best and leaves the Ready Room as the only window.
    openGame1();
    ASSERT_EQ(10, ticksToCrash());
    ticks();
    ASSERT_FALSE(game().tmrV().enabled());
    const int restTop = game().imgSkar()->y();
    expectDeathBox(ui::MsgButton::Abort, [&] {
        EXPECT_TRUE(craftShows("imgD"));
        EXPECT_EQ((core::Rect{16, restTop, 65, 35}), game().imgSkar()->geometry());
        EXPECT_FALSE(game().tmrH().enabled());
        EXPECT_FALSE(game().tmrV().enabled());
        EXPECT_EQ(100, game().tmrH().interval());
        EXPECT_EQ(4, game().frame());
        EXPECT_EQ(Names{"fmSkar"}, visibleWindows());
    });
    const char* fireball[] = {"imgB0", "imgB0", "imgB1", "imgB1",
                              "imgB2", "imgB2", "imgB3", "imgB3"};
    for (int t = 0; t < 8; ++t) {
        ticks();
        SCOPED_TRACE(t);
        EXPECT_TRUE(craftShows(fireball[t]));
        EXPECT_EQ((core::Rect{16, restTop, 65, 45}), game().imgSkar()->geometry());
        EXPECT_EQ(t / 2, game().frame());
        ASSERT_FALSE(dialogs.allShown());
    }
    ticks();
    EXPECT_TRUE(dialogs.allShown());
    EXPECT_EQ(300, savedBest());
    EXPECT_EQ(Names{"fmWelcome"}, visibleWindows());
}

TEST_F(CrashTest, ClosingTheBoxActsAsAbort) {
    // The box closed from its title bar answers no button: the same as Abort.
    openGame1();
    expectDeathBox(ui::MsgButton::None);
    playUntilTheBox();
    EXPECT_EQ(300, savedBest());
    EXPECT_EQ(Names{"fmWelcome"}, visibleWindows());
}

TEST_F(CrashTest, RetryKeepsTheBestLabelsAndAbortSavesTheHigherBestAfterAWeakerRun) {
    // Retry restarts the run but keeps "Best:" and "Best Ever:"; the Best Ever
    // label carries run 1's 300 past run 2's 240 into the save, and the next
    // visit reads it back.
    openGame1();
    pushStep(5); // bends the cave, which Retry straightens again
    expectDeathBox(ui::MsgButton::Retry);
    playUntilTheBox();
    EXPECT_TRUE(game().tmrV().enabled());
    EXPECT_TRUE(game().tmrH().enabled());
    EXPECT_EQ(100, game().tmrH().interval());
    EXPECT_TRUE(game().alive());
    EXPECT_TRUE(game().buttonUp());
    EXPECT_EQ(5, game().vSpeed());
    EXPECT_EQ(0, game().score());
    EXPECT_EQ(0, game().frame());
    EXPECT_EQ((core::Rect{16, 72, 65, 35}), game().imgSkar()->geometry());
    EXPECT_TRUE(craftShows("img0"));
    EXPECT_EQ(0, game().shpBlock1()->x());
    EXPECT_EQ(1080, game().shpBlock2()->x());
    EXPECT_TRUE(game().shpBlock1()->isHidden());
    EXPECT_TRUE(game().shpBlock2()->isHidden());
    for (int n = 1; n <= 23; ++n)
        EXPECT_EQ(25, column(n).y()) << n;
    EXPECT_EQ("Score: 0", game().lblScore()->caption());
    EXPECT_EQ("Best: 300", game().lblBest()->caption());
    EXPECT_EQ("Best Ever: 300", game().lblEver()->caption());

    press();
    EXPECT_EQ(8, ticksToCrash());
    release();
    EXPECT_EQ("Score: 240", game().lblScore()->caption());
    expectDeathBox(ui::MsgButton::Abort);
    playUntilTheBox();
    EXPECT_EQ("Best Ever: 300", game().lblEver()->caption());
    EXPECT_EQ(300, savedBest());

    game().lblEver()->setCaption("Best Ever: 0");
    openGame1();
    EXPECT_EQ(300, game().storedBest());
    EXPECT_EQ("Best Ever: 300", game().lblEver()->caption());
    EXPECT_EQ("Best: 300", game().lblBest()->caption());
}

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
