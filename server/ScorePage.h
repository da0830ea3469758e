#pragma once

#include "server/Storage.h"
#include "server/Submission.h"
#include "submit/Protocol.h"

#include <boost/asio/ip/address.hpp>
#include <boost/beast/http/message.hpp>
#include <boost/beast/http/status.hpp>
#include <boost/beast/http/string_body.hpp>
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

// The key a client's registrations are counted under: its IPv4 address, or
// the /64 network of an IPv6 address (one host usually has all of it).
std::string clientKey(const boost::asio::ip::address& address);

// What the server answers, one complete request at a time; no sockets here.
// Runs on the thread that owns the database.
//
// POST /skar/page.php takes a submission, GET / the leaderboard page, GET
// /scores.json its data; HEAD is answered like GET without the body.
class ScorePage {
public:
    ScorePage(Storage& db, TransportMasks masks);

    // The whole answer to one request: prepare, then commit when needed (503
    // when the database is locked).
    Response handle(const Request& request, std::string_view client = {});

    // Either the reply at once, or a checked submission to pass to commit().
    // client is the clientKey() of the peer.
    std::variant<Response, PendingSubmission> prepare(const Request& request,
                                                      std::string_view client);
    // Stores the pending submissions in one transaction and returns their
    // replies in the same order. Throws DbBusy (nothing stored) when another
    // connection holds the database's write lock.
    std::vector<Response> commit(const std::vector<const PendingSubmission*>& pending);
    // The replies when the database stayed locked too long.
    static std::vector<Response> busy(const std::vector<const PendingSubmission*>& pending);

    // A plain-text reply with a one-line reason, for refusals made before a
    // request is complete (413, 431, 400 for a malformed request) and by prepare().
    static Response refusal(http::status status, std::string_view reason, unsigned version,
                            bool keepAlive);

private:
    std::variant<Response, PendingSubmission> submission(const Request& request,
                                                         std::string_view client);
    Response page(const Request& request, bool json);

    Storage& db_;
    TransportMasks masks_;
};

} // namespace scores
