// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/Replay.h"

#include "core/Draw.h"
#include "core/game1/SkarForm.h"
#include "core/game2/Skar2Form.h"
#include "support/Pilot.h"

#include <algorithm>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace core;
using namespace core::replay;
using testing_support::Pilot;
using Bytes = std::vector<std::uint8_t>;

// A clock that reads like the game's: ticks are served at the reading, a
// little late now and then, and a stall jumps the reading past whole beats.
class WallClock final : public Clock {
public:
    std::int64_t now() const override { return now_; }
    // Serves every tick up to `until`, each `lateness(k)` ms after its due.
    void runTo(std::int64_t until) {
        // nextDue() is asked again after each pass because serving a tick changes what is due
        // next; a negative value ends the loop. A tick due by `until` is served even when its
        // lateness carries the reading beyond `until`.
        for (std::int64_t due = nextDue(); due >= 0 && due <= until; due = nextDue()) {
            // The max keeps the reading from running backwards: after a tick served 9 ms late,
            // another due in the meantime is served at the reading already reached, not at its own
            // earlier due time. ticks_ numbers the served ticks from 0 for lateness().
            now_ = std::max(now_, due + lateness(ticks_++));
            serveUntil(now_);
        }
        // A late last tick may already have moved the reading past `until`, so this only ever
        // moves it forward.
        now_ = std::max(now_, until);
    }
    // The reading jumps first and the ticks are served after it, so whatever fell due inside the
    // gap finds the clock already at its far end. runTo() would instead visit each due time in
    // turn.
    void stall(std::int64_t ms) {
        now_ += ms;
        serveUntil(now_);
    }
    std::function<std::int64_t(int)> lateness = [](int) { return 0; };

private:
    // play() subtracts this same 5'000 to get the milliseconds into the session, so the two must
    // change together.
    std::int64_t now_ = 5'000;
    int ticks_ = 0;
};

// The player's side: a time of day that follows the clock, scripted answers
// and a stored best.
class ScriptedHost final : public Host {
public:
    // The clock is kept by reference and must outlive the host.
    explicit ScriptedHost(const Clock& clock) : clock_(clock) {}
    std::int32_t timeOfDay() override {
        // Just before midnight: a run crosses it.
        return static_cast<std::int32_t>((MsPerDay - 4'000 + clock_.now() + jitter_++ % 3) %
                                         MsPerDay);
    }
    // The cutters question gets the fixed answer and uses up none of `endings`. Every other
    // question counts as the end of a run and takes the next ending, or Abort once they are used
    // up.
    Answer ask(Question question) override {
        if (question == Question::Cutters)
            return cutters;
        // The hook runs before the answer is given, so a dump taken in it shows the finished run
        // and not what a Retry turns it into.
        if (onEndOfRun)
            onEndOfRun();
        if (endings.empty()) {
            left = true;
            return Answer::Abort;
        }
        const Answer a = endings.front();
        endings.pop_front();
        // Anything but Retry ends the session, Answer::None included; play() watches this flag to
        // stop its loop.
        left = a != Answer::Retry;
        return a;
    }
    // Reading and saving share one number, so a best saved by one run is what a later read
    // returns.
    std::int32_t readBest() override { return best; }
    void saveBest(std::int32_t b) override { best = b; }
    void leave() override {}

    Answer cutters = Answer::No;
    std::deque<Answer> endings;
    std::int32_t best = 0;
    bool left = false;
    std::function<void()> onEndOfRun;

private:
    const Clock& clock_;
    // Counts the calls to timeOfDay(); modulo 3 it puts successive times 0, 1 and 2 ms ahead of
    // the clock, so recorded draws do not all sit exactly on it.
    int jitter_ = 0;
};

// Every control record and every run field, in words: what two forms must
// agree on.
class FieldDump final : public FieldVisitor {
public:
    // Streams write a bool as 1 or 0, which is why the tests look for texts such as
    // "cuttersFitted=1" and "baseMoving=1".
    void field(const char* n, bool& v) override { out << n << '=' << v << ' '; }
    void field(const char* n, std::int32_t& v) override { out << n << '=' << v << ' '; }
    // With the stream's default precision this shows six significant digits; two doubles that
    // differ beyond those compare as equal.
    void field(const char* n, double& v) override { out << n << '=' << v << ' '; }
    void field(const char* n, std::string& v) override { out << n << "='" << v << "' "; }
    std::ostringstream out;
};

// One line per control in the form's own order, then all run fields on the last line. The same
// text is built from the recorded form and from the re-run one, so any difference in order, place,
// visibility or caption fails a plain string comparison. Tests also search it for captions in
// their single quotes, so a change of layout here reaches them.
std::string dump(CaveForm& form) {
    std::ostringstream out;
    for (const Control* c : form.controls().inOrder()) {
        out << c->name() << ' ' << c->x() << ',' << c->y() << ' ' << c->isVisible();
        // Only kinds other than labels are cast to Sized; a label's size takes no part in the
        // comparison.
        if (c->kind() != Kind::Label) {
            const auto& sized = static_cast<const Sized&>(*c);
            out << ' ' << sized.width() << 'x' << sized.height();
        }
        if (c->kind() == Kind::Shape) {
            const auto& shape = static_cast<const Shape&>(*c);
            out << " brush " << int(shape.brushStyle()) << ':' << shape.brushColor().rgb;
        } else if (c->kind() == Kind::Picture) {
            out << " art " << int(static_cast<const Picture&>(*c).art());
        } else {
            const auto& label = static_cast<const Label&>(*c);
            out << " '" << label.caption() << "' " << label.font().bold << int(label.alignment());
        }
        out << '\n';
    }
    FieldDump fields;
    form.visitFields(fields);
    return out.str() + fields.out.str();
}

// One scripted session of a window: a show, then runs until Abort.
struct Script {
    const char* name;
    // Picks which form play() builds and is also the game handed to the recorder.
    Game game;
    // Left button held over [t % period < held) from each run's start, ms.
    int period = 0, held = 0;
    // A second pattern from the second run on (-1: the same).
    int laterPeriod = -1, laterHeld = 0;
    // Given to each cutters question of the session.
    Answer cutters = Answer::No;
    std::vector<Answer> endings{};       // then Abort
    // Must be in rising order: play() looks only at the next entry, and sends at most one release
    // per 50 ms step.
    std::vector<std::int64_t> spaceAt{}; // space-bar releases, ms into the session
    // Also in rising order, for the same reason. An entry that is overdue, because the stall
    // before it jumped past its time, fires on the next step.
    std::vector<std::pair<std::int64_t, std::int64_t>> stalls{}; // at, length
    // Turns on the late ticks that play() sets up; otherwise each tick is served at its due time
    // unless a stall delays it.
    bool jitter = false;
    // Flown by the pilot below for this long (ms into the session), deciding
    // every `pilotEvery` ms; then the button stays up and the craft crashes.
    std::int64_t pilotFor = 0;
    // Between decisions the button stays as it was. The default equals the 50 ms step of play(),
    // so the pilot then decides on each step.
    int pilotEvery = 50;
    bool low = false; // Game 2: low, where the ladder reaches the soldiers
};

// Entries with the same index belong to the same run. The host's end-of-run hook fills endStates
// and the recorder's onRun fills files and scores, so the three match only if both fire once per
// run; RecordedRun checks the sizes of files and endStates first.
struct Session {
    std::vector<Bytes> files;
    std::vector<std::string> endStates;
    std::vector<std::int32_t> scores;
};

// Plays a script against a real form and returns what was recorded. Input goes to the recorder
// rather than to the form, and the form gets the recorder as its host, so both directions pass
// through the recorder. Time moves in 50 ms steps: each step first sends the button, space bar and
// stall that are due, then lets the clock serve its ticks.
Session play(const Script& s) {
    WallClock clock;
    // Tick 3 is 2 ms late and tick 5 is 9 ms late; where both patterns meet, as at tick 38, the
    // first wins and it is 2 ms. The pattern depends on the tick number alone, so a script plays
    // the same way each time.
    if (s.jitter)
        clock.lateness = [](int k) { return std::int64_t{k % 7 == 3 ? 2 : k % 11 == 5 ? 9 : 0}; };
    ScriptedHost host(clock);
    host.cutters = s.cutters;
    // The host pops its endings as it uses them, so it gets a copy and the shared script table
    // stays intact.
    host.endings.assign(s.endings.begin(), s.endings.end());
    host.best = 90;
    // The time source is a constant, so two plays of one script do not differ by the moment they
    // were made.
    Recorder recorder(host, s.game, "1.4", [] { return std::int64_t{1'700'000'000'000}; });
    // Game 2's form needs a Game 1 form as well. That one gets a clock and host of its own, so
    // that it can add no ticks or questions to the recorded session.
    ManualClock pictureClock;
    ScriptedHost pictureHost(pictureClock);
    SkarForm pictures(pictureClock, pictureHost);
    std::unique_ptr<CaveForm> form;
    if (s.game == Game::One)
        form = std::make_unique<SkarForm>(clock, recorder);
    else
        form = std::make_unique<Skar2Form>(clock, recorder, pictures, ",");
    // The recorder has to exist before the form, which takes it as host, so the form can only be
    // handed to it afterwards, and before the first event is sent.
    recorder.attach(*form, clock);
    // A control byte and a byte outside ASCII, to show that the name comes back from the file byte
    // for byte.
    recorder.setPlayer("Pilot\x01\xE9");
    Session out;
    recorder.onRun = [&](Bytes file) {
        out.files.push_back(std::move(file));
        // The score is read off the form at the moment the file is delivered, which makes it
        // independent of the score written in the file's header.
        out.scores.push_back(shownScore(*form));
    };
    host.onEndOfRun = [&] { out.endStates.push_back(dump(*form)); };

    recorder.FormShow();
    std::int64_t t = 5'000, runStart = t;
    std::size_t runs = 0, space = 0, stall = 0;
    bool down = false;
    Pilot pilot;
    // Twenty minutes of session time beyond the piloted part. A craft that never crashes then
    // fails the check after the loop instead of hanging the test.
    const std::int64_t limit = t + 20 * 60 * 1000 + s.pilotFor;
    while (!host.left && t < limit) {
        // A new file means that a run has ended, so the hold pattern starts again from zero for
        // the next one.
        if (out.files.size() != runs) {
            runs = out.files.size();
            runStart = t;
        }
        // A laterPeriod of 0 is a real setting, unlike -1: from the second run on the button is
        // never held, which is how Game1RetryAfterABetterRun gets its poorer second run.
        const bool later = runs > 0 && s.laterPeriod >= 0;
        const int period = later ? s.laterPeriod : s.period;
        const int held = later ? s.laterHeld : s.held;
        // With period 900 and held 380 and no stall in between, the button is down on the steps at
        // 0 to 350 ms and up on those at 400 to 850. A period of 0 never holds it, and the first
        // test keeps that case from dividing by zero.
        bool want = period > 0 && (t - runStart) % period < held;
        if (t - 5'000 < s.pilotFor)
            want = (t - 5'000) % s.pilotEvery ? down : pilot.climb(*form, s.low);
        // Only changes are sent, as a mouse would send them; repeated presses would add events
        // that the pattern does not mean.
        if (want != down) {
            down = want;
            if (down)
                recorder.FormMouseDown(MouseButton::Left);
            else
                recorder.FormMouseUp(MouseButton::Left);
            recorder.FormMouseDown(MouseButton::Right); // reaches no rule
        }
        if (space < s.spaceAt.size() && t - 5'000 >= s.spaceAt[space]) {
            ++space;
            recorder.FormKeyUp(Key::Space);
        }
        // `t` moves on by the length of the stall so that it keeps pace with the clock. The stall
        // {1'230, 250} fires on the step at 1'250 and the session goes on from 1'500.
        if (stall < s.stalls.size() && t - 5'000 >= s.stalls[stall].first) {
            clock.stall(s.stalls[stall].second);
            t += s.stalls[stall].second;
            ++stall;
        }
        t += 50;
        clock.runTo(t);
    }
    EXPECT_TRUE(host.left) << s.name << ": the session never ended";
    return out;
}

// Re-runs a file without the recorder and returns the same text that dump() gave for the live
// form. `score` is left untouched when the file cannot be read, so callers start it at a value no
// run shows.
std::string rerunEndState(const Bytes& file, std::int32_t& score) {
    ReadResult read = readReplay(file);
    EXPECT_TRUE(read.replay) << read.error;
    if (!read.replay)
        return {};
    Rerun rerun(std::move(*read.replay));
    // step() does all the work and returns false at the end of the run as well as on a refusal;
    // the two checks below tell these apart.
    while (rerun.step()) {
    }
    // The refusal is dereferenced only when the expectation fails, because the streamed message is
    // not evaluated otherwise.
    EXPECT_FALSE(rerun.refusal()) << *rerun.refusal();
    EXPECT_TRUE(rerun.ended());
    score = rerun.score();
    return dump(rerun.form());
}

// Other tests pick scripts by their position here: 0, 1, 3 and 5 for sizes and forged files, 2, 4
// and 7 for what a retry keeps and the low flight. Add new ones at the end. Fields left out take
// their defaults from Script, and those given must follow its order of declaration.
const std::vector<Script>& scripts() {
    static const std::vector<Script> table = {
        {.name = "Game1Sinks", .game = Game::One},
        {.name = "Game1Weaves", .game = Game::One, .period = 900, .held = 380, .jitter = true},
        {.name = "Game1RetryAfterABetterRun",
         .game = Game::One,
         .period = 900,
         .held = 380,
         .laterPeriod = 0,
         .endings = {Answer::Retry}},
        {.name = "Game1StallSkipsBeats",
         .game = Game::One,
         .period = 900,
         .held = 380,
         .stalls = {{1'230, 250}},
         .jitter = true},
        {.name = "Game2Cutters",
         .game = Game::Two,
         .period = 800,
         .held = 330,
         .cutters = Answer::Yes,
         .endings = {Answer::Retry},
         .spaceAt = {300, 2'000, 9'000, 30'000}},
        {.name = "Game2NoCuttersRetries",
         .game = Game::Two,
         .period = 700,
         .held = 290,
         .laterPeriod = 1'000,
         .laterHeld = 400,
         .endings = {Answer::Retry, Answer::Retry},
         .spaceAt = {500},
         .stalls = {{4'000, 330}},
         .jitter = true},
        {.name = "Game2BoxClosed",
         .game = Game::Two,
         .cutters = Answer::None,
         .endings = {Answer::None}},
        {.name = "Game2FlownLowToTheBaseCall",
         .game = Game::Two,
         .cutters = Answer::Yes,
         .endings = {Answer::Retry},
         .spaceAt = {1'000, 20'000, 40'000, 60'000, 80'000},
         .jitter = true,
         .pilotFor = 150'000,
         .low = true},
    };
    return table;
}

class RecordedRun : public ::testing::TestWithParam<Script> {};

TEST_P(RecordedRun, ReRunsToTheSameScoreAndTheSameFinalState) {
    const Script& s = GetParam();
    const Session session = play(s);
    // Counts the leading Retry answers; each gives one more run. Two retries make three files,
    // while {Answer::None} makes one, since any other answer ends the session.
    const auto retries = std::find_if(s.endings.begin(), s.endings.end(),
                                      [](Answer a) { return a != Answer::Retry; }) -
                         s.endings.begin();
    ASSERT_EQ(static_cast<std::size_t>(retries) + 1, session.files.size());
    ASSERT_EQ(session.files.size(), session.endStates.size());
    for (std::size_t k = 0; k < session.files.size(); ++k) {
        SCOPED_TRACE("run " + std::to_string(k));
        const Verdict verdict = verify(session.files[k]);
        EXPECT_TRUE(verdict.verified) << verdict.reason;
        // An assertion rather than an expectation, as the lines below dereference the header.
        ASSERT_TRUE(verdict.header);
        EXPECT_EQ(session.scores[k], verdict.header->score);
        EXPECT_EQ(session.scores[k], verdict.rerunScore);
        EXPECT_EQ(s.game, verdict.header->game);
        EXPECT_EQ("Pilot\x01\xE9", verdict.header->player);
        std::int32_t score = -1;
        EXPECT_EQ(session.endStates[k], rerunEndState(session.files[k], score));
        EXPECT_EQ(session.scores[k], score);
        // Reading a file and writing it again gives the same bytes, so the reader drops nothing
        // that the writer puts in.
        EXPECT_EQ(session.files[k], writeReplay(*readReplay(session.files[k]).replay));
    }
}

INSTANTIATE_TEST_SUITE_P(Scripts, RecordedRun, ::testing::ValuesIn(scripts()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(RecordedRunTable, CoversWhatTheFormKeepsAcrossARetry) {
    // The retried runs start from what the run before left: a better earlier
    // run shows in "Best: ", and the cutters stay fitted.
    const Session g1 = play(scripts()[2]);
    ASSERT_EQ(2u, g1.files.size());
    // The first run must be the better one: otherwise "Best: " after the second could come from
    // the second run itself and would prove nothing about the retry.
    EXPECT_GT(g1.scores[0], g1.scores[1]);
    EXPECT_NE(std::string::npos,
              g1.endStates[1].find("'Best: " + std::to_string(g1.scores[0]) + "'"));
    const Session g2 = play(scripts()[4]);
    EXPECT_NE(std::string::npos, g2.endStates[1].find("cuttersFitted=1"));
    // The low flight picks up fifteen soldiers and the base comes in.
    const Session low = play(scripts()[7]);
    EXPECT_NE(std::string::npos, low.endStates[0].find("'Soldiers in Hawk: 15'"));
    EXPECT_NE(std::string::npos, low.endStates[0].find("baseMoving=1"));
    for (const Session* s : {&g1, &g2})
        for (const Bytes& f : s->files)
            EXPECT_TRUE(verify(f).verified) << verify(f).reason;
}

// ------------------------------------------------------------- forged files

// The body's records, as the format lays them out: offsets and lengths.
std::vector<std::pair<std::size_t, std::size_t>> records(const Bytes& body) {
    // Each entry is the offset and length of one record. The forgeries use them to change, insert
    // or cut at record boundaries, so that the re-run meets a well-formed record that breaks a
    // rule, not a byte from the middle of another.
    std::vector<std::pair<std::size_t, std::size_t>> out;
    std::size_t at = 0;
    const auto varint = [&](std::size_t p) {
        // A set high bit means that another byte follows: 0xC8 0x01 is one number of two bytes, 72
        // + 128 = 200. at() throws if a number runs past the end of the body.
        while (body.at(p) & 0x80)
            ++p;
        return p + 1;
    };
    while (at < body.size()) {
        const std::uint8_t op = body[at];
        std::size_t end = at + 1;
        // 0xF0 is followed by three numbers and 0xF1 to 0xF4 by one; all other records are a
        // single byte. F0 C8 01 05 01 is thus one record of five bytes holding 200, 5 and 1.
        if (op == 0xF0)
            end = varint(varint(varint(end)));
        else if (op >= 0xF1 && op <= 0xF4)
            end = varint(end);
        out.emplace_back(at, end - at);
        at = end;
    }
    return out;
}

// Where the first record whose opening byte passes `is` starts.
std::size_t firstRecord(const Bytes& body, const std::function<bool(std::uint8_t)>& is,
                        std::size_t skip = 0) {
    // `skip` counts down only on records that match, so a skip of 3 returns the fourth match.
    for (const auto& [at, len] : records(body))
        if (is(body[at]) && skip-- == 0)
            return at;
    // The test is marked as failed, but the caller still goes on with offset 0.
    ADD_FAILURE() << "no such record";
    return 0;
}

// Bytes below 0xA0 hold a step code in the upper five bits and the lateness in the lower three,
// which leaves codes 0 to 19.
bool isShortTick(std::uint8_t op) {
    return op < 0xA0;
}
bool isMouse(std::uint8_t op) {
    return op == 0xC0 || op == 0xC1;
}
// 0xB0 stands for a time of day exactly in step with the clock; 0xAE is 2 ms early and 0xB9 is 9
// ms ahead.
bool isShortDraw(std::uint8_t op) {
    return op >= 0xA0 && op < 0xC0;
}

// Played once and kept, since many forgeries start from it. It is returned by value, so each can
// change its own copy.
Bytes genuine() {
    static const Bytes file = play(scripts()[1]).files.at(0);
    return file;
}

Replay genuineReplay() {
    return *readReplay(genuine()).replay;
}

// `make` is a function so that the file is built when its test runs, not when the table is.
// `reason` needs to be only a part of the text the verdict gives.
struct Forgery {
    const char* name;
    std::function<Bytes()> make;
    const char* reason;
};

// Writing the changed replay gives it a fitting length and checksum again, so the change gets past
// those checks and is judged on its meaning. Forgeries that aim at the file's outer layout change
// the bytes of genuine() directly instead.
Bytes rewrite(const std::function<void(Replay&)>& change) {
    Replay r = genuineReplay();
    change(r);
    return writeReplay(r);
}

const std::vector<Forgery>& forgeries() {
    static const std::vector<Forgery> table = {
        {"TooLarge", [] { return Bytes(MaxFileBytes + 1, 0); }, "larger than the 131072 bytes"},
        {"WrongMagic",
         [] {
             Bytes f = genuine();
             f[0] = 'X';
             return f;
         },
         "wrong magic number"},
        {"FormatVersion",
         [] {
             Bytes f = genuine();
             // Byte 4 follows the four magic letters. The checksum no longer fits either, so the
             // expected reason also shows that the format is judged first.
             f[4] = 9;
             return f;
         },
         "replay format 9; this Skarrow reads format 1"},
        {"RulesVersion", [] { return rewrite([](Replay& r) { r.header.rulesVersion = 7; }); },
         "recorded by Skarrow 1.4 (rules 7); this Skarrow plays rules 1"},
        {"Checksum",
         [] {
             Bytes f = genuine();
             // The last four bytes are the checksum, so this one lies in the body before it.
             // Flipping a bit changes it whatever its value is.
             f[f.size() - 20] ^= 0x10;
             return f;
         },
         "checksum"},
        {"Truncated",
         [] {
             Bytes f = genuine();
             // Takes the four checksum bytes and the last three of the body, so the body is
             // shorter than the length written ahead of it.
             f.resize(f.size() - 7);
             return f;
         },
         "truncated"},
        {"TrailingBytes",
         [] {
             Bytes f = genuine();
             f.push_back(0);
             return f;
         },
         "bytes after the checksum"},
        {"OtherGamesForm", [] { return rewrite([](Replay& r) { r.header.game = Game::Two; }); },
         "not of this game's form"},
        {"TickOffTheBeat",
         [] {
             return rewrite([](Replay& r) {
                 const std::size_t at = firstRecord(r.body, isShortTick, 5);
                 // Flips the lowest bit of the step code and leaves the lateness alone, which
                 // moves the tick by 1 ms: 0x98, a step of 100, becomes 0x90, a step of 99.
                 r.body[at] = static_cast<std::uint8_t>(r.body[at] ^ 0x08);
             });
         },
         "a tick that the timers do not schedule next"},
        {"LateTickWithoutSkippedBeats",
         [] {
             return rewrite([](Replay& r) {
                 // The same tick, served a beat and a half late, yet skipping nothing.
                 const std::size_t at = firstRecord(r.body, isShortTick, 4);
                 const int code = r.body[at] >> 3, late = r.body[at] & 7;
                 // Codes 0 to 9 are steps of 0 to 9 ms and codes 10 to 19 are steps of 91 to 100
                 // ms, so code 19 is a whole 100 ms beat.
                 const int step = code <= 9 ? code : code + 81;
                 r.body[at] = 0xF0;
                 r.body.insert(r.body.begin() + at + 1,
                               {static_cast<std::uint8_t>(step * 2), 0x00,
                                static_cast<std::uint8_t>(late + 150), 0x01, 0x00});
                 if (step * 2 < 0x80)
                     r.body.erase(r.body.begin() + at + 2);
             });
         },
         "a tick that the timers do not schedule next"},
        {"TimeOfDayJumps",
         [] {
             return rewrite(
                 [](Replay& r) { r.body[firstRecord(r.body, isShortDraw, 3)] = 0xB0 + 9; });
         },
         "a time of day that jumps from the clock"},
        {"TimesOfDayDrift",
         [] {
             return rewrite([](Replay& r) {
                 // Each draw is now 8 ms ahead, one less than the single jump forged above, so it
                 // is their sum that must be caught. One byte replaces one byte, so the offsets
                 // stay valid during the loop.
                 for (const auto& [at, len] : records(r.body))
                     if (isShortDraw(r.body[at]))
                         r.body[at] = 0xB0 + 8;
             });
         },
         "times of day that drift from the clock"},
        {"DrawWithoutTime",
         [] {
             return rewrite([](Replay& r) {
                 r.body.erase(r.body.begin() + firstRecord(r.body, isShortDraw, 2));
             });
         },
         "a draw where the record has no time of day"},
        {"AnswerWithoutBox",
         [] {
             return rewrite([](Replay& r) {
                 r.body.insert(r.body.begin() + firstRecord(r.body, isMouse, 1), 0xCB);
             });
         },
         "an answer where no box opens"},
        {"InputAfterTheEnd", [] { return rewrite([](Replay& r) { r.body.push_back(0xC0); }); },
         "input after the run's end"},
        {"BoxWithoutAnswer", [] { return rewrite([](Replay& r) { r.body.pop_back(); }); },
         "a box opens where the record has no answer"},
        {"NoEnd",
         [] {
             return rewrite([](Replay& r) {
                 const auto recs = records(r.body);
                 // Drops the last twelve records, the answer among them, and cuts at a boundary so
                 // that no half record is left to be refused first.
                 r.body.resize(recs[recs.size() - 12].first);
             });
         },
         "the record stops before the end-of-run answer"},
        {"WrongAnswer",
         [] { return rewrite([](Replay& r) { r.body.back() = 0xC8 + int(Answer::Yes); }); },
         "an answer the box does not offer"},
        {"ScoreDiffers", [] { return rewrite([](Replay& r) { r.header.score += 30; }); },
         "the final score differs from the re-run"},
        {"UnknownRecord",
         [] {
             return rewrite([](Replay& r) {
                 r.body.insert(r.body.begin() + firstRecord(r.body, isShortTick, 2), 0xFE);
             });
         },
         "an unknown record"},
        {"TooManyBeatsInOneStall",
         [] {
             Script s = scripts()[3];
             // With the limit at 50 this is a stall of 5'200 ms, or 52 beats of 100 ms, just
             // enough to pass it.
             s.stalls = {{1'230, (MaxSkippedPerTick + 2) * 100}};
             return play(s).files.at(0);
         },
         "a tick skips more than 50 beats"},
        {"TooManyBeatsInARun",
         [] {
             Script s = scripts()[0];
             s.period = 900;
             s.held = 380;
             // Each stall spans 45 beats, within the limit for a single tick, but fourteen make
             // 630. Each jump leaves the next entry overdue, so they follow one another on
             // successive steps.
             for (int k = 0; k < 14; ++k)
                 s.stalls.emplace_back(300 + k * 200, 4'500);
             return play(s).files.at(0);
         },
         "the run skips more than 600 beats"},
    };
    return table;
}

class ForgedFile : public ::testing::TestWithParam<Forgery> {};

TEST_P(ForgedFile, IsRefusedWithItsReason) {
    const Verdict verdict = verify(GetParam().make());
    EXPECT_FALSE(verdict.verified);
    EXPECT_NE(std::string::npos, verdict.reason.find(GetParam().reason)) << verdict.reason;
}

INSTANTIATE_TEST_SUITE_P(Table, ForgedFile, ::testing::ValuesIn(forgeries()),
                         [](const auto& info) { return std::string(info.param.name); });

// Without this, a refusal in the table above might come from the base file and not from the change
// made to it.
TEST(ForgedFileTable, StartsFromAFileThatVerifies) {
    const Verdict verdict = verify(genuine());
    EXPECT_TRUE(verdict.verified) << verdict.reason;
}

// ------------------------------------------------------------- the format

TEST(ReplayFormat, GoldenBytesOfATinyFile) {
    Replay r;
    r.header.game = Game::Two;
    r.header.program = "1.4";
    r.header.player = "Ann";
    // Five different bytes, so a wrong byte order would show; they appear below as 05 04 03 02 01
    // and three zeros. The score 300 is likewise 2C 01 00 00.
    r.header.startUtcMs = 0x0102030405;
    r.header.score = 300;
    r.start = Start::Retry;
    r.startReading = 200;
    r.state = {7, 8};
    // A start, a first draw, two ticks on the beat, one 3 ms late, a long
    // tick with a skipped beat, a draw 2 ms early, the button, an answer.
    r.body = {0xD0, 0xF2, 0x81, 0x01, 0xA0, 0x00, 0x53, 0xF0, 0xC8,
              0x01, 0x05, 0x01, 0xAE, 0xC0, 0xC1, 0xC2, 0xCC};
    const Bytes expected = {'S',  'K',  'R',  'P',  0x01, 0x01, 0x00, 0x02, 0x03, '1',  '.',
                            '4',  0x03, 'A',  'n',  'n',  0x05, 0x04, 0x03, 0x02, 0x01, 0x00,
                            0x00, 0x00, 0x2C, 0x01, 0x00, 0x00, 0x01, 0xC8, 0x01, 0x02, 0x07,
                            0x08, 0x11, 0xD0, 0xF2, 0x81, 0x01, 0xA0, 0x00, 0x53, 0xF0, 0xC8,
                            0x01, 0x05, 0x01, 0xAE, 0xC0, 0xC1, 0xC2, 0xCC};
    Bytes file = writeReplay(r);
    // The four extra bytes are the checksum. The size is asserted because the comparison and the
    // indexing below rely on it.
    ASSERT_EQ(expected.size() + 4, file.size());
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), file.begin()));
    // CRC-32 (IEEE 802.3, as zlib) of the bytes above, little-endian.
    const std::uint32_t crc = file[file.size() - 4] | file[file.size() - 3] << 8 |
                              file[file.size() - 2] << 16 | std::uint32_t{file.back()} << 24;
    EXPECT_EQ(0xA8497F1Bu, crc);
    const ReadResult read = readReplay(file);
    ASSERT_TRUE(read.replay) << read.error;
    EXPECT_EQ(r.body, read.replay->body);
    EXPECT_EQ(r.state, read.replay->state);
    EXPECT_EQ(0x0102030405, read.replay->header.startUtcMs);
}

TEST(ReplayFormat, ARecordedRunOnTheBeatCostsAByteATick) {
    // Game 1 without input: the body is the best read, two starts, the first
    // draw, then ticks and draws of one byte each, and the answer.
    const Bytes file = play(scripts()[0]).files.at(0);
    const Replay r = *readReplay(file).replay;
    const auto recs = records(r.body);
    // Guards the fixed indexes up to recs[4] used below.
    ASSERT_GE(recs.size(), 6u);
    EXPECT_EQ(0xF4, r.body[0]);
    EXPECT_EQ(0xD0, r.body[recs[1].first]);        // tmrH at the show's reading
    EXPECT_EQ(0xD0, r.body[recs[2].first]);        // tmrV
    EXPECT_EQ(0xF2, r.body[recs[3].first]);        // the first draw, its time of day whole
    EXPECT_EQ(19 << 3 | 0, r.body[recs[4].first]); // 100 ms on, on the beat
    std::size_t longOnes = 0;
    for (const auto& [at, len] : recs)
        longOnes += len > 1;
    // The best, the first draw, and the crash's slow scroll.
    EXPECT_LE(longOnes, 2u + 40u);
    EXPECT_EQ(0xC8 + int(Answer::Abort), r.body.back());
}

TEST(ReplaySize, TicksDrawsAndButtonsCostAByteEachOnAJitteryClock) {
    // Ticks served up to 7 ms late, times of day a few ms off the clock and
    // button changes each fit in one byte; only the first draw, the best,
    // the crash's slow scroll and the rare late tick take more.
    for (const std::size_t script : {1u, 3u, 5u}) {
        const Session session = play(scripts()[script]);
        for (const Bytes& file : session.files) {
            const Replay r = *readReplay(file).replay;
            const auto recs = records(r.body);
            std::size_t longOnes = 0;
            for (const auto& [at, len] : recs)
                longOnes += len > 1;
            // The late ticks (every eleventh in the jittery scripts) and the crash.
            EXPECT_LE(longOnes, recs.size() / 8 + 30) << scripts()[script].name;
            // One byte for each record, plus room for six more for each long one.
            EXPECT_LE(r.body.size(), recs.size() + 6 * longOnes);
        }
    }
}

// ------------------------------------------------------------- files on disk

class ReplayFiles : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = std::filesystem::temp_directory_path() /
               ("replay-test-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
                "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(dir_);
    }
    // Removes the whole folder, so nothing that should last may be written there.
    void TearDown() override { std::filesystem::remove_all(dir_); }
    std::string write(const char* name, const Bytes& bytes) {
        const auto path = (dir_ / name).string();
        // The stream is a temporary that closes at the end of this statement, so the file is
        // complete before its path is returned.
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()),
                   static_cast<std::streamsize>(bytes.size()));
        return path;
    }
    std::filesystem::path dir_;
};

TEST_F(ReplayFiles, EachFileGetsOneLineWithItsVerdict) {
    struct Case {
        const char* name;
        std::function<std::string()> path;
        const char* line;
    };
    // The expected lines are compared whole. Control bytes, quotes and backslashes in a name must
    // come out as \x and two hex digits, so that a name cannot break the line or close its quotes;
    // the name's byte E9 comes out as the two UTF-8 bytes C3 A9.
    const std::vector<Case> cases = {
        {"genuine", [&] { return write("a.skr", genuine()); },
         "Game 1, player \"Pilot\\x01\xC3\xA9\", score 750: verified"},
        {"score raised",
         [&] { return write("b.skr", rewrite([](Replay& r) { r.header.score = 900; })); },
         "Game 1, player \"Pilot\\x01\xC3\xA9\", score 900: refused: the final score differs "
         "from the re-run: the file says 900, the rules make 750"},
        {"name with a line break and a quote",
         [&] { return write("c.skr", rewrite([](Replay& r) { r.header.player = "a\nb\"\\"; })); },
         "Game 1, player \"a\\x0Ab\\x22\\x5C\", score 750: verified"},
        {"name with a terminal's C1 control",
         [&] {
             return write("c1.skr", rewrite([](Replay& r) {
                              // The literal is split because \x takes in all hex digits that
                              // follow it: the 2 would otherwise become part of the escape.
                              r.header.player = "a\x9B"
                                                "2Jb";
                          }));
         },
         "Game 1, player \"a\\x9B2Jb\", score 750: verified"},
        {"missing", [&] { return (dir_ / "none.skr").string(); },
         "refused: cannot read the file: No such file or directory"},
        {"a folder", [&] { return dir_.string(); },
         "refused: cannot read the file: Is a directory"},
        {"too large", [&] { return write("d.skr", Bytes(MaxFileBytes + 1, 'S')); },
         "refused: larger than the 131072 bytes a replay may have"},
        {"program escaped",
         [&] {
             return write("e.skr", rewrite([](Replay& r) {
                              r.header.program = "9\x1B[2J";
                              // A differing rules version is needed here because the program's
                              // name is printed in that refusal.
                              r.header.rulesVersion = 2;
                          }));
         },
         "Game 1, player \"Pilot\\x01\xC3\xA9\", score 750: refused: recorded by Skarrow "
         "9\\x1B[2J (rules 2); this Skarrow plays rules 1"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.line, verdictLine(verifyFile(c.path()))) << c.name;
}

} // namespace

namespace {

TEST(VerifyWithABound, StopsWhenToldAndVerifiesWhenLetRun) {
    const Session session = play(scripts()[1]);
    ASSERT_FALSE(session.files.empty());
    const Bytes& file = session.files.front();
    int steps = 0;
    // This callback always agrees and only counts how often it is asked; the count sets the
    // halfway point for the second call.
    const Verdict whole = verify(
        file, [&] { return ++steps > 0; }, "never");
    EXPECT_TRUE(whole.verified) << whole.reason;
    ASSERT_GT(steps, 20);
    // Stopped halfway: refused with the caller's reason, whatever the score.
    int asked = 0;
    // With 30 questions in the full run, the first 14 are answered yes and the 15th no.
    const Verdict cut = verify(
        file, [&] { return ++asked < steps / 2; }, "out of time");
    EXPECT_FALSE(cut.verified);
    EXPECT_EQ("out of time", cut.reason);
    EXPECT_EQ(steps / 2, asked); // not asked again once it said no
}

} // namespace
