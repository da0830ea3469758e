// SPDX-License-Identifier: GPL-3.0-or-later
#include "Game2Fixture.h"
#include "app/uWelcome.h"
#include "game2/uSkar2.h"
#include "store/ScoreFile.h"

#include <optional>
#include <string>

namespace {

using Names = std::vector<std::string>;
using testing_support::Stamp;
using testing_support::stampOf;

struct Save {
    const char* name;
    int seed; // stored best before the visit; -1: a new account
    bool cutters;
    ui::MsgButton answer;
    const char* everAtTheBox; // the Best Ever caption put in place while the box is open
    int saved;
    bool written;
};

class SaveTest : public Game2Test, public ::testing::WithParamInterface<Save> {};

} // namespace

TEST_P(SaveTest, LeavingSavesTheBestEverSealedUnderScore2OnlyWhenItBeatsTheStoredBest) {
    // Abort, or closing the box, writes the Best Ever number when it is
    // greater than the best read at the show, the cutters' reduced score
    // included, and at most 21474836; otherwise scores.ini stays untouched.
    if (GetParam().seed >= 0)
        seedAccount(GetParam().seed);
    openGame2(GetParam().cutters);
    const Stamp before = stampOf(scoresIni());
    const char* ever = GetParam().everAtTheBox;
    expectDeathBox(GetParam().answer, [ever] {
        if (ever)
            game().lblEver()->setCaption(ever);
    });
    playUntilTheBox();
    EXPECT_EQ(Names{"fmWelcome"}, visibleWindows());
    EXPECT_FALSE(game().tmrV().enabled());
    EXPECT_FALSE(game().tmrH().enabled());
    EXPECT_EQ(GetParam().saved, savedBest());
    EXPECT_EQ(GetParam().written, !(before == stampOf(scoresIni())));
}

INSTANTIATE_TEST_SUITE_P(
    Game2, SaveTest,
    ::testing::Values(Save{"NewBest", -1, false, ui::MsgButton::Abort, nullptr, 150, true},
                      Save{"EqualBest", 150, false, ui::MsgButton::Abort, nullptr, 150, false},
                      Save{"BoxClosed", -1, false, ui::MsgButton::None, nullptr, 150, true},
                      Save{"AboveTheLargestSealable", -1, false, ui::MsgButton::Abort,
                           "Best Ever: 30000000", 21474836, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Game2Test, AFailedSaveShowsTheErrorAndStillReturnsToTheReadyRoom) {
    // The write fails with "Unable to write to <path>"; the player is taken
    // back to the Ready Room all the same.
    openGame2();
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
