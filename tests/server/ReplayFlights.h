// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/Replay.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// Honest replays, as the game keeps them: a run flown on the core by the
// tests' pilot, recorded in front of the form, on a manual clock with a time
// of day that follows it.
struct Flight {
    std::string file;
    std::int32_t score = 0;
    std::int64_t ms = 0; // from the show to the end of the run
};

// One run of `game` by `player`: the pilot flies for pilotMs, then lets go
// until the crash, answered with Abort. startOffset moves the time of day,
// and so the cave.
Flight fly(core::replay::Game game, const std::string& player, std::int64_t pilotMs,
           std::int64_t startOffset = 0);

// The same with another pilot: steer(form, t) says, every stepMs, whether the
// button is held until the next step (t: ms since the show).
using Steer = std::function<bool(core::CaveForm& form, std::int64_t t)>;
Flight fly(core::replay::Game game, const std::string& player, const Steer& steer,
           std::int64_t stepMs, std::int64_t startOffset);

// A Game 2 run by the benches' pilot (bench/BenchPilot.h), high in the
// passage where the ladder seldom reaches a soldier, of at least `least` ms
// and at most ten minutes: of the caves of 60 times of day a minute apart,
// the first that lasts, else the longest.
Flight longFlight(const std::string& player, std::int64_t least);

// A replay's parts, to forge a file from an honest one; write() mends the
// checksum.
core::replay::Replay parts(const std::string& file);
std::string write(const core::replay::Replay& replay);

// Where each record of a replay's body starts.
std::vector<std::size_t> recordStarts(const std::vector<std::uint8_t>& body);
