// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/Watch.h"

#include "core/Replay.h"
#include "core/game1/SkarForm.h"
#include "core/game2/Skar2Form.h"
#include "game/WatchView.h"
#include "store/Codecs.h"
#include "store/ReplayShelf.h"
#include "support/GameFixture.h"
#include "support/TempDir.h"
#include "support/WindowAccess.h"

#include <QApplication>
#include <QImage>
#include <QTest>
#include <QWindow>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

using testing_support::ExpectedBox;
using testing_support::Game;
using Bytes = std::vector<std::uint8_t>;

// The UTC time of day at the clock's 0.
constexpr std::int64_t DayAtZero = 40'000'000;

// The windows' time of day: it moves with the clock, as the system's does,
// since a replay's draws must follow its clock.
class ClockTimeOfDay final : public ui::TimeOfDay {
public:
    explicit ClockTimeOfDay(const core::Clock& clock) : clock_(clock) {}
    std::int32_t msOfDay() override { return static_cast<std::int32_t>(DayAtZero + clock_.now()); }

private:
    const core::Clock& clock_;
};

// The player's side of the recorded core form: the same time of day, best
// and answers as the window gets.
class RecordedHost final : public core::Host {
public:
    explicit RecordedHost(const core::Clock& clock) : clock_(clock) {}
    std::int32_t timeOfDay() override {
        return static_cast<std::int32_t>(DayAtZero + clock_.now());
    }
    core::Answer ask(core::Question question) override {
        if (question == core::Question::Cutters)
            return cutters ? core::Answer::Yes : core::Answer::No;
        return ending;
    }
    std::int32_t readBest() override { return best; }
    void saveBest(std::int32_t) override {}
    void leave() override {}

    bool cutters = false;
    core::Answer ending = core::Answer::Abort;
    std::int32_t best = 0;

private:
    const core::Clock& clock_;
};

// A run: the button held in the periods `held` says, the space bar released
// after the periods listed, and the end-of-run box answered `ending`.
struct FlightScript {
    const char* name;
    Game game;
    std::function<bool(int)> held;
    std::vector<int> spaceAfter{};
    bool cutters = false;
    ui::MsgButton ending = ui::MsgButton::Abort;
};

core::Answer answerOf(ui::MsgButton button) {
    switch (button) {
    case ui::MsgButton::Abort:
        return core::Answer::Abort;
    case ui::MsgButton::Retry:
        return core::Answer::Retry;
    default:
        return core::Answer::None;
    }
}

const std::vector<FlightScript>& flights() {
    static const std::vector<FlightScript> table = {
        {"Game1Weaves", Game::One, [](int k) { return k < 40 && k % 9 < 4; }},
        {"Game1SinksAndIsRetried",
         Game::One,
         [](int) { return false; },
         {},
         false,
         ui::MsgButton::Retry},
        {"Game2WithCutters", Game::Two, [](int k) { return k < 45 && k % 8 < 3; }, {6, 20}, true},
        {"Game2BoxClosed",
         Game::Two,
         [](int k) { return k % 10 < 4; },
         {},
         false,
         ui::MsgButton::None},
    };
    return table;
}

// The game window, flown: its player is "Pilot\xE9" with a best of 120.
class WatchTest : public testing_support::GameFixture {
protected:
    static constexpr const char* User = "Pilot\xE9";
    static constexpr std::int32_t Best = 120;

    explicit WatchTest(Game game = Game::One)
        : GameFixture(User, testing_support::TestPass, game), timeOfDay_(clock) {
        ui::TimeOfDay::setCurrent(&timeOfDay_);
    }

    // Flies `s` in the game window from the Ready Room's button to the
    // answer in "You Died", with a recorded core form beside it given the
    // same input at the same readings: the window's grab after its show,
    // after each period and behind the box, and the run's replay (the one
    // the window kept, checked against the core's; the core's for a run the
    // window retried, since its last run is then another).
    std::vector<QImage> flyAndRecord(const FlightScript& s, Bytes& replay) {
        core::ManualClock coreClock;
        RecordedHost host(coreClock);
        host.cutters = s.cutters;
        host.ending = answerOf(s.ending);
        host.best = Best;
        core::replay::Recorder recorder(host, toReplayGame(s.game), "1.4",
                                        [] { return std::int64_t{1'765'000'000'000}; });
        core::ManualClock pictureClock;
        RecordedHost pictureHost(pictureClock);
        core::SkarForm pictures(pictureClock, pictureHost);
        std::unique_ptr<core::CaveForm> form;
        if (s.game == Game::One)
            form = std::make_unique<core::SkarForm>(coreClock, recorder);
        else
            form = std::make_unique<core::Skar2Form>(coreClock, recorder, pictures,
                                                     store::SystemDecimalSeparator());
        recorder.attach(*form, coreClock);
        recorder.setPlayer(User);
        recorder.onRun = [&](Bytes file) { replay = std::move(file); };

        std::vector<QImage> frames;
        seedAccount(Best);
        if (s.game == Game::Two) {
            ExpectedBox offer;
            offer.kind = ui::MsgKind::Confirm;
            offer.text = QString::fromLatin1(core::CutterOffer);
            offer.buttons = {ui::MsgButton::Yes, ui::MsgButton::No};
            offer.answer = s.cutters ? ui::MsgButton::Yes : ui::MsgButton::No;
            dialogs.expect(std::move(offer));
        }
        expectDeathBox(s.ending, [&] { frames.push_back(window().grab().toImage()); });
        // Both at clock 0 when their run starts.
        EXPECT_EQ(0, clock.now());
        if (s.game == Game::One)
            testing_support::readyRoom().sbG1()->click();
        else
            testing_support::readyRoom().sbG2()->click();
        recorder.FormShow();
        frames.push_back(window().grab().toImage());
        bool held = false;
        for (int k = 0; k < 400 && !dialogs.allShown(); ++k) {
            if (s.held(k) != held) {
                held = !held;
                held ? press() : release();
                held ? recorder.FormMouseDown(core::MouseButton::Left)
                     : recorder.FormMouseUp(core::MouseButton::Left);
            }
            if (std::find(s.spaceAfter.begin(), s.spaceAfter.end(), k) != s.spaceAfter.end()) {
                QTest::keyClick(&window(), Qt::Key_Space);
                recorder.FormKeyUp(core::Key::Space);
            }
            ticks();
            coreClock.advance(100);
            if (!dialogs.allShown())
                frames.push_back(window().grab().toImage());
        }
        release();
        EXPECT_TRUE(dialogs.allShown()) << "the flight never ended";
        if (s.ending == ui::MsgButton::Retry) {
            // The retried run flies on to its own end, out of the watch's way.
            expectDeathBox(ui::MsgButton::Abort);
            playUntilTheBox();
            return frames;
        }
        // The window kept the run it recorded as the last: the same run as
        // the core's beside it, and the one a player would watch.
        const std::string keptText = testing_support::ReadBytes(
            store::ReplayShelf::FolderFor(scoresIni()) /
            store::ReplayShelf::FileName(s.game == Game::One ? 1 : 2,
                                         store::ReplayShelf::Kind::Last, User));
        const Bytes kept(keptText.begin(), keptText.end());
        const auto ours = core::replay::readReplay(replay);
        const auto windows = core::replay::readReplay(kept);
        EXPECT_TRUE(ours.replay && windows.replay) << ours.error << windows.error;
        if (ours.replay && windows.replay) {
            EXPECT_EQ(ours.replay->state, windows.replay->state);
            EXPECT_EQ(ours.replay->body, windows.replay->body);
            EXPECT_EQ(ours.replay->header.score, windows.replay->header.score);
            EXPECT_EQ(ours.replay->header.player, windows.replay->header.player);
            replay = kept;
        }
        return frames;
    }

    static core::replay::Game toReplayGame(Game game) {
        return game == Game::One ? core::replay::Game::One : core::replay::Game::Two;
    }

    std::filesystem::path writeReplay(const Bytes& bytes, const char* name = "run.skreplay") {
        const std::filesystem::path path = dir.path() / name;
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()),
                   static_cast<std::streamsize>(bytes.size()));
        return path;
    }

    // "You Died", as the watch shows it: it answers itself with `recorded`.
    void expectWatchBox(ui::MsgButton recorded, std::function<void()> whileOpen = {}) {
        ExpectedBox box;
        box.kind = ui::MsgKind::Information;
        box.text = QStringLiteral("You Died\r\n\r\nHaHa");
        box.buttons = {ui::MsgButton::Abort, ui::MsgButton::Retry};
        box.defaultButton = recorded == ui::MsgButton::None ? ui::MsgButton::Retry : recorded;
        box.closeAfterMs = game::WatchView::BoxMs;
        box.closeWith = recorded;
        box.answer = recorded;
        box.whileOpen = std::move(whileOpen);
        dialogs.expect(std::move(box));
    }

    // Watches the replay at `path` to its end, `disturb` run before each
    // period: the grab after the show, after each period and behind the
    // box, and the status it finished with (-1: never).
    std::vector<QImage> watch(const std::filesystem::path& path, ui::MsgButton recorded,
                              int& status,
                              const std::function<void(game::WatchView&)>& disturb = {}) {
        std::vector<QImage> frames;
        status = -1;
        std::unique_ptr<game::WatchView> view = openReplay(path.string());
        EXPECT_NE(nullptr, view);
        if (!view)
            return frames;
        expectWatchBox(recorded, [&] { frames.push_back(view->grab().toImage()); });
        view->onFinished = [&](int s) {
            EXPECT_EQ(-1, status) << "finished twice";
            status = s;
        };
        view->show();
        frames.push_back(view->grab().toImage());
        for (int k = 0; k < 400 && status == -1; ++k) {
            if (disturb)
                disturb(*view);
            ticks();
            if (status == -1)
                frames.push_back(view->grab().toImage());
        }
        return frames;
    }

private:
    ClockTimeOfDay timeOfDay_;
};

void expectSameFrames(const std::vector<QImage>& flown, const std::vector<QImage>& watched) {
    ASSERT_EQ(flown.size(), watched.size());
    for (std::size_t k = 0; k < flown.size(); ++k) {
        ASSERT_EQ(flown[k].size(), watched[k].size());
        const bool same = flown[k] == watched[k].convertToFormat(flown[k].format());
        EXPECT_TRUE(same) << "frame " << k << " of " << flown.size() << " differs";
        if (!same && qEnvironmentVariableIsSet("WATCH_DUMP")) {
            flown[k].save(QStringLiteral("/tmp/watchwork/flown-%1.png").arg(k));
            watched[k].save(QStringLiteral("/tmp/watchwork/watched-%1.png").arg(k));
        }
    }
}

class WatchFlights : public WatchTest, public ::testing::WithParamInterface<FlightScript> {
protected:
    WatchFlights() : WatchTest(GetParam().game) {}
};

TEST_P(WatchFlights, WatchingTheReplayDrawsEveryFrameThatFlyingDrew) {
    // The watch plays the recorded run at the speed it was flown: after the
    // same periods of the clock it shows the same picture as the game window
    // did, pixel for pixel, from the show through the crash to the box.
    const FlightScript& s = GetParam();
    Bytes replay;
    const std::vector<QImage> flown = flyAndRecord(s, replay);
    ASSERT_FALSE(replay.empty()) << "no run was recorded";
    ASSERT_TRUE(core::replay::verify(replay).verified) << core::replay::verify(replay).reason;
    ASSERT_GT(flown.size(), 15u);
    EXPECT_FALSE(flown.front() == flown.back()) << "the run showed nothing happening";

    int status = -1;
    const std::vector<QImage> watched = watch(writeReplay(replay), s.ending, status);
    EXPECT_EQ(0, status);
    expectSameFrames(flown, watched);
}

INSTANTIATE_TEST_SUITE_P(Runs, WatchFlights, ::testing::ValuesIn(flights()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(WatchTest, TheMouseAndTheSpaceBarChangeNothingInAWatch) {
    // Presses anywhere on the window and the space bar's release do not
    // reach the re-run's form: the watch draws what an undisturbed one does
    // and still ends on the recorded answer.
    Bytes replay;
    flyAndRecord(flights()[0], replay);
    const auto path = writeReplay(replay);
    int status = -1;
    const std::vector<QImage> calm = watch(path, ui::MsgButton::Abort, status);
    EXPECT_EQ(0, status);
    int period = 0;
    const std::vector<QImage> disturbed =
        watch(path, ui::MsgButton::Abort, status, [&](game::WatchView& view) {
            QWindow* handle = view.windowHandle();
            ASSERT_NE(nullptr, handle);
            // The button held for a while, then let go, over and over.
            if (period % 6 == 0)
                QTest::mousePress(handle, Qt::LeftButton, {}, QPoint(300, 150));
            if (period % 6 == 4)
                QTest::mouseRelease(handle, Qt::LeftButton, {}, QPoint(300, 150));
            QTest::keyClick(&view, Qt::Key_Space);
            ++period;
        });
    EXPECT_EQ(0, status);
    expectSameFrames(calm, disturbed);
}

TEST_F(WatchTest, EscapeOrClosingTheWindowEndsTheWatchWithStatusZeroAndNoBox) {
    // Half-way through the run: no "You Died", the watch is over at once.
    Bytes replay;
    flyAndRecord(flights()[0], replay);
    const auto path = writeReplay(replay);
    for (const bool escape : {true, false}) {
        SCOPED_TRACE(escape ? "Escape" : "closed");
        std::unique_ptr<game::WatchView> view = openReplay(path.string());
        ASSERT_NE(nullptr, view);
        int status = -1;
        view->onFinished = [&](int s) { status = s; };
        view->show();
        ticks(5);
        ASSERT_EQ(-1, status);
        if (escape)
            QTest::keyClick(view.get(), Qt::Key_Escape);
        else
            view->close();
        EXPECT_EQ(0, status);
        EXPECT_FALSE(view->isVisible());
        // Nothing more is played: the clock moving on shows no box.
        ticks(100);
        EXPECT_FALSE(view->rerun().ended());
    }
}

TEST_F(WatchTest, TheCaptionSaysWhoseRunItIsWithTheNameAsTyped) {
    // Latin-1 as its characters; a control byte, which no title can show,
    // as \xNN.
    core::replay::Header header;
    header.player = "Pilot\xE9";
    header.game = core::replay::Game::Two;
    header.score = 1234;
    EXPECT_EQ(QStringLiteral("Skarrow: Pilot\u00E9, Game 2, score 1234"),
              game::watchCaption(header));
    header.player = std::string("A\x01\x7F\x85 b", 6);
    header.game = core::replay::Game::One;
    header.score = 0;
    EXPECT_EQ(QStringLiteral("Skarrow: A\\x01\\x7F\\x85 b, Game 1, score 0"),
              game::watchCaption(header));

    Bytes replay;
    flyAndRecord(flights()[0], replay);
    std::unique_ptr<game::WatchView> view = openReplay(writeReplay(replay).string());
    ASSERT_NE(nullptr, view);
    const auto score = core::replay::readReplay(replay).replay->header.score;
    EXPECT_EQ(QStringLiteral("Skarrow: Pilot\u00E9, Game 1, score %1").arg(score),
              view->windowTitle());
    EXPECT_EQ("fmSkar", view->objectName().toStdString());
}

// A replay that cannot be played, and the reason its box gives.
struct Unplayable {
    const char* name;
    std::function<Bytes(Bytes)> spoil; // nothing: the file is missing
    const char* reason;
};

TEST_F(WatchTest, AReplayThatCannotBePlayedShowsItsReasonInAnErrorBox) {
    // Opened from a file manager, the box is all the player sees of it: it
    // names the file and the reader's or the re-run's reason, and no window
    // is built.
    Bytes replay;
    flyAndRecord(flights()[0], replay);
    const std::vector<Unplayable> table = {
        {"Missing", nullptr, "cannot read the file: No such file or directory"},
        {"NotAReplay",
         [](Bytes) {
             return Bytes{'h', 'e', 'l', 'l', 'o', ',', ' ', 'w', 'o', 'r', 'l', 'd', '\n'};
         },
         "not a Skarrow replay (wrong magic number)"},
        {"OtherRules",
         [](Bytes b) {
             auto read = core::replay::readReplay(b);
             read.replay->header.rulesVersion = core::replay::RulesVersion + 1;
             read.replay->header.program = "9.0";
             return core::replay::writeReplay(*read.replay);
         },
         nullptr},
        {"ScoreOfAnotherRun",
         [](Bytes b) {
             auto read = core::replay::readReplay(b);
             read.replay->header.score += 30;
             return core::replay::writeReplay(*read.replay);
         },
         nullptr},
        {"CutShort",
         [](Bytes b) {
             auto read = core::replay::readReplay(b);
             read.replay->body.pop_back(); // the answer
             return core::replay::writeReplay(*read.replay);
         },
         "a box opens where the record has no answer"},
    };
    const auto score = core::replay::readReplay(replay).replay->header.score;
    for (const Unplayable& c : table) {
        SCOPED_TRACE(c.name);
        const auto path = dir.path() / (std::string(c.name) + ".skreplay");
        if (c.spoil)
            writeReplay(c.spoil(replay), (std::string(c.name) + ".skreplay").c_str());
        std::string reason = c.reason ? c.reason : "";
        if (std::string_view(c.name) == "OtherRules")
            reason = "recorded by Skarrow 9.0 (rules " +
                     std::to_string(core::replay::RulesVersion + 1) +
                     "); this Skarrow plays rules " + std::to_string(core::replay::RulesVersion);
        if (std::string_view(c.name) == "ScoreOfAnotherRun")
            reason = "the final score differs from the re-run: the file says " +
                     std::to_string(score + 30) + ", the rules make " + std::to_string(score);
        dialogs.expectError(QStringLiteral("This replay cannot be played: ") +
                                QString::fromStdString(path.string()) + QStringLiteral("\n\n") +
                                QString::fromStdString(reason),
                            QStringLiteral("Skarrow"));
        EXPECT_EQ(nullptr, openReplay(path.string()));
        EXPECT_TRUE(dialogs.allShown());
        for (QWidget* w : QApplication::topLevelWidgets())
            EXPECT_EQ(nullptr, qobject_cast<game::WatchView*>(w)) << "a watch window was built";
    }
}

} // namespace
