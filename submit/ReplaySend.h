// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace scoresend {

struct HttpReply;

// What the Submit window sends after a stored post: the kept best run of each
// game just posted, and what the score page made of it, as the few words the
// window's label shows for that game (UTF-8).

// A game's kept best: the file to send, or, when there is none to send, why.
struct KeptBest {
    std::vector<std::uint8_t> file;
    std::optional<std::string> notSent;
};

// The kept best of `game` at `file`, if it is the run of postedBest: "no
// replay" when there is none, it cannot be read or it shows another score;
// "too long to send" past MaxReplayBytes.
KeptBest FindKeptBest(const std::filesystem::path& file, int game, std::int32_t postedBest);

// The score page's answer to a sent replay: "verified", "refused: <reason>",
// "not checked: the score page is busy", or, for a reply that is no verdict,
// "not checked by this score page".
std::string VerdictText(const HttpReply& reply);

// A failed exchange: "not sent: <reason>".
std::string NotSentText(std::string_view reason);

// A refusal's body as one short line of printable ASCII, for the label.
std::string SafeReason(std::string_view body);

} // namespace scoresend
