// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "common/Protocol.h"
#include "server/ReplayRequest.h"
#include "server/ReplayVerifier.h"
#include "server/Replies.h"
#include "server/RequestFields.h"
#include "server/StorageBatcher.h"
#include "server/Submission.h"

#include <chrono>
#include <cstddef>
#include <string_view>

namespace scores {

using scoresend::SubmitPath;

// What one request may send and how long it may take, chosen by its route
// once its head is in.
struct RouteLimits {
    // The body, after any chunked coding is taken off (else 413).
    std::size_t bodyBytes = 8 * 1024;
    // From the start of the request (its head included) to the end of its body.
    std::chrono::milliseconds requestTimeout{30'000};
    // A field that the route's refusals carry, the connection's 413 included.
    std::string_view refusalField{};
    std::string_view refusalValue{};
};

// A replay upload's: a whole file, and time for it over a slow line (128 KiB
// at 2 kB/s).
inline constexpr RouteLimits ReplayLimits{scoresend::MaxReplayBytes, std::chrono::seconds(90),
                                          scoresend::VerdictField, scoresend::Refused};

// Hands each complete request to the handler of its path: POST
// /skar/page.php takes a submission, POST /skar/replay a replay of a best
// (re-run by the verifier first), GET / the leaderboard page, GET
// /scores.json its data, GET /replays/<digest>.skreplay a stored replay
// (HEAD is answered like GET without the body); any other path is not
// found. What needs the database goes on to the batcher, whose answer the
// handler turns into the reply.
class Router {
public:
    // forms: the limits of the routes that take a form or nothing.
    // verifiedOnly: the board lists the verified bests alone.
    Router(StorageBatcher& batcher, ReplayVerifier& verifier, TransportMasks masks,
           RouteLimits forms = {}, bool verifiedOnly = false);

    // The limits of a request whose head (request line and fields) is in.
    RouteLimits limits(const Request& head) const;

    // Answers request through reply, on the loop: at once, or once the
    // storage has answered. client is the clientKey() of the request's client.
    void handle(const Request& request, std::string_view client, Reply reply);

private:
    void submission(const Request& request, std::string_view client, Reply reply);
    void board(const Request& request, bool json, Reply reply);
    void replay(const Request& request, Reply reply);
    void verified(const core::replay::Verdict& verdict, std::string file, std::string session,
                  unsigned version, bool keepAlive, Reply reply);
    void download(const Request& request, std::string digest, Reply reply);

    StorageBatcher& batcher_;
    ReplayVerifier& verifier_;
    TransportMasks masks_;
    RouteLimits forms_;
    bool verifiedOnly_;
};

} // namespace scores
