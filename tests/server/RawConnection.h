// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http/message.hpp>
#include <boost/beast/http/string_body.hpp>
#include <cstdint>
#include <string>
#include <string_view>

using RawReply = boost::beast::http::response<boost::beast::http::string_body>;

// A hand-made client for what the game's own never sends: partial, oversized,
// pipelined or malformed requests. Every read gives up after 10 s, so a test
// waiting for a reply that never comes fails instead of hanging.
class RawConnection {
public:
    explicit RawConnection(std::uint16_t port);

    void send(std::string_view bytes);
    // Reads one reply (the header alone for a reply to HEAD); throws on a
    // timeout or a closed connection.
    RawReply readReply(bool toHead = false);
    // Everything the server sends until it closes the connection.
    std::string readRest();
    // True when the server closes (or resets) the connection before the read times out.
    bool closedByServer();

private:
    boost::asio::io_context io_;
    boost::asio::ip::tcp::socket socket_;
    boost::beast::flat_buffer buffer_;
};

// One request on a new connection, and its reply.
RawReply exchange(std::uint16_t port, std::string_view request);

// A replay upload as the game sends it after a post, with the session's
// cookie (none when empty) among others.
std::string replayRequest(std::string_view file, std::string_view session,
                          std::string_view contentType = "application/x-skarrow-replay",
                          std::string_view method = "POST");

// The session a reply's Set-Cookie hands out, or empty.
std::string sessionOf(const RawReply& reply);

// A POST of body to the submission path with the given Content-Type.
std::string formRequest(std::string_view body,
                        std::string_view contentType = "application/x-www-form-urlencoded");
