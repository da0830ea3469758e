#pragma once

#include "server/ScoreDb.h"
#include "server/Submission.h"

#include <boost/beast/http/message.hpp>
#include <boost/beast/http/status.hpp>
#include <boost/beast/http/string_body.hpp>
#include <string_view>
#include <variant>
#include <vector>

namespace scores {

namespace http = boost::beast::http;
using Request = http::request<http::string_body>;
using Response = http::response<http::string_body>;

// The path the game posts to.
inline constexpr std::string_view SubmitPath = "/skar/page.php";
inline constexpr std::string_view SessionCookie = "skarrow_session";

// A checked submission waiting for its commit, with what its reply needs.
struct PendingSubmission {
    SubmissionRequest request;
    unsigned version = 11;
    bool keepAlive = false;
};

// What the server answers, one complete request at a time; no sockets here.
// Runs on the thread that owns the database.
//
// POST /skar/page.php takes a submission, GET / the leaderboard page, GET
// /scores.json its data; HEAD is answered like GET without the body.
class ScorePage {
public:
    ScorePage(ScoreDb& db, TransportMasks masks);

    // The whole answer to one request: prepare, then commit when needed.
    Response handle(const Request& request);

    // Either the reply at once, or a checked submission to pass to commit().
    std::variant<Response, PendingSubmission> prepare(const Request& request);
    // Stores the pending submissions in one transaction and returns their
    // replies in the same order.
    std::vector<Response> commit(const std::vector<const PendingSubmission*>& pending);

    // A plain-text reply with a one-line reason, for refusals made before a
    // request is complete (413, 431, 400 for a malformed request) and by prepare().
    static Response refusal(http::status status, std::string_view reason, unsigned version,
                            bool keepAlive);

private:
    std::variant<Response, PendingSubmission> submission(const Request& request);
    Response page(const Request& request, bool json);

    ScoreDb& db_;
    TransportMasks masks_;
};

} // namespace scores
