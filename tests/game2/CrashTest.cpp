// SPDX-License-Identifier: GPL-3.0-or-later
#include "Game2Fixture.h"
#include "app/uWelcome.h"
#include "game2/uSkar2.h"
#include "store/ScoreFile.h"

#include <QTest>
#include <array>
#include <optional>
#include <string>

namespace {

using Names = std::vector<std::string>;
using testing_support::Stamp;
using testing_support::stampOf;

} // namespace

TEST_F(Game2Test, AnUntouchedCraftCrashesRestsExplodesAndAbortSavesItsScore) {
    // The craft hits the floor on the tenth tick (score 300 / 2); the scroll
    // then runs every 200 ms; once the craft rests, imgB0 ... imgB3 follow at
    // 65 x 45, then the wreck at 65 x 35 with both timers stopped and the box;
    // Abort saves the run's best and goes home.
    openGame2();
    ASSERT_EQ(10, ticksToCrash());
    EXPECT_EQ(150, game().score());
    EXPECT_EQ(200, game().tmrH().interval());
    EXPECT_EQ(0, game().frame());
    EXPECT_TRUE(game().tmrV().enabled()) << "the crash tick must not also come to rest";
    ticks();
    ASSERT_FALSE(game().tmrV().enabled());
    EXPECT_EQ(-1, game().frame());
    const int restTop = game().imgSkar()->y();
    EXPECT_EQ(202 - 5, restTop);
    expectDeathBox(ui::MsgButton::Abort, [&] {
        EXPECT_TRUE(craftShows("imgD"));
        EXPECT_EQ((core::Rect{16, restTop, 65, 35}), game().imgSkar()->geometry());
        EXPECT_FALSE(game().tmrH().enabled());
        EXPECT_FALSE(game().tmrV().enabled());
        EXPECT_EQ(100, game().tmrH().interval());
        EXPECT_EQ(4, game().frame());
        EXPECT_EQ(Names{"fmSkar2"}, visibleWindows());
    });
    const char* fireball[] = {"imgB0", "imgB0", "imgB1", "imgB1", "imgB2", "imgB2", "imgB3"};
    for (int t = 0; t < 7; ++t) {
        ticks();
        SCOPED_TRACE(t);
        EXPECT_TRUE(craftShows(fireball[t]));
        EXPECT_EQ((core::Rect{16, restTop, 65, 45}), game().imgSkar()->geometry());
        EXPECT_EQ("Distance: 300", game().lblDist()->caption());
        EXPECT_EQ("Score: 150", game().lblScore()->caption());
    }
    playUntilTheBox();
    EXPECT_EQ(Names{"fmWelcome"}, visibleWindows());
    EXPECT_EQ(150, savedBest());
}

TEST_F(Game2Test, TheFallIgnoresTheButtonStandsTheScoreAndTumbles) {
    // After the crash the speed grows by 5 a tick with the button held, the
    // cave moves every 200 ms, the distance and score stand, and the craft
    // turns through imgD1, imgD2, imgD3, imgD0.
    openGame2();
    press();
    ASSERT_EQ(8, ticksToCrash()); // into the ceiling at Top 18
    ASSERT_EQ(18, game().imgSkar()->y());
    const int crashLeft = game().shpBlock1()->x();
    const int speeds[] = {-4, 1, 6, 11, 12, 12};
    const char* frames[] = {"imgD1", "imgD2", "imgD3", "imgD0"};
    for (int t = 1; t <= 8; ++t) {
        ticks();
        SCOPED_TRACE(t);
        EXPECT_EQ(speeds[std::min(t - 1, 5)], game().vSpeed());
        const int scrolls = t / 2;
        EXPECT_EQ(crashLeft - 30 * scrolls, game().shpBlock1()->x());
        if (t % 2 == 0) {
            EXPECT_TRUE(craftShows(frames[scrolls - 1]));
        }
        EXPECT_EQ(120, game().score());
        EXPECT_EQ("Distance: 240", game().lblDist()->caption());
    }
    release();
}

namespace {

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
                      Save{"NewBestWithCutters", -1, true, ui::MsgButton::Abort, nullptr,
                           150 / 4 * 3, true},
                      Save{"EqualBest", 150, false, ui::MsgButton::Abort, nullptr, 150, false},
                      Save{"LowerRun", 200, false, ui::MsgButton::Abort, nullptr, 200, false},
                      Save{"BoxClosed", -1, false, ui::MsgButton::None, nullptr, 150, true},
                      Save{"AboveTheLargestSealable", -1, false, ui::MsgButton::Abort,
                           "Best Ever: 30000000", 21474836, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Game2Test, RetryKeepsTheCuttersAndBestLabelsAndAbortSavesTheBestAfterAWeakerRun) {
    // Retry starts a run with the cutters still fitted but ready again, both
    // blocks hatched and the countdown left as it was; "Best: " and
    // "Best Ever: " keep the first run's 99 (135 reduced), which Abort saves
    // after a weaker second run.
    seedAccount(50);
    openGame2(true);
    tickAt(100);
    QTest::keyRelease(fmSkar2, Qt::Key_Space);
    game().shpBlock1()->move(60, 100);
    tickAt(100); // cut: block 1 see-through; the craft sinks from 112 onto the floor at t9
    ASSERT_EQ(core::BrushStyle::Clear, game().shpBlock1()->brushStyle());
    int countdown = 0;
    expectDeathBox(ui::MsgButton::Retry, [&countdown] { countdown = game().cutterCountdown(); });
    playUntilTheBox();
    const auto g = game();
    EXPECT_TRUE(g.tmrV().enabled());
    EXPECT_TRUE(g.alive());
    EXPECT_TRUE(g.cuttersFitted());
    EXPECT_TRUE(g.lblWC()->isVisible());
    EXPECT_EQ("Wire Cutters: Enabled", g.lblWC()->caption());
    EXPECT_FALSE(g.cuttersActive());
    EXPECT_FALSE(g.cuttersResetting());
    EXPECT_EQ(countdown, g.cutterCountdown());
    EXPECT_EQ(core::BrushStyle::Cross, g.shpBlock1()->brushStyle());
    EXPECT_EQ(core::BrushStyle::Cross, g.shpBlock2()->brushStyle());
    EXPECT_EQ("Best: 99", g.lblBest()->caption());
    EXPECT_EQ("Best Ever: 99", g.lblEver()->caption());

    press(); // into the ceiling on the eighth tick: 120, reduced to 90
    expectDeathBox(ui::MsgButton::Abort);
    playUntilTheBox();
    release();
    EXPECT_EQ(99, savedBest());
}

TEST_F(Game2Test, TheNextShowReadsTheSavedBestBackAndOffersTheCuttersAgain) {
    // Each show asks afresh; declining this time leaves the cutters off.
    openGame2(true);
    expectDeathBox(ui::MsgButton::Abort);
    playUntilTheBox();
    ASSERT_EQ(111, savedBest());
    openGame2(false);
    EXPECT_EQ(111, game().storedBest());
    EXPECT_EQ("Best Ever: 111", game().lblEver()->caption());
    EXPECT_FALSE(game().cuttersFitted());
    EXPECT_FALSE(game().lblWC()->isVisible());
}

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

TEST_F(Game2Test, ACrashDuringTheApproachLetsTheBaseRunPastZero) {
    // The scroll stops at the base only for a craft that is alive: after a
    // crash the base moves on through 0 while the craft falls.
    openGame2();
    tickAt(100);
    game().baseAt(90, 178);
    placeCraft(30);
    game().vSpeed() = -9;
    press();
    ticks(); // the base to 60, the craft into the ceiling
    ASSERT_FALSE(game().alive());
    release();
    bool passedZero = false;
    for (int n = 0; n < 100 && game().tmrV().enabled(); ++n) {
        ticks();
        EXPECT_TRUE(game().tmrH().enabled());
        EXPECT_FALSE(game().landed());
        passedZero = passedZero || game().imgBase()->x() < 0;
    }
    ASSERT_FALSE(game().tmrV().enabled()) << "the crashed craft never came to rest";
    EXPECT_TRUE(passedZero);
    EXPECT_TRUE(game().baseMoving());
    expectDeathBox(ui::MsgButton::Retry);
    playUntilTheBox();
    EXPECT_FALSE(game().baseMoving());
    EXPECT_FALSE(game().imgBase()->isVisible());
}

TEST_F(Game2Test, ACrashWhileStoppedAtTheBaseRunsToItsEnd) {
    // A craft about to hit as the scroll stops still hits; the crash starts
    // the stopped scroll at 200 ms so that the explosion and the box follow,
    // and Retry starts an ordinary run.
    openGame2();
    tickAt(100);
    game().tmrH().setEnabled(false);
    game().baseAt(0, 178);
    placeCraft(189);
    game().vSpeed() = 12;
    ticks(); // the rule turns the craft up by 4 only: 197, on the floor
    ASSERT_FALSE(game().alive());
    EXPECT_TRUE(game().tmrH().enabled());
    EXPECT_EQ(200, game().tmrH().interval());
    EXPECT_FALSE(game().landed());
    expectDeathBox(ui::MsgButton::Retry, [this] { EXPECT_TRUE(craftShows("imgD")); });
    playUntilTheBox(20);
    EXPECT_TRUE(game().alive());
    EXPECT_TRUE(game().tmrH().enabled());
    EXPECT_EQ(100, game().tmrH().interval());
    EXPECT_TRUE(game().tmrV().enabled());
    ticks();
    EXPECT_EQ(780, game().shpBlock1()->x());
    EXPECT_EQ(82, game().imgSkar()->y());
}

namespace {

struct Rest {
    const char* name;
    std::array<int, 3> tops; // shp1, shp2, shp3; a top of 100 puts a floor out of reach
    int block;               // the block at `blockAt`, the other one out of the way
    QPoint blockAt;
    int craftTop; // before the tick; the fall adds 12
    bool rests;
};

class RestTest : public Game2Test, public ::testing::WithParamInterface<Rest> {};

} // namespace

TEST_P(RestTest, TheFallingCraftComesToRestOnAnyFloorUnderItOrOnEitherBlock) {
    // The landing test looks at the floors of all three columns under the
    // craft and at both blocks: any one floor, or either block alone, stops
    // the fall, and the craft is lifted by 5.
    openGame2();
    press();
    ASSERT_EQ(8, ticksToCrash()); // the scroll's next tick is 200 ms away
    release();
    const auto g = game();
    for (int n = 1; n <= 3; ++n)
        column(n).move(column(n).x(), GetParam().tops[n - 1]);
    core::Shape* block = GetParam().block == 1 ? g.shpBlock1() : g.shpBlock2();
    core::Shape* other = GetParam().block == 1 ? g.shpBlock2() : g.shpBlock1();
    other->move(400, 0);
    block->move(GetParam().blockAt.x(), GetParam().blockAt.y());
    g.vSpeed() = 12;
    tickAt(GetParam().craftTop);
    EXPECT_EQ(!GetParam().rests, g.tmrV().enabled());
    EXPECT_EQ(GetParam().craftTop + 12 - (GetParam().rests ? 5 : 0), g.imgSkar()->y());
}

// Floor 225: a bottom of 225 rests, 224 does not. A block at left 30, top 190:
// a bottom 0 to 20 below its top rests.
INSTANTIATE_TEST_SUITE_P(
    Game2, RestTest,
    ::testing::Values(Rest{"OnShp1sFloor", {25, 100, 100}, 2, QPoint(400, 0), 178, true},
                      Rest{"OnShp2sFloor", {100, 25, 100}, 2, QPoint(400, 0), 178, true},
                      Rest{"OnShp3sFloor", {100, 100, 25}, 2, QPoint(400, 0), 178, true},
                      Rest{"AboveShp3sFloor", {100, 100, 25}, 2, QPoint(400, 0), 177, false},
                      Rest{"OnBlock1", {100, 100, 100}, 1, QPoint(30, 190), 143, true},
                      Rest{"OnBlock2", {100, 100, 100}, 2, QPoint(30, 190), 143, true},
                      Rest{"TooDeepIntoBlock2", {100, 100, 100}, 2, QPoint(30, 190), 164, false}),
    [](const auto& info) { return std::string(info.param.name); });
