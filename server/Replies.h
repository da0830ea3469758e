// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <boost/beast/http/message.hpp>
#include <boost/beast/http/status.hpp>
#include <boost/beast/http/string_body.hpp>
#include <functional>
#include <string>
#include <string_view>

namespace scores {

namespace http = boost::beast::http;
using Request = http::request<http::string_body>;
using Response = http::response<http::string_body>;
// Takes a request's reply, on the loop; called once per request.
using Reply = std::function<void(Response)>;

// The game shows the reply bytes as Latin-1 text, the names included.
inline constexpr std::string_view PlainText = "text/plain; charset=ISO-8859-1";

// A page's reply: the server's name, the type, no caching, the length.
Response pageReply(unsigned version, bool keepAlive, http::status status,
                   std::string_view contentType, std::string body);

// A plain-text reply with a one-line reason, for refusals: made before a
// request is complete (413, 431, 400 for a malformed request), by a route, or
// for a failed storage.
Response refusal(http::status status, std::string_view reason, unsigned version, bool keepAlive);

} // namespace scores
