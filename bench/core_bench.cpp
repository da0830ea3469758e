// SPDX-License-Identifier: GPL-3.0-or-later
// Ten minutes of each game on the core alone, no toolkit: 6,000 periods of
// both ticks on a manual clock, draws seeded by a time of day that runs with
// the clock as in a real run, and a pilot that flies by the form's controls so
// that the run lasts. Crashes end in Retry and are counted.
#include "core/Clock.h"
#include "core/Draw.h"
#include "core/Host.h"
#include "core/game1/SkarForm.h"
#include "core/game2/Skar2Form.h"

#include <algorithm>
#include <array>
#include <benchmark/benchmark.h>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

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
        return static_cast<std::int32_t>((Noon + clock_.now()) % core::MsPerDay);
    }
    core::Answer ask(core::Question question) override {
        if (question == core::Question::Cutters)
            return cutters_;
        ++crashes;
        return core::Answer::Retry;
    }
    std::int32_t readBest() override { return 0; }
    void saveBest(std::int32_t) override {}
    void leave() override {
        // Retry never leaves; a run that did would measure nothing.
        std::fputs("the run left the game\n", stderr);
        std::abort();
    }

    std::int64_t crashes = 0;

private:
    const core::ManualClock& clock_;
    core::Answer cutters_;
};

// Holds the button to climb or lets go to sink. The cave ahead is on the
// form already: after k scrolls the columns under the craft have the tops
// that columns k + 1 to k + 3 have now, and each block is k pitches further
// left. The pilot searches the presses of the next ticks for a path that
// hits nothing, trying first the one towards the middle of the passage.
class Pilot {
public:
    explicit Pilot(core::CaveForm& form)
        : form_(form), craft_(*form.picture("imgSkar")), blocks_{form.shape("shpBlock1"),
                                                                 form.shape("shpBlock2")} {
        for (int n = 1; n <= core::CaveForm::Columns; ++n)
            columns_[n] = form.shape("shp" + std::to_string(n));
    }

    // Before each period: whether the button is held through it.
    bool steer() {
        const int y = craft_.y();
        // The speed the last tick gave, read off the move; a jump is the
        // start of a new run, which begins at 5.
        int speed = y - lastY_;
        if (speed < -9 || speed > 12)
            speed = 5;
        lastY_ = y;
        bool climb = false;
        if (!safe(y, speed, 1, &climb))
            climb = y + speed > middle(1); // no way through: at least aim
        return climb;
    }

private:
    // Ticks searched ahead; columns up to 3 + Depth must be on the form.
    static constexpr int Depth = 18;
    static_assert(3 + Depth <= core::CaveForm::Columns);

    static int nextSpeed(int speed, bool climb) {
        return std::clamp(speed + (climb ? -4 : 5), -9, 12);
    }
    int middle(int k) const {
        return (columns_[1 + k]->y() + columns_[3 + k]->bottom() - craft_.height()) / 2;
    }
    // Whether the craft at top `y` hits anything in the vertical tick after
    // the k-th scroll from now, as hitsCave and hitsBlock test it.
    bool hits(int y, int k) const {
        const int bottom = y + craft_.height();
        for (int n = 1 + k; n <= 3 + k; ++n) {
            if (!(columns_[n]->y() < y && bottom < columns_[n]->bottom()))
                return true;
        }
        for (const core::Shape* block : blocks_) {
            const int left = block->x() - k * core::CaveForm::Pitch;
            if (left <= craft_.right() && left + block->width() >= craft_.x() &&
                block->bottom() >= y && bottom >= block->y())
                return true;
        }
        return false;
    }
    // A path of presses from tick k on survives to the depth; `first` gets
    // the press of tick k.
    bool safe(int y, int speed, int k, bool* first) const {
        if (k > Depth)
            return true;
        const bool towards = y + speed > middle(k);
        for (const bool climb : {towards, !towards}) {
            const int v = nextSpeed(speed, climb);
            if (!hits(y + v, k) && safe(y + v, v, k + 1, nullptr)) {
                if (first)
                    *first = climb;
                return true;
            }
        }
        return false;
    }

    core::CaveForm& form_;
    const core::Picture& craft_;
    std::array<const core::Shape*, 2> blocks_;
    std::array<const core::Shape*, core::CaveForm::Columns + 1> columns_{};
    int lastY_ = 0;
};

// Presses the button as `held` says, once per period, and runs the period.
void period(core::CaveForm& form, core::ManualClock& clock, bool held, bool& holding) {
    if (held && !holding)
        form.FormMouseDown(core::MouseButton::Left);
    else if (!held && holding)
        form.FormMouseUp(core::MouseButton::Left);
    holding = held;
    clock.advance(Period);
}

// The forms of a run, the one flown last: Game 2 copies its pictures from a
// Game 1 form, as the program does.
using Forms = std::vector<std::unique_ptr<core::CaveForm>>;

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

// One ten-minute run per iteration, the forms built and destroyed off the clock.
template <class MakeForms>
void tenMinutes(benchmark::State& state, core::Answer cutters, MakeForms makeForms) {
    std::int64_t piloted = 0;
    const std::vector<bool> presses = flyOnce(cutters, makeForms, piloted);
    for (auto _ : state) {
        state.PauseTiming();
        core::ManualClock clock;
        BenchHost host(clock, cutters);
        Forms forms = makeForms(clock, host);
        core::CaveForm& form = *forms.back();
        bool holding = false;
        state.ResumeTiming();
        form.FormShow();
        for (const bool held : presses)
            period(form, clock, held, holding);
        benchmark::DoNotOptimize(&form);
        state.PauseTiming();
        if (host.crashes != piloted) {
            state.SkipWithError("the replay differs from the piloted run");
            break;
        }
        forms.clear();
        state.ResumeTiming();
    }
    state.counters["crashes"] = static_cast<double>(piloted);
}

void BM_Game1TenMinutes(benchmark::State& state) {
    tenMinutes(state, core::Answer::No, [](core::ManualClock& clock, BenchHost& host) {
        Forms forms;
        forms.push_back(std::make_unique<core::SkarForm>(clock, host));
        return forms;
    });
}
BENCHMARK(BM_Game1TenMinutes)->Unit(benchmark::kMillisecond);

void game2(benchmark::State& state, core::Answer cutters) {
    tenMinutes(state, cutters, [](core::ManualClock& clock, BenchHost& host) {
        Forms forms;
        forms.push_back(std::make_unique<core::SkarForm>(clock, host));
        forms.push_back(std::make_unique<core::Skar2Form>(clock, host, *forms[0], ","));
        return forms;
    });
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
