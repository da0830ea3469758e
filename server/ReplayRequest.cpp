// SPDX-License-Identifier: GPL-3.0-or-later
#include "server/ReplayRequest.h"

#include "common/AsciiText.h"
#include "core/Replay.h"
#include "server/RequestFields.h"

#include <boost/beast/http/field.hpp>
#include <boost/beast/http/verb.hpp>

namespace scores {

// The page takes any file a game keeps, and nothing larger.
static_assert(scoresend::MaxReplayBytes == core::replay::MaxFileBytes);

// Turns a replay upload into either the file with its session token or the refusal to send back,
// and shapes the text and fields of a reply that carries a verdict. The checks go from method to
// media type to size to session and stop at the first failure, so a request wrong in several ways
// gets the status of the earliest. Both results own their strings and do not depend on the request
// once they are returned.
std::variant<ReplayPost, ReplayRefusal> readReplayPost(const Request& request) {
    using scoresend::MaxReplayBytes;
    using scoresend::ReplayType;
    if (request.method() != http::verb::post) {
        return ReplayRefusal{http::status::method_not_allowed, "Method not allowed here; use POST"};
    }
    if (!hasMediaType(request, ReplayType)) {
        return ReplayRefusal{http::status::unsupported_media_type,
                             "Expected a replay of type " + std::string(ReplayType)};
    }
    if (request.body().size() > MaxReplayBytes) {
        return ReplayRefusal{http::status::payload_too_large,
                             "A replay is at most " + std::to_string(MaxReplayBytes) + " bytes"};
    }
    const std::string_view session = sessionFrom(request);
    if (session.empty()) {
        return ReplayRefusal{http::status::unauthorized,
                             "No session: send your scores first, then the replays"};
    }
    return ReplayPost{request.body(), std::string(session)};
}

std::string reasonLine(std::string_view reason) {
    constexpr std::string_view Hex = common::ascii::UpperHexDigits;
    constexpr std::string_view Cut = "...";
    std::string line;
    // Where the line stands when a cut is needed: an escape is never split.
    std::size_t fits = 0;
    for (const char ch : reason) {
        // Through unsigned char, as a plain char may be signed: a byte from 0x80 up would then be
        // negative and index Hex below zero.
        const auto c = static_cast<unsigned char>(ch);
        if (c >= 0x20 && c < 0x7F) {
            line += ch;
        } else {
            line += "\\x";
            line += Hex[c >> 4];
            line += Hex[c & 0xF];
        }
        // With MaxReasonBytes as M, fits stops moving at M - 3 bytes, so the cut line and its dots
        // never pass M. A line of M - 2 to M bytes is not cut yet: it is returned whole if the
        // reason ends there.
        if (line.size() <= scoresend::MaxReasonBytes - Cut.size()) {
            fits = line.size();
        } else if (line.size() > scoresend::MaxReasonBytes) {
            line.resize(fits);
            return line + std::string(Cut);
        }
    }
    return line;
}

Response verdictReply(http::status status, std::string_view verdict, std::string_view line,
                      unsigned version, bool keepAlive) {
    auto response = refusal(status, line, version, keepAlive);
    response.set(http::field::content_type, "text/plain; charset=us-ascii");
    response.set(beastView(scoresend::VerdictField), beastView(verdict));
    return response;
}

} // namespace scores
