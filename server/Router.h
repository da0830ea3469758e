// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "common/Protocol.h"
#include "server/DbLog.h"
#include "server/Storage.h"
#include "server/Submission.h"

#include <boost/asio/ip/address.hpp>
#include <boost/beast/http/message.hpp>
#include <boost/beast/http/status.hpp>
#include <boost/beast/http/string_body.hpp>
#include <exception>
#include <memory>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace scores {

namespace http = boost::beast::http;
using Request = http::request<http::string_body>;
using Response = http::response<http::string_body>;

using scoresend::SubmitPath;
inline constexpr std::string_view SessionCookie = "skarrow_session";

// A checked submission waiting for its commit, with what its reply needs.
struct PendingSubmission {
    SubmissionRequest request;
    unsigned version = 11;
    bool keepAlive = false;
};

// A read of the leaderboard waiting for the database, with what its reply needs.
struct PendingBoard {
    unsigned version = 11;
    bool keepAlive = false;
    bool json = false;
    bool head = false;
};

// The key a client's registrations are counted under: its IPv4 address, or
// the /64 network of an IPv6 address (one host usually has all of it).
std::string clientKey(const boost::asio::ip::address& address);

// What the server answers, one complete request at a time; no sockets here,
// and no waiting: what needs the database comes back from prepare() as a
// pending request, whose reply is made once the storage has answered.
//
// POST /skar/page.php takes a submission, GET / the leaderboard page, GET
// /scores.json its data; HEAD is answered like GET without the body.
class Router {
public:
    Router(Storage& db, TransportMasks masks);

    Storage& storage() { return db_; }

    // Either the reply at once, or what needs the database: a checked
    // submission to record, or a leaderboard to read. client is the
    // clientKey() of the peer.
    std::variant<Response, PendingSubmission, PendingBoard> prepare(const Request& request,
                                                                    std::string_view client);
    // The replies to recorded submissions, in the same order.
    std::vector<Response> replies(const std::vector<const PendingSubmission*>& pending,
                                  const std::vector<RecordOutcome>& outcomes) const;
    // The reply to a leaderboard read.
    Response board(const PendingBoard& pending, const Leaderboard& board) const;
    // The replies when the storage failed with error: 503 with Retry-After
    // when the database is busy or cannot be reached now (DbBusy,
    // DbUnavailable), 500 otherwise. Logs the failure, repeats counted.
    std::vector<Response> failed(const std::vector<const PendingSubmission*>& pending,
                                 std::exception_ptr error);
    Response failed(const PendingBoard& pending, std::exception_ptr error);

    // A plain-text reply with a one-line reason, for refusals made before a
    // request is complete (413, 431, 400 for a malformed request) and by prepare().
    static Response refusal(http::status status, std::string_view reason, unsigned version,
                            bool keepAlive);

private:
    std::variant<Response, PendingSubmission, PendingBoard> submission(const Request& request,
                                                                       std::string_view client);
    Response failure(std::exception_ptr error, unsigned version, std::string_view what,
                     std::size_t count);

    Storage& db_;
    TransportMasks masks_;
    std::unique_ptr<RepeatLog> log_;
};

} // namespace scores
