// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/uWelcome.h"
#include "core/Draw.h"
#include "core/Replay.h"
#include "game/CaveView.h"
#include "store/Codecs.h"
#include "support/GameFixture.h"
#include "support/Pilot.h"
#include "support/WindowAccess.h"
#include "ui/TimeOfDay.h"

#include <QTest>
#include <algorithm>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

using testing_support::Game;
using testing_support::GameFixture;
namespace replay = core::replay;
namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<std::uint8_t>;

// Times of day that follow the clock, a few ms off it, as the system's do:
// what a replay's checks accept. Each draw is seeded afresh, so the cave is
// the one these times make. A calm cave takes, of the times a replay
// accepts, the one that draws the smallest step: a level cave with its
// blocks at the ceiling, where a run lasts long enough to reach the base.
class FollowingTimeOfDay final : public ui::TimeOfDay {
public:
    FollowingTimeOfDay(const ui::Clock& clock, bool calm) : clock_(clock), calm_(calm) {}
    std::int32_t msOfDay() override {
        const std::int64_t now = Start + clock_.now();
        std::int64_t t = now;
        if (!calm_) {
            constexpr int Jitter[] = {0, 2, -1, 3, 1, -2};
            t += Jitter[draws_++ % std::size(Jitter)];
        } else {
            // Within 8 ms of the last one moved on by the clock, and 50 of the
            // clock: no run drifts by more than 100.
            std::int64_t from = now - 50, to = now + 50;
            if (draws_++ > 0) {
                from = std::max(from, last_ + (now - lastAt_) - 8);
                to = std::min(to, last_ + (now - lastAt_) + 8);
            }
            const auto step = [](std::int64_t u) {
                return core::draw(static_cast<std::int32_t>(u % core::MsPerDay), 999'999'999) % 100;
            };
            t = from;
            for (std::int64_t u = from + 1; u <= to; ++u)
                t = step(u) < step(t) ? u : t;
            last_ = t;
            lastAt_ = now;
        }
        return static_cast<std::int32_t>(t % core::MsPerDay);
    }

private:
    // Just before midnight: a long run crosses it.
    static constexpr std::int64_t Start = core::MsPerDay - 60'000;
    const ui::Clock& clock_;
    bool calm_;
    int draws_ = 0;
    std::int64_t last_ = 0, lastAt_ = 0;
};

// One visit of a game window, flown by a script until Abort.
struct Visit {
    const char* name;
    Game game;
    std::int32_t storedBest = 0;
    // The left button held over [t % period < held) ms of each run (0: never).
    int period = 0, held = 0;
    // From the second run on (-1: the same).
    int laterPeriod = -1, laterHeld = 0;
    bool cutters = false;
    bool calmCave = false;                     // see FollowingTimeOfDay
    std::vector<ui::MsgButton> endings{};      // each run's answer; the last Abort is added
    std::vector<int> spaceAt{};                // space-bar releases, ms into the visit
    std::vector<std::pair<int, int>> stalls{}; // at ms into the visit, for ms
    int pilotFor = 0;                          // ms flown by the pilot, low over the floor
    bool diveAtBase = false;                   // as the base comes in, dive (see diveAtTheBase)
    // What the visit is meant to show, checked so that it keeps showing it.
    bool earlierBest = false;   // a weaker run follows the best one
    bool savesSoldiers = false; // Game 2: the craft lands at the base and unloads
    bool crashesAtBase = false; // Game 2: the craft crashes while the scroll stands at the base
};

void PrintTo(const Visit& v, std::ostream* out) {
    *out << v.name;
}

// Over the base's last few scrolls: the button (true: held) that leads the
// craft to where the scroll stops it too low and still sinking, so that the
// steering's first turn up leaves it on the floor; nothing when no way leads
// there. The scroll stops on the tick that brings the base to 0; the
// vertical tick after it is steered, those before are the pilot's.
std::optional<bool> diveAtTheBase(core::CaveForm& form) {
    const testing_support::CaveAccess access(form);
    const core::Picture& base = *form.picture("imgBase");
    const core::Picture& craft = *form.picture("imgSkar");
    constexpr int From = 7 * core::CaveForm::Pitch; // 64 ways to weigh at most
    if (!base.isVisible() || !access.alive() || !access.tmrH().enabled() || base.x() <= 0 ||
        base.x() > From)
        return std::nullopt;
    const int own = base.x() / core::CaveForm::Pitch - 1;
    // j scrolls on, shp(k + j) is under the craft.
    const auto hits = [&](int y, int j) {
        for (int k = 1; k <= 3; ++k) {
            const core::Shape& c = *form.shape("shp" + std::to_string(k + j));
            if (!(c.y() < y && y + craft.height() < c.bottom()))
                return true;
        }
        return false;
    };
    for (int way = 0; way < (1 << own); ++way) {
        int y = craft.y(), v = access.vSpeed();
        bool lives = true;
        for (int j = 1; j <= own && lives; ++j) {
            v = std::clamp(v + ((way >> (j - 1)) & 1 ? -4 : 5), -9, 12);
            y += v;
            lives = !hits(y, j);
        }
        if (!lives)
            continue;
        // Stopped, the craft is steered down above 115 under shp1's top, up below.
        const int landing = form.shape("shp" + std::to_string(own + 2))->y() + 115;
        v = std::clamp(v + (y < landing ? 5 : -4), -9, 12);
        if (hits(y + v, own + 1))
            return (way & 1) != 0;
    }
    return std::nullopt;
}

// What a run left when its end-of-run box opened.
struct Ending {
    std::int32_t score;
    Bytes state;
    std::string saved; // Game 2's "Soldiers Saved" caption
};

class KeptReplay : public GameFixture, public ::testing::WithParamInterface<Visit> {
protected:
    KeptReplay()
        : GameFixture("Pilot", testing_support::TestPass, GetParam().game),
          times(clock, GetParam().calmCave) {
        ui::TimeOfDay::setCurrent(&times);
    }
    ~KeptReplay() override { ui::TimeOfDay::setCurrent(&random); }

    std::string gameName() const { return GetParam().game == Game::One ? "game1" : "game2"; }
    fs::path kept(const char* kind) const {
        return dir.path() / "replays" / (gameName() + "-" + kind + "-pilot.skreplay");
    }

    void expectEnding(ui::MsgButton answer) {
        expectDeathBox(answer, [this] {
            const core::Label* saved = window().core().label("lblSold");
            endings.push_back({replay::shownScore(window().core()),
                               replay::encodeState(window().core()),
                               saved ? saved->caption() : std::string()});
        });
    }

    // The boxes of the visit in order: Game 2's offer, then each run's end.
    void expectBoxes() {
        const Visit& v = GetParam();
        if (v.game == Game::Two) {
            testing_support::ExpectedBox offer;
            offer.kind = ui::MsgKind::Confirm;
            offer.text = QString::fromLatin1(core::CutterOffer);
            offer.buttons = {ui::MsgButton::Yes, ui::MsgButton::No};
            offer.answer = v.cutters ? ui::MsgButton::Yes : ui::MsgButton::No;
            dialogs.expect(std::move(offer));
        }
        for (const ui::MsgButton answer : v.endings)
            expectEnding(answer);
        expectEnding(ui::MsgButton::Abort);
    }

    void open() {
        const Visit& v = GetParam();
        seedAccount(v.storedBest);
        if (v.game == Game::Two)
            testing_support::readyRoom().sbG2()->click();
        else
            testing_support::readyRoom().sbG1()->click();
        ASSERT_TRUE(window().isVisible());
    }

    // Flies the script until the window leaves for the Ready Room.
    void fly() {
        const Visit& v = GetParam();
        const std::int64_t visitStart = clock.now();
        std::int64_t runStart = visitStart;
        std::size_t runs = 0, space = 0, stall = 0;
        bool down = false, wasAlive = false;
        testing_support::Pilot pilot;
        for (int step = 0; step < 40'000 && window().isVisible(); ++step) {
            const std::int64_t t = clock.now() - visitStart;
            if (endings.size() != runs) {
                runs = endings.size();
                runStart = clock.now();
            }
            const bool later = runs > 0 && v.laterPeriod >= 0;
            const int period = later ? v.laterPeriod : v.period;
            const int held = later ? v.laterHeld : v.held;
            bool want = period > 0 && (clock.now() - runStart) % period < held;
            if (t < v.pilotFor)
                want = pilot.climb(window().core(), true);
            if (v.diveAtBase)
                want = diveAtTheBase(window().core()).value_or(want);
            if (want != down) {
                want ? press() : release();
                down = want;
            }
            if (space < v.spaceAt.size() && t >= v.spaceAt[space]) {
                ++space;
                QTest::keyRelease(&window(), Qt::Key_Space);
            }
            if (stall < v.stalls.size() && t >= v.stalls[stall].first)
                clock.stall(v.stalls[stall++].second);
            clock.advance(50);
            // Only the stop holds the base at 0: a craft that crashes before
            // it lets the base move on, 200 ms after the crash.
            const bool alive = testing_support::CaveAccess(window()).alive();
            const core::Picture* base = window().core().picture("imgBase");
            if (wasAlive && !alive && base && base->isVisible() && base->x() == 0)
                crashedAtBase = true;
            wasAlive = alive;
        }
        release();
        ASSERT_FALSE(window().isVisible()) << "the visit never ended";
    }

    // The kept file re-runs on the core alone to the run's score and state.
    void expectReRunsTo(const fs::path& file, const Ending& ending) {
        SCOPED_TRACE(file.filename().string());
        const std::string text = testing_support::ReadBytes(file);
        const Bytes bytes(text.begin(), text.end());
        const replay::Verdict verdict = replay::verify(bytes);
        EXPECT_TRUE(verdict.verified) << verdict.reason;
        ASSERT_TRUE(verdict.header);
        EXPECT_EQ(ending.score, verdict.header->score);
        EXPECT_EQ(ending.score, verdict.rerunScore);
        EXPECT_EQ("Pilot", verdict.header->player);
        EXPECT_EQ(GetParam().game == Game::One ? replay::Game::One : replay::Game::Two,
                  verdict.header->game);

        replay::ReadResult read = replay::readReplay(bytes);
        ASSERT_TRUE(read.replay) << read.error;
        replay::Rerun rerun(std::move(*read.replay));
        while (rerun.step()) {
        }
        ASSERT_FALSE(rerun.refusal()) << *rerun.refusal();
        EXPECT_TRUE(ending.state == replay::encodeState(rerun.form()))
            << "the re-run ends in another state";
    }

    FollowingTimeOfDay times;
    std::vector<Ending> endings;
    bool crashedAtBase = false;
};

} // namespace

// Every run flown through the window is recorded; the last one and the
// visit's best, kept beside scores.ini, re-run on the core to the same score
// and the same final state. The best is the first run that reached the best
// score, though a weaker one came after it, and is kept only when it beats
// the stored best.
TEST_P(KeptReplay, TheKeptRunsReRunToTheSameScoreAndState) {
    const Visit& v = GetParam();
    expectBoxes();
    open();
    fly();
    ASSERT_EQ(v.endings.size() + 1, endings.size());

    if (v.earlierBest) {
        EXPECT_GT(endings.front().score, endings.back().score);
    }
    if (v.savesSoldiers) {
        EXPECT_TRUE(std::any_of(endings.begin(), endings.end(), [](const Ending& e) {
            return e.saved.find(": 0") == std::string::npos;
        })) << "no soldier was saved at the base";
    }
    if (v.crashesAtBase) {
        EXPECT_TRUE(crashedAtBase) << "the craft never crashed while stopped at the base";
    }

    expectReRunsTo(kept("last"), endings.back());
    const auto best =
        std::max_element(endings.begin(), endings.end(), [](const Ending& a, const Ending& b) {
            return a.score < b.score;
        }); // the first of equals
    if (best->score > v.storedBest) {
        EXPECT_EQ(best->score, savedBest());
        expectReRunsTo(kept("best"), *best);
    } else {
        EXPECT_EQ(v.storedBest, savedBest());
        EXPECT_FALSE(fs::exists(kept("best")));
    }
}

INSTANTIATE_TEST_SUITE_P(Visits, KeptReplay,
                         ::testing::Values(Visit{.name = "Game1Sinks", .game = Game::One},
                                           Visit{.name = "Game1WeavesAndStallsPastABeat",
                                                 .game = Game::One,
                                                 .period = 900,
                                                 .held = 380,
                                                 .stalls = {{1'230, 250}}},
                                           Visit{.name = "Game1RetryAfterABetterRun",
                                                 .game = Game::One,
                                                 .period = 900,
                                                 .held = 380,
                                                 .laterPeriod = 0,
                                                 .endings = {ui::MsgButton::Retry}},
                                           Visit{.name = "Game1NoBetterThanTheStoredBest",
                                                 .game = Game::One,
                                                 .storedBest = 1'000'000,
                                                 .period = 900,
                                                 .held = 380},
                                           Visit{.name = "Game2CuttersTakenAndEngaged",
                                                 .game = Game::Two,
                                                 .period = 800,
                                                 .held = 330,
                                                 .cutters = true,
                                                 .endings = {ui::MsgButton::Retry},
                                                 .spaceAt = {300, 2'000, 9'000}},
                                           Visit{.name = "Game2RetriesWithAStall",
                                                 .game = Game::Two,
                                                 .period = 700,
                                                 .held = 290,
                                                 .laterPeriod = 1'000,
                                                 .laterHeld = 400,
                                                 .endings = {ui::MsgButton::Retry,
                                                             ui::MsgButton::Retry},
                                                 .stalls = {{4'000, 330}}},
                                           Visit{.name = "Game2RetryAfterABetterRun",
                                                 .game = Game::Two,
                                                 .period = 800,
                                                 .held = 330,
                                                 .laterPeriod = 0,
                                                 .endings = {ui::MsgButton::Retry}},
                                           Visit{.name = "Game2FlownLowPastTheBaseWithCutters",
                                                 .game = Game::Two,
                                                 .cutters = true,
                                                 .calmCave = true,
                                                 .endings = {ui::MsgButton::Retry},
                                                 .spaceAt = {1'000, 20'000, 40'000, 60'000, 80'000},
                                                 .pilotFor = 200'000,
                                                 .savesSoldiers = true},
                                           Visit{.name = "Game2CrashesWhileStoppedAtTheBase",
                                                 .game = Game::Two,
                                                 .calmCave = true,
                                                 .pilotFor = 600'000,
                                                 .diveAtBase = true,
                                                 .crashesAtBase = true}),
                         [](const auto& info) { return std::string(info.param.name); });

namespace {

class KeptBest : public GameFixture {
protected:
    KeptBest() : GameFixture("Pilot", testing_support::TestPass, Game::One) {}

    // A visit without input, answered Abort; `whileOpen` runs in the box.
    void visit(std::function<void()> whileOpen = {}) {
        expectDeathBox(ui::MsgButton::Abort, std::move(whileOpen));
        testing_support::readyRoom().sbG1()->click();
        playUntilTheBox();
        ASSERT_FALSE(window().isVisible());
    }

    fs::path best() const { return dir.path() / "replays" / "game1-best-pilot.skreplay"; }
};

} // namespace

// A tie with the stored best writes nothing; a best clamped to the largest
// sealable score has no run that shows it: none is kept, and the older best
// run goes with the best it showed.
TEST_F(KeptBest, ATieKeepsTheOldBestRunAndAClampedBestKeepsNone) {
    seedAccount(10);
    visit();
    const std::int32_t first = savedBest();
    ASSERT_GT(first, 10);
    const std::string firstRun = testing_support::ReadBytes(best());
    ASSERT_FALSE(firstRun.empty());

    visit(); // the same cave, the same score
    EXPECT_EQ(first, savedBest());
    EXPECT_EQ(firstRun, testing_support::ReadBytes(best()));

    visit([this] {
        testing_support::CaveAccess(window()).lblEver()->setCaption("Best Ever: 99999999");
    });
    EXPECT_EQ(store::MaxSealable, savedBest());
    EXPECT_FALSE(fs::exists(best()));
    EXPECT_TRUE(fs::exists(dir.path() / "replays" / "game1-last-pilot.skreplay"));
}
