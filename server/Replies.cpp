// SPDX-License-Identifier: GPL-3.0-or-later
#include "server/Replies.h"

#include <boost/beast/http/field.hpp>
#include <utility>

namespace scores {

namespace {

// Builds the replies that the pages and refusals share. started() sets the server name and content
// type, finish() the connection, body and length, and both public functions go through them in
// that order. The caller gets the response by value and may still add or replace fields.
constexpr std::string_view ServerName = "skarrow-scores";

// Beast 1.74 speaks boost::string_view.
boost::beast::string_view beastView(std::string_view view) {
    return {view.data(), view.size()};
}

// The fields in the order every reply has them.
Response started(unsigned version, http::status status, std::string_view contentType) {
    Response response{status, version};
    response.set(http::field::server, beastView(ServerName));
    response.set(http::field::content_type, beastView(contentType));
    return response;
}

void finish(Response& response, bool keepAlive, std::string body) {
    response.keep_alive(keepAlive);
    response.body() = std::move(body);
    // Takes Content-Length from the body, so it must follow the assignment; clearing the body
    // later leaves the length as set here.
    response.prepare_payload();
}

} // namespace

Response pageReply(unsigned version, bool keepAlive, http::status status,
                   std::string_view contentType, std::string body) {
    auto response = started(version, status, contentType);
    response.set(http::field::cache_control, "no-store");
    finish(response, keepAlive, std::move(body));
    return response;
}

Response refusal(http::status status, std::string_view reason, unsigned version, bool keepAlive) {
    auto response = started(version, status, PlainText);
    // The line end is added here, so callers pass the reason without one.
    finish(response, keepAlive, std::string(reason) + "\n");
    return response;
}

} // namespace scores
