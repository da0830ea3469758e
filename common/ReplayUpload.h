// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <string_view>

// The second request after a stored submission: the game sends the kept best
// replay of each score it has just posted, and the score page re-runs it.
// Both sides read this one definition.
//
// The request:
//   POST ReplayPath, Content-Type ReplayType, the body one replay file exactly
//   as the game keeps it (one request per game), at most MaxReplayBytes. It
//   carries no name and no password hash: only the session cookie that the
//   successful post's reply set (or that the post sent back), which the score
//   page binds to the player who posted for SessionBindingMinutes.
//
// The verdict, the reply's VerdictField:
//   200 with "verified": stored, and that best is marked verified;
//   4xx with "refused": nothing stored; the body is one line of plain ASCII
//     text, the short reason for a person;
//   503 with Retry-After when the page is too busy to re-run it now.
// A reply without VerdictField is not a verdict: that page does not check
// replays.
namespace scoresend {

inline constexpr std::string_view ReplayPath = "/skar/replay";
inline constexpr std::string_view ReplayMethod = "POST";
inline constexpr std::string_view ReplayType = "application/x-skarrow-replay";
// The largest file a game keeps (core::replay::MaxFileBytes; the score page
// checks that they agree).
inline constexpr std::size_t MaxReplayBytes = 128 * 1024;
// How long after a stored submission its session may send replays.
inline constexpr int SessionBindingMinutes = 10;

inline constexpr std::string_view VerdictField = "Skarrow-Verdict";
inline constexpr std::string_view Verified = "verified";
inline constexpr std::string_view Refused = "refused";
// The longest reason a refusal's body carries, so the game's label stays one line.
inline constexpr std::size_t MaxReasonBytes = 120;

} // namespace scoresend
