// SPDX-License-Identifier: GPL-3.0-or-later
#include "ReplaySend.h"

#include "HttpClient.h"
#include "common/ReplayUpload.h"
#include "core/Replay.h"

namespace scoresend {

namespace {

constexpr std::string_view NoReplay = "no replay";
constexpr std::string_view TooLong = "too long to send";
constexpr std::string_view Busy = "not checked: the score page is busy";
constexpr std::string_view NotChecked = "not checked by this score page";

constexpr unsigned Ok = 200;
constexpr unsigned Unavailable = 503;

// readFile reads one byte past the largest file a game keeps: enough to tell
// a longer one.
static_assert(MaxReplayBytes == core::replay::MaxFileBytes);

} // namespace

KeptBest FindKeptBest(const std::filesystem::path& file, int game, std::int32_t postedBest) {
    std::string error;
    std::optional<std::vector<std::uint8_t>> bytes = core::replay::readFile(file.string(), error);
    if (!bytes)
        return {{}, std::string(NoReplay)};
    if (bytes->size() > MaxReplayBytes)
        return {{}, std::string(TooLong)};
    // Only the run of the best just posted can be verified for it; the score
    // page re-runs the file, so the header is all the game needs to read.
    const core::replay::ReadResult read = core::replay::readReplay(*bytes);
    if (!read.header || static_cast<int>(read.header->game) != game ||
        read.header->score != postedBest)
        return {{}, std::string(NoReplay)};
    return {std::move(*bytes), std::nullopt};
}

std::string VerdictText(const HttpReply& reply) {
    if (reply.status == Unavailable)
        return std::string(Busy);
    if (reply.verdict == Verified && reply.status == Ok)
        return std::string(Verified);
    if (reply.verdict == Refused && reply.status >= 400 && reply.status <= 499)
        return std::string(Refused) + ": " + SafeReason(reply.body);
    // A page without the replay route, or one that answers in a way the
    // contract does not know: no verdict, and no error either.
    return std::string(NotChecked);
}

std::string NotSentText(std::string_view reason) {
    return "not sent: " + SafeReason(reason);
}

std::string SafeReason(std::string_view body) {
    const std::string_view line = body.substr(0, body.find_first_of("\r\n"));
    std::string safe;
    for (const char c : line.substr(0, MaxReasonBytes))
        safe += c >= ' ' && c <= '~' ? c : '?';
    const auto first = safe.find_first_not_of(' ');
    if (first == std::string::npos)
        return "no reason given";
    return safe.substr(first, safe.find_last_not_of(' ') - first + 1);
}

} // namespace scoresend
