#pragma once

#include "server/CommitBatcher.h"
#include "server/ScorePage.h"

#include <array>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/http/empty_body.hpp>
#include <boost/beast/http/parser.hpp>
#include <chrono>
#include <cstddef>
#include <memory>
#include <optional>

namespace scores {

struct HttpLimits {
    // Request line and header fields, the blank line included (else 431).
    std::size_t headerBytes = 8 * 1024;
    // Request body (else 413).
    std::size_t bodyBytes = 8 * 1024;
    // A whole request must arrive within this, and an idle connection closes after it.
    std::chrono::milliseconds idleTimeout{30'000};
};

// One client connection: reads requests (keep-alive and pipelining allowed),
// hands each to the CommitBatcher and writes the reply. Owns itself through the
// pending asynchronous operations; call start() once after constructing with make_shared.
class HttpConnection : public std::enable_shared_from_this<HttpConnection> {
public:
    HttpConnection(boost::asio::ip::tcp::socket socket, CommitBatcher& batcher,
                   const HttpLimits& limits);
    void start();

private:
    void readHeader();
    void onHeader(boost::beast::error_code error, std::size_t headerBytes);
    void readBody();
    void onBody(boost::beast::error_code error);
    void refuseUnreadable(boost::beast::error_code error);
    void send(Response response);
    void onSent(boost::beast::error_code error, bool close);
    void closeGracefully();
    void drain();

    boost::beast::tcp_stream stream_;
    boost::beast::flat_buffer buffer_;
    CommitBatcher& batcher_;
    HttpLimits limits_;
    std::chrono::steady_clock::time_point deadline_;
    std::optional<http::request_parser<http::string_body>> parser_;
    std::optional<Response> response_;
    http::response<http::empty_body> continue_;
    std::array<char, 4096> drainBuffer_{};
};

} // namespace scores
