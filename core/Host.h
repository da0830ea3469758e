// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>

namespace core {

// The questions a game asks the player in a box, with the texts the player reads.
enum class Question : std::uint8_t {
    // "Would you like wire cutters fitted? ..." with Yes and No (Game 2, each show).
    Cutters,
    // "You Died\r\n\r\nHaHa" with Abort and Retry, Retry the default.
    EndOfRun,
};

// The answers; `None` when the box was closed without one.
enum class Answer : std::uint8_t { None, Yes, No, Abort, Retry };

inline constexpr const char* CutterOffer =
    "Would you like wire cutters fitted?\r\n\r\nCost: 25% of Score\r\n\r\nWire cutters can be "
    "used once every\r\n15 seconds, and will cut through\r\nthe next block.\r\n\r\nPress space "
    "to engage";
inline constexpr const char* EndOfRunText = "You Died\r\n\r\nHaHa";

// Everything a game core reads from outside but its clock and its input
// events: the time of day that seeds a draw, the answers to its questions,
// and the stored best. One narrow interface, so that a run can be recorded
// at it and played again from the record.
class Host {
public:
    virtual ~Host() = default;

    // UTC milliseconds since midnight, 0 ... 86,399,999: the seed of a draw.
    virtual std::int32_t timeOfDay() = 0;
    // Asks the player; both timers are stopped or not running behind the box
    // as the rules left them.
    virtual Answer ask(Question question) = 0;
    // The player's stored best of this game (0 when none), read at each show.
    virtual std::int32_t readBest() = 0;
    // After Abort, a best above the stored one. The host seals, clamps, writes
    // and reports a failed write; the game then goes on.
    virtual void saveBest(std::int32_t best) = 0;
    // After Abort: the game window goes and the Ready Room comes back.
    virtual void leave() = 0;
    // The rules changed what the form shows: a tick, an input, a reset.
    virtual void changed() {}
};

} // namespace core
