// SPDX-License-Identifier: GPL-3.0-or-later
#include "ReplayFlights.h"

#include "bench/BenchPilot.h"
#include "core/Clock.h"
#include "core/Draw.h"
#include "core/Host.h"
#include "core/game1/SkarForm.h"
#include "core/game2/Skar2Form.h"
#include "support/Pilot.h"

#include <memory>
#include <stdexcept>

namespace {

constexpr std::int32_t Noon = 43'200'000;
constexpr std::int64_t Step = 50; // ms between the pilot's looks

class FlightHost final : public core::Host {
public:
    FlightHost(const core::ManualClock& clock, std::int64_t offset)
        : clock_(clock), offset_(offset) {}
    std::int32_t timeOfDay() override {
        return static_cast<std::int32_t>((Noon + offset_ + clock_.now()) % core::MsPerDay);
    }
    core::Answer ask(core::Question question) override {
        return question == core::Question::Cutters ? core::Answer::No : core::Answer::Abort;
    }
    std::int32_t readBest() override { return 0; }
    void saveBest(std::int32_t) override {}
    void leave() override {}

private:
    const core::ManualClock& clock_;
    std::int64_t offset_;
};

std::size_t varintEnd(const std::vector<std::uint8_t>& body, std::size_t at) {
    while (at < body.size() && (body[at] & 0x80) != 0) {
        ++at;
    }
    return at + 1;
}

} // namespace

Flight fly(core::replay::Game game, const std::string& player, std::int64_t pilotMs,
           std::int64_t startOffset) {
    testing_support::Pilot pilot;
    return fly(
        game, player,
        [&](core::CaveForm& form, std::int64_t t) {
            return t < pilotMs && pilot.climb(form, false);
        },
        Step, startOffset);
}

Flight fly(core::replay::Game game, const std::string& player, const Steer& steer,
           std::int64_t stepMs, std::int64_t startOffset) {
    core::ManualClock clock;
    FlightHost host(clock, startOffset);
    core::replay::Recorder recorder(host, game, "1.4",
                                    [] { return std::int64_t{1'700'000'000'000}; });
    core::ManualClock pictureClock;
    FlightHost pictureHost(pictureClock, 0);
    core::SkarForm pictures(pictureClock, pictureHost);
    std::unique_ptr<core::CaveForm> form;
    if (game == core::replay::Game::One) {
        form = std::make_unique<core::SkarForm>(clock, recorder);
    } else {
        form = std::make_unique<core::Skar2Form>(clock, recorder, pictures, ",");
    }
    recorder.attach(*form, clock);
    recorder.setPlayer(player);
    Flight flight;
    std::int64_t endedAt = 0;
    recorder.onRun = [&](std::vector<std::uint8_t> file) {
        flight.file.assign(file.begin(), file.end());
        endedAt = clock.now();
    };
    recorder.FormShow();
    bool down = false;
    // Four hours: past any run (core::replay::MaxRunMs).
    for (std::int64_t t = 0; flight.file.empty() && t < core::replay::MaxRunMs; t += stepMs) {
        const bool want = steer(*form, t);
        if (want != down) {
            down = want;
            if (down) {
                recorder.FormMouseDown(core::MouseButton::Left);
            } else {
                recorder.FormMouseUp(core::MouseButton::Left);
            }
        }
        clock.advance(stepMs);
    }
    if (flight.file.empty()) {
        throw std::runtime_error("the flight never ended");
    }
    flight.score = parts(flight.file).header.score;
    flight.ms = endedAt;
    return flight;
}

Flight longFlight(const std::string& player, std::int64_t least) {
    Flight longest;
    for (int minute = 0; minute < 60 && longest.ms < least; ++minute) {
        std::unique_ptr<bench::Pilot> pilot;
        Flight run = fly(
            core::replay::Game::Two, player,
            [&](core::CaveForm& form, std::int64_t t) {
                if (!pilot) {
                    pilot = std::make_unique<bench::Pilot>(form, 90);
                }
                return t < 600'000 && pilot->steer();
            },
            100, minute * 60'000LL);
        if (run.ms > longest.ms) {
            longest = std::move(run);
        }
    }
    return longest;
}

core::replay::Replay parts(const std::string& file) {
    auto read = core::replay::readReplay(
        std::span(reinterpret_cast<const std::uint8_t*>(file.data()), file.size()));
    if (!read.replay) {
        throw std::runtime_error("not a replay: " + read.error);
    }
    return std::move(*read.replay);
}

std::string write(const core::replay::Replay& replay) {
    const auto bytes = core::replay::writeReplay(replay);
    return {bytes.begin(), bytes.end()};
}

// The layout of docs/replay-format.md: one byte, and the long records' varints.
std::vector<std::size_t> recordStarts(const std::vector<std::uint8_t>& body) {
    std::vector<std::size_t> starts;
    for (std::size_t at = 0; at < body.size();) {
        starts.push_back(at);
        const std::uint8_t op = body[at++];
        const int varints = op == 0xF0 ? 3 : op >= 0xF1 && op <= 0xF4 ? 1 : 0;
        for (int k = 0; k < varints; ++k) {
            at = varintEnd(body, at);
        }
    }
    return starts;
}
