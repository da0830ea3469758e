// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "server/Router.h"

#include <array>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/http/empty_body.hpp>
#include <boost/beast/http/parser.hpp>
#include <boost/beast/http/serializer.hpp>
#include <chrono>
#include <cstddef>
#include <functional>
#include <list>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

namespace scores {

// What one client may make the server hold or wait for. The read buffer holds
// at most headerBytes + framingBytes, so nothing a client sends grows past
// these, however long it keeps sending.
struct ConnectionLimits {
    // Request line and header fields, the blank line included (else 431).
    std::size_t headerBytes = 8 * 1024;
    // Request body, after any chunked coding is taken off (else 413), on
    // the routes that take a form (RouteLimits; the Router chooses a
    // request's limits once its head is in).
    std::size_t bodyBytes = 8 * 1024;
    // The chunked coding's own bytes in one request: chunk-size lines with
    // their extensions, and the trailer (else 413).
    std::size_t framingBytes = 4 * 1024;
    // From the start of the wait for a request (an idle kept-alive connection
    // included) to the end of its head; at most idleTimeout.
    std::chrono::milliseconds headTimeout{10'000};
    // A whole request on the routes that take a form must arrive within
    // this (RouteLimits); so must the head of any request.
    std::chrono::milliseconds idleTimeout{30'000};
    // A reply must have left within this (at most idleTimeout): a client that
    // does not read holds its slot and its unsent bytes no longer.
    std::chrono::milliseconds writeTimeout{10'000};
    // Open connections at once; past it a newcomer takes the place of the one
    // that is cheapest to lose (ConnectionSet::evictOne).
    std::size_t maxConnections = 512;
    // Load balancers or reverse proxies whose X-Forwarded-For names the client;
    // from anyone else the header is ignored, since a client could forge it.
    std::vector<boost::asio::ip::address> trustedProxies;
};

class HttpConnection;

// How cheap a connection is to lose at the cap: the lower band goes first,
// and among equals the higher weight (memory held, for how long).
struct EvictionRank {
    int band = 0;
    double weight = 0;
    // Only just arrived, and nothing sent yet.
    bool newcomer = false;

    bool cheaperThan(const EvictionRank& other) const;
};

// The open connections of one server, for its cap and its shutdown. Used on
// the event loop's thread only, like the connections themselves.
class ConnectionSet {
public:
    ConnectionSet() = default;
    ~ConnectionSet();
    ConnectionSet(const ConnectionSet&) = delete;
    ConnectionSet& operator=(const ConnectionSet&) = delete;

    // Connections not yet destroyed, and those of them not yet closed.
    std::size_t size() const { return members_.size(); }
    std::size_t open() const;
    // Closes the open connection that is cheapest to lose, whatever it is
    // doing, to make room for a newcomer: first one that keeps the server
    // waiting to take a reply or for its next request, then the one that has
    // moved the fewest bytes lately (a stalled reader, a client that sends
    // nothing), among equals the one holding most memory for longest. A
    // newcomer that has sent nothing yet is sheltered for a moment, the youngest
    // up to half the set. A read handed over for its answer goes last, and a
    // submission handed over is never the one. False when every open
    // connection has a submission handed over.
    bool evictOne();
    // Closes the connections that have no complete request; the others close
    // once their request is answered.
    void stopAll();
    // Called each time a connection has left the set.
    std::function<void()> onLeave;

    using Member = std::list<HttpConnection*>::iterator;
    // A connection enters when it is made and leaves when it is destroyed.
    Member join(HttpConnection* connection);
    void leave(Member member);

private:
    std::list<HttpConnection*> members_;
};

// One client connection: reads requests (keep-alive and pipelining allowed),
// hands each to the Router and writes the reply. Owns itself through the
// pending asynchronous operations; call start() once after constructing with
// make_shared. Nothing it does for one client can throw out of its handlers:
// an exception ends this connection alone.
class HttpConnection : public std::enable_shared_from_this<HttpConnection> {
public:
    HttpConnection(boost::asio::ip::tcp::socket socket, Router& router,
                   const ConnectionLimits& limits, ConnectionSet& set);
    ~HttpConnection();
    HttpConnection(const HttpConnection&) = delete;
    HttpConnection& operator=(const HttpConnection&) = delete;

    void start();

    // What the ConnectionSet asks and does.
    bool isOpen() const { return phase_ != Phase::Closed; }
    // How cheap this connection is to lose at the cap; nothing when it must stay.
    std::optional<EvictionRank> evictionRank(std::chrono::steady_clock::time_point now) const;
    // Ends the connection at once, whatever it is doing.
    void close();
    // The server stops: no request after this one, and none still arriving.
    void stop();
    // The set is gone before this connection.
    void leftSet() { set_ = nullptr; }

private:
    // Where the connection is with its client; one phase at a time.
    enum class Phase {
        Reading,        // from the start of a request to its hand-over
        Continuing,     // reading, with a 100 Continue on its way
        AnsweringRead,  // a GET or HEAD handed over, its reply not yet given back
        AnsweringWrite, // any other request handed over, likewise
        Writing,        // a reply is on its way
        Draining,       // the reply is out; reading what the client still sends
        Closed,
    };

    void readRequest();
    // What one step of parsing left to do: go on, wait for more bytes (or
    // stop at an error), or nothing, since the step refused the request or
    // waits for its 100 Continue to go out.
    enum class ParseStep { Going, Paused, Answered };
    void parse();
    void afterParse(boost::beast::error_code error);
    ParseStep parseSome(boost::beast::error_code& error);
    bool stepAccepted(bool headEnded, bool folded);
    bool onHead();
    void readMore();
    void onRead(boost::beast::error_code error, std::size_t bytes);
    void dispatch();
    void refuseUnreadable(boost::beast::error_code error);
    void refuseFraming();
    void refuse(http::status status, const std::string& reason);
    void send(Response response);
    void writeSome();
    void onSent(boost::beast::error_code error, std::size_t bytes);
    void noteProgress(std::size_t bytes);
    double recentBytes(std::chrono::steady_clock::time_point now) const;
    std::size_t heldBytes() const;
    void closeGracefully();
    void drain();
    template <class Step> void endOnFailure(http::status status, Step&& step);
    void fail(std::string_view what, http::status status);

    boost::beast::tcp_stream stream_;
    boost::asio::ip::tcp::endpoint peer_;
    boost::beast::flat_buffer buffer_;
    Router& router_;
    ConnectionLimits limits_;
    ConnectionSet* set_; // null once the set is gone
    ConnectionSet::Member member_;

    std::optional<http::request_parser<http::string_body>> parser_;
    std::chrono::steady_clock::time_point accepted_;
    // Bytes read or written, decayed with a half-life: what eviction weighs.
    double recentBytes_ = 0;
    std::chrono::steady_clock::time_point progressAt_;
    std::chrono::steady_clock::time_point requestStart_;
    std::chrono::steady_clock::time_point requestDeadline_;
    RouteLimits route_;
    std::size_t headBytes_ = 0;
    std::size_t framingBytes_ = 0;
    std::size_t replies_ = 0; // replies written whole
    Phase phase_ = Phase::Reading;
    bool stopping_ = false; // the server stops: no request after this one
    bool failed_ = false;   // an exception was logged; the connection is closing

    std::optional<Response> response_;
    std::optional<http::response_serializer<http::string_body>> serializer_;
    bool closeAfterReply_ = false;
    std::chrono::steady_clock::time_point drainUntil_;
    http::response<http::empty_body> continue_;
    std::array<char, 4096> drainBuffer_{};
};

} // namespace scores
