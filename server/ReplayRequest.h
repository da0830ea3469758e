// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "common/ReplayUpload.h"
#include "server/Replies.h"

#include <string>
#include <string_view>
#include <variant>

namespace scores {

using scoresend::ReplayPath;

// A replay upload as far as its request shows it, before the re-run.
struct ReplayPost {
    std::string file;
    std::string sessionToken;
};

// Why a request to ReplayPath is turned away before any re-run.
struct ReplayRefusal {
    http::status status;
    std::string reason;
};

// Reads a complete request to ReplayPath: POST only (405), of ReplayType
// (415), at most MaxReplayBytes (413), with a session cookie (401).
std::variant<ReplayPost, ReplayRefusal> readReplayPost(const Request& request);

// A verdict's reason as its reply's one line: printable ASCII (anything else
// as \xNN), at most MaxReasonBytes (cut with "...").
std::string reasonLine(std::string_view reason);

// A verdict reply: VerdictField, text/plain, one line.
Response verdictReply(http::status status, std::string_view verdict, std::string_view line,
                      unsigned version, bool keepAlive);

} // namespace scores
