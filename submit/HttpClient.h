// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "submit/Resolver.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>

namespace scoresend {

class CookieJar;

// A network failure or a reply that is not a success; what() is the text the
// player sees (the reply's status line, or "Could not connect to host: reason"),
// in UTF-8: the peer's Latin-1 bytes are converted.
class HttpError : public std::runtime_error {
public:
    explicit HttpError(const std::string& text) : std::runtime_error(text), reason_(text) {}
    // reason: the cause alone, for a place with no room for the whole text
    // ("Connection refused" of "Could not connect to host: Connection refused").
    HttpError(const std::string& text, std::string reason)
        : std::runtime_error(text), reason_(std::move(reason)) {}

    const std::string& reason() const { return reason_; }

private:
    std::string reason_;
};

// A reply whatever its status, as a request other than the form post reads it.
struct HttpReply {
    unsigned status = 0;
    // The reply's scoresend::VerdictField, if it has one.
    std::optional<std::string> verdict;
    std::string body;
};

// How long and how much one post may take. The defaults are the game's.
struct HttpLimits {
    // From the start of the post until the host name is resolved and the
    // connection stands.
    std::chrono::milliseconds connectTimeout{10'000};
    // From the start of the post until the reply's last byte.
    std::chrono::milliseconds exchangeTimeout{30'000};
    // Reply body in bytes; the header as a whole, and the trailer of a
    // chunked body, get the same bound.
    std::size_t maxBody = 1024 * 1024;
    // One header or trailer line, or one chunk line with its extensions, in
    // bytes, its line end not counted.
    std::size_t maxHeaderLine = 8 * 1024;
    // Cookies kept for the run, as browsers cap them per host, and the size of
    // the Cookie header they make: a page that sets thousands must not make
    // every later post too large for the page to take.
    std::size_t maxCookies = 50;
    std::size_t maxCookieBytes = 4 * 1024;
};

// The score page's HTTP client: one new connection per request, HTTP/1.0
// posts (the form, and replays after it) with exactly the game's header
// lines, cookies kept for the run.
// Synchronous: post returns when the exchange is over. One request at a time.
class HttpClient {
public:
    HttpClient();
    explicit HttpClient(HttpLimits limits, std::shared_ptr<Resolver> resolver = SystemResolver());
    ~HttpClient();
    HttpClient(const HttpClient&) = delete;
    HttpClient& operator=(const HttpClient&) = delete;

    // Posts body to http://host:port/path and returns the reply body exactly as
    // received. Throws HttpError.
    std::string post(const std::string& host, std::uint16_t port, std::string_view path,
                     std::string_view body);

    // Posts body of contentType to http://host:port/path with the header lines
    // of the form post, and returns the reply of any status, its body read
    // within the same bounds. Throws HttpError only when the exchange fails.
    HttpReply send(const std::string& host, std::uint16_t port, std::string_view path,
                   std::string_view contentType, std::string_view body);

private:
    HttpLimits limits_;
    std::shared_ptr<Resolver> resolver_;
    // Cookies the page has set during the client's life, sent back with every later post.
    std::unique_ptr<CookieJar> cookies_;
};

} // namespace scoresend
