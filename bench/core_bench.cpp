// SPDX-License-Identifier: GPL-3.0-or-later
// Ten minutes of each game on the core alone, no toolkit: 6,000 periods of
// both ticks on a manual clock, draws seeded by a time of day that runs with
// the clock as in a real run, and a pilot that flies by the form's controls so
// that the run lasts. Crashes end in Retry and are counted. The same runs
// recorded (a Recorder between the form and its host), and a ten-minute
// replay read, checked and re-run.
#include "bench/BenchPilot.h"
#include "core/Clock.h"
#include "core/Draw.h"
#include "core/Host.h"
#include "core/Replay.h"
#include "core/game1/SkarForm.h"
#include "core/game2/Skar2Form.h"

#include <algorithm>
#include <array>
#include <benchmark/benchmark.h>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

using bench::Pilot;

constexpr int Period = 100;    // ms, both timers
constexpr int Periods = 6'000; // ten minutes
constexpr std::int32_t Noon = 43'200'000;

// The time of day runs with the clock from noon; every box is answered
// without a player: the cutter offer as told, the end of run with Retry.
class BenchHost final : public core::Host {
public:
    BenchHost(const core::ManualClock& clock, core::Answer cutters)
        : clock_(clock), cutters_(cutters) {}

    std::int32_t timeOfDay() override {
        return static_cast<std::int32_t>((Noon + startOffset + clock_.now()) % core::MsPerDay);
    }
    core::Answer ask(core::Question question) override {
        if (question == core::Question::Cutters)
            return cutters_;
        if (finish)
            return core::Answer::Abort;
        ++crashes;
        return core::Answer::Retry;
    }
    std::int32_t readBest() override { return 0; }
    void saveBest(std::int32_t) override {}
    void leave() override {
        // Retry never leaves; a run that did would measure nothing.
        if (finish)
            return;
        std::fputs("the run left the game\n", stderr);
        std::abort();
    }

    std::int64_t crashes = 0;
    bool finish = false;          // the next end of run answers Abort
    std::int64_t startOffset = 0; // ms after noon at the clock's 0: another cave

private:
    const core::ManualClock& clock_;
    core::Answer cutters_;
};

// Presses the button as `held` says, once per period, and runs the period.
// `input` is the form, or the recorder in front of it.
template <class Input>
void period(Input& input, core::ManualClock& clock, bool held, bool& holding) {
    if (held && !holding)
        input.FormMouseDown(core::MouseButton::Left);
    else if (!held && holding)
        input.FormMouseUp(core::MouseButton::Left);
    holding = held;
    clock.advance(Period);
}

// The forms of a run, the one flown last: Game 2 copies its pictures from a
// Game 1 form, as the program does.
using Forms = std::vector<std::unique_ptr<core::CaveForm>>;

// A recorder for a run of `game`, in front of `host`.
std::unique_ptr<core::replay::Recorder> recorderFor(core::Host& host, core::replay::Game game) {
    auto recorder = std::make_unique<core::replay::Recorder>(
        host, game, "bench", [] { return std::int64_t{1'700'000'000'000}; });
    recorder->setPlayer("Bench");
    return recorder;
}

// A run is a function of the presses alone (the clock is manual, the draws
// seeded by it): the pilot flies it once off the clock and its presses are
// played again on the clock, so the figure is the core's, not the pilot's.
template <class MakeForms>
std::vector<bool> flyOnce(core::Answer cutters, MakeForms makeForms, std::int64_t& crashes) {
    core::ManualClock clock;
    BenchHost host(clock, cutters);
    Forms forms = makeForms(clock, host);
    core::CaveForm& form = *forms.back();
    Pilot pilot(form);
    std::vector<bool> presses;
    presses.reserve(Periods);
    bool holding = false;
    form.FormShow();
    for (int n = 0; n < Periods; ++n) {
        presses.push_back(pilot.steer());
        period(form, clock, presses.back(), holding);
    }
    crashes = host.crashes;
    return presses;
}

// One ten-minute run per iteration, the forms built and destroyed off the
// clock; `game` recorded, every run handed over as its file, or not.
template <class MakeForms>
void tenMinutes(benchmark::State& state, core::Answer cutters, MakeForms makeForms,
                std::optional<core::replay::Game> game = std::nullopt) {
    std::int64_t piloted = 0;
    const std::vector<bool> presses = flyOnce(cutters, makeForms, piloted);
    std::size_t bytes = 0;
    for (auto _ : state) {
        state.PauseTiming();
        core::ManualClock clock;
        BenchHost host(clock, cutters);
        std::unique_ptr<core::replay::Recorder> recorder;
        if (game) {
            recorder = recorderFor(host, *game);
            recorder->onRun = [&bytes](std::vector<std::uint8_t> file) { bytes += file.size(); };
        }
        Forms forms = recorder ? makeForms(clock, *recorder) : makeForms(clock, host);
        core::CaveForm& form = *forms.back();
        bool holding = false;
        state.ResumeTiming();
        if (recorder) {
            recorder->attach(form, clock);
            recorder->FormShow();
            for (const bool held : presses)
                period(*recorder, clock, held, holding);
        } else {
            form.FormShow();
            for (const bool held : presses)
                period(form, clock, held, holding);
        }
        benchmark::DoNotOptimize(&form);
        state.PauseTiming();
        if (host.crashes != piloted) {
            state.SkipWithError("the replay differs from the piloted run");
            break;
        }
        recorder.reset();
        forms.clear();
        state.ResumeTiming();
    }
    benchmark::DoNotOptimize(bytes);
    state.counters["crashes"] = static_cast<double>(piloted);
    // Per flight period of 100 ms: both ticks, a draw and what input came.
    state.counters["per_period"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * Periods,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_Game1TenMinutes(benchmark::State& state) {
    tenMinutes(state, core::Answer::No, [](core::ManualClock& clock, core::Host& host) {
        Forms forms;
        forms.push_back(std::make_unique<core::SkarForm>(clock, host));
        return forms;
    });
}
BENCHMARK(BM_Game1TenMinutes)->Unit(benchmark::kMillisecond);

Forms game2Forms(core::ManualClock& clock, core::Host& host) {
    Forms forms;
    forms.push_back(std::make_unique<core::SkarForm>(clock, host));
    forms.push_back(std::make_unique<core::Skar2Form>(clock, host, *forms[0], ","));
    return forms;
}

void game2(benchmark::State& state, core::Answer cutters) {
    tenMinutes(state, cutters, game2Forms);
}
void BM_Game2TenMinutes(benchmark::State& state) {
    game2(state, core::Answer::No);
}
BENCHMARK(BM_Game2TenMinutes)->Unit(benchmark::kMillisecond);
// Cutters fitted cost a quarter of the score and change nothing else unengaged.
void BM_Game2TenMinutesWithCutters(benchmark::State& state) {
    game2(state, core::Answer::Yes);
}
BENCHMARK(BM_Game2TenMinutesWithCutters)->Unit(benchmark::kMillisecond);

// The same ten minutes of Game 2 recorded: against BM_Game2TenMinutes, in the
// same run, what recording adds to a flight period.
void BM_Game2TenMinutesRecorded(benchmark::State& state) {
    tenMinutes(state, core::Answer::No, game2Forms, core::replay::Game::Two);
}
BENCHMARK(BM_Game2TenMinutesRecorded)->Unit(benchmark::kMillisecond);

// One Game 2 run of ten minutes or more, flown by the pilot and recorded:
// after twelve minutes the button is let go and the crash answered with
// Abort. The pilot may change the button every period, up to ten times a
// second; the rate it did is reported.
struct LongRun {
    std::vector<std::uint8_t> file;
    double minutes = 0;
    double changesPerSecond = 0;
};

// The longest run of ten minutes of flight from `startOffset`.
LongRun flyLong(std::int64_t startOffset) {
    LongRun out;
    core::ManualClock clock;
    BenchHost host(clock, core::Answer::No);
    host.startOffset = startOffset;
    const auto recorder = recorderFor(host, core::replay::Game::Two);
    Forms forms = game2Forms(clock, *recorder);
    core::CaveForm& form = *forms.back();
    recorder->attach(form, clock);
    std::int64_t runStart = 0;
    int runChanges = 0;
    bool ended = false;
    recorder->onRun = [&](std::vector<std::uint8_t> file) {
        const double minutes = static_cast<double>(clock.now() - runStart) / 60'000;
        if (minutes > out.minutes) {
            out.file = std::move(file);
            out.minutes = minutes;
            out.changesPerSecond = runChanges / (minutes * 60);
        }
        runStart = clock.now();
        runChanges = 0;
        ended = host.finish;
    };
    // High in the passage, where the ladder seldom reaches a soldier: the
    // pilot does not land at the base.
    Pilot pilot(form, 90);
    bool holding = false;
    recorder->FormShow();
    // Twelve minutes, for a run of ten in them.
    for (int n = 0; n < Periods * 6 / 5; ++n) {
        const bool held = pilot.steer();
        runChanges += held != holding;
        period(*recorder, clock, held, holding);
    }
    host.finish = true;
    for (int n = 0; n < 600 && !ended; ++n)
        period(*recorder, clock, false, holding);
    return out;
}

// The pilot seldom lasts ten minutes in Game 2: of the caves of 40 times of
// day a minute apart from noon, the one of 12:22 gives its longest run, 9.7
// minutes. The counters scale its figures to ten minutes.
const LongRun& longRun() {
    static const LongRun run = flyLong(22 * 60'000);
    return run;
}

// Reading, checking and re-running a replay of ten minutes, as --verify
// and the score page do.
void BM_VerifyTenMinuteReplay(benchmark::State& state) {
    const LongRun& run = longRun();
    if (run.minutes < 9) {
        state.SkipWithError("the pilot's longest run is under nine minutes");
        return;
    }
    for (auto _ : state) {
        const core::replay::Verdict verdict = core::replay::verify(run.file);
        if (!verdict.verified) {
            state.SkipWithError(verdict.reason.c_str());
            break;
        }
        benchmark::DoNotOptimize(verdict.rerunScore);
    }
    state.counters["bytes"] = static_cast<double>(run.file.size());
    state.counters["minutes"] = run.minutes;
    state.counters["changes_per_s"] = run.changesPerSecond;
    // The figures of a run of exactly ten minutes, pro rata.
    state.counters["bytes_10min"] = static_cast<double>(run.file.size()) * 10 / run.minutes;
    state.counters["time_10min"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * run.minutes / 10,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_VerifyTenMinuteReplay)->Unit(benchmark::kMillisecond);

// The draws of ten minutes alone: one a period, as the scroll makes them.
void BM_Draws(benchmark::State& state) {
    for (auto _ : state) {
        std::uint32_t sum = 0; // wraps: only kept alive
        for (std::int32_t ms = Noon; ms < Noon + Periods * Period; ms += Period)
            sum +=
                static_cast<std::uint32_t>(core::draw(static_cast<std::uint32_t>(ms), 999'999'999));
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(BM_Draws)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
