// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/CaveForm.h"
#include "core/Clock.h"
#include "core/Host.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// Replays: a run recorded at the core's boundary (every clock reading, time
// of day, input event and answer the rules read), re-run on a fresh form to
// check its score. The layout is in docs/replay-format.md.
namespace core::replay {

// Bumped whenever a rule, the draw or the clock's semantics change: a
// replay of other rules is refused, never guessed at.
inline constexpr std::uint16_t RulesVersion = 1;
inline constexpr std::uint8_t FormatVersion = 1;

// Bounds a file must keep; past them it is refused.
inline constexpr std::size_t MaxFileBytes = 128 * 1024;
inline constexpr std::size_t MaxPlayerBytes = 64;
inline constexpr std::size_t MaxProgramBytes = 32;
// Beats one tick may skip (a stall of 5 s), and all ticks of a run together.
inline constexpr std::int64_t MaxSkippedPerTick = 50;
inline constexpr std::int64_t MaxSkippedPerRun = 600;
// A time of day follows the clock: each draw within this of the one before
// it moved on by the clock, and the offset from the clock within
// DriftBaseMs plus DriftPerMille of the time since the run's first draw.
inline constexpr std::int64_t DrawStepSlackMs = 8;
inline constexpr std::int64_t DriftBaseMs = 100;
inline constexpr std::int64_t DriftPerMille = 1;
// Clock readings stay within this of the run's start.
inline constexpr std::int64_t MaxRunMs = 4LL * 60 * 60 * 1000;

enum class Game : std::uint8_t { One = 1, Two = 2 };
// How a run began: the window's show, or Retry in the end-of-run box.
enum class Start : std::uint8_t { Show = 0, Retry = 1 };

struct Header {
    std::uint8_t formatVersion = FormatVersion;
    std::uint16_t rulesVersion = RulesVersion;
    Game game = Game::One;
    std::string program; // the program's version, "1.4"
    std::string player;  // Latin-1 bytes as typed; untrusted
    std::int64_t startUtcMs = 0;
    std::int32_t score = 0;
};

// The form's state as a run found it: every control's record and every
// field, serialised in the order the form keeps them.
std::vector<std::uint8_t> encodeState(CaveForm& form);

// Records the runs of one form. It stands between the form and its host
// (the form is made with the recorder as its host) and taps the clock while
// a run lasts; the window passes the form's events through it. Each run
// ends at the end-of-run answer and is handed over as a complete file.
class Recorder final : public Host, private ClockTap {
public:
    Recorder(Host& host, Game game, std::string program, std::function<std::int64_t()> utcNowMs);
    ~Recorder() override;

    // Once the form is made.
    void attach(CaveForm& form, Clock& clock);
    // The player as typed, for the next run's header.
    void setPlayer(std::string player) { player_ = std::move(player); }
    // Each finished run, as the bytes of its file.
    std::function<void(std::vector<std::uint8_t>)> onRun;

    // The form's events, passed on to it.
    void FormShow();
    void FormMouseDown(MouseButton button);
    void FormMouseUp(MouseButton button);
    void FormKeyUp(Key key);

    // Host.
    std::int32_t timeOfDay() override;
    Answer ask(Question question) override;
    std::int32_t readBest() override;
    void saveBest(std::int32_t best) override { host_.saveBest(best); }
    void leave() override { host_.leave(); }
    void changed() override { host_.changed(); }

private:
    void timerStarted(const Timer& timer, std::int64_t now) override;
    void tickServed(const Timer& timer, std::int64_t due, std::int64_t served,
                    std::int64_t skipped) override;
    void begin(Start start);
    void finish();

    Host& host_;
    Game game_;
    std::string program_;
    std::string player_;
    std::function<std::int64_t()> utcNowMs_;
    CaveForm* form_ = nullptr;
    Clock* clock_ = nullptr;

    bool recording_ = false;
    std::int64_t startUtc_ = 0;
    std::vector<std::uint8_t> start_;
    std::vector<std::uint8_t> body_;
    std::int64_t startReading_ = 0;
    std::int64_t reading_ = 0;
    std::int64_t lastDue_ = 0;
    bool drawn_ = false;
    std::int64_t lastTod_ = 0;
    std::int64_t lastTodReading_ = 0;
};

// A file read and checked for its shape, not yet re-run.
struct Replay {
    Header header;
    Start start = Start::Show;
    std::int64_t startReading = 0;
    std::vector<std::uint8_t> state; // as encodeState writes it
    std::vector<std::uint8_t> body;
};

struct ReadResult {
    std::optional<Replay> replay;
    std::string error; // why not, when there is no replay
    // What the header said, as far as it could be read.
    std::optional<Header> header;
};
ReadResult readReplay(std::span<const std::uint8_t> file);

// The bytes of a file; `writeReplay(readReplay(f).replay)` gives `f` again.
std::vector<std::uint8_t> writeReplay(const Replay& replay);

// Re-runs a replay on a fresh form with a clock and a host that give back
// what the record holds, one record a step. A window plays it by showing
// form() between steps; the verifier steps to the end.
class Rerun {
public:
    explicit Rerun(Replay replay);
    ~Rerun();
    Rerun(const Rerun&) = delete;
    Rerun& operator=(const Rerun&) = delete;

    // Plays the next record; false once the run is over or refused.
    bool step();
    // The clock reading the run has reached.
    std::int64_t now() const;
    // When the next record is due to a window that plays the run at its
    // speed: a tick at its reading, and the button and space-bar records
    // before it with it (the record has no time of their own: the player
    // made them at some moment before it). -1 when no tick follows.
    std::int64_t nextStepAt() const;
    const CaveForm& form() const;
    CaveForm& form();
    bool ended() const;
    // Set once the record and the rules part ways.
    const std::optional<std::string>& refusal() const;
    // The score the re-run has made so far.
    std::int32_t score() const;
    // The recorded answer to the end-of-run box, once the run has ended.
    std::optional<Answer> endAnswer() const;
    const Replay& replay() const;

private:
    struct Engine;
    std::unique_ptr<Engine> engine_;
};

struct Verdict {
    bool verified = false;
    std::string reason; // why refused
    std::optional<Header> header;
    std::int32_t rerunScore = 0;
};
// Reads and re-runs a file; every refusal carries its reason.
Verdict verify(std::span<const std::uint8_t> file);
// The same, asking goOn() after each step of the re-run: once it says no,
// the file is refused with `stopReason`. A server bounds its work with it.
Verdict verify(std::span<const std::uint8_t> file, const std::function<bool()>& goOn,
               std::string_view stopReason);

// The bytes of the file at `path`, at most MaxFileBytes and one more (enough
// to refuse it); nothing, and the system's reason in `error`, when it cannot
// be read.
std::optional<std::vector<std::uint8_t>> readFile(const std::string& path, std::string& error);
// Reads the file at `path` and verifies it; a file that cannot be read is
// refused with the system's reason.
Verdict verifyFile(const std::string& path);
// Untrusted Latin-1 bytes as UTF-8 for a person: the control bytes (below
// 0x20, 0x7F to 0x9F) and any byte of `alsoEscaped` as \xNN.
std::string printable(std::string_view latin1, std::string_view alsoEscaped = {});
// One line for a person: the game, the player (printable, the quote and the
// backslash escaped too), the score and "verified", or "refused: " and the
// reason. No line break.
std::string verdictLine(const Verdict& verdict);

// The score a form shows: the number in its "Score: " caption.
std::int32_t shownScore(const CaveForm& form);

} // namespace core::replay
