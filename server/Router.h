// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "common/Protocol.h"
#include "server/Replies.h"
#include "server/StorageBatcher.h"
#include "server/Submission.h"

#include <chrono>
#include <cstddef>
#include <string_view>

namespace scores {

using scoresend::SubmitPath;
inline constexpr std::string_view SessionCookie = "skarrow_session";

// What one request may send and how long it may take, chosen by its route
// once its head is in.
struct RouteLimits {
    // The body, after any chunked coding is taken off (else 413).
    std::size_t bodyBytes = 8 * 1024;
    // From the start of the request (its head included) to the end of its body.
    std::chrono::milliseconds requestTimeout{30'000};
};

// Hands each complete request to the handler of its path: POST
// /skar/page.php takes a submission, GET / the leaderboard page, GET
// /scores.json its data (HEAD is answered like GET without the body); any
// other path is not found. What needs the database goes on to the batcher,
// whose answer the handler turns into the reply.
class Router {
public:
    // forms: the limits of the routes that take a form or nothing, which are
    // all of today's.
    Router(StorageBatcher& batcher, TransportMasks masks, RouteLimits forms = {});

    // The limits of a request whose head (request line and fields) is in.
    RouteLimits limits(const Request& head) const;

    // Answers request through reply, on the loop: at once, or once the
    // storage has answered. client is the clientKey() of the request's client.
    void handle(const Request& request, std::string_view client, Reply reply);

private:
    void submission(const Request& request, std::string_view client, Reply reply);
    void board(const Request& request, bool json, Reply reply);

    StorageBatcher& batcher_;
    TransportMasks masks_;
    RouteLimits forms_;
};

} // namespace scores
