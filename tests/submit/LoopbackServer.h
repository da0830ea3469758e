// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <atomic>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// A score server on 127.0.0.1 (or the loopback address given) for tests: serves one connection per
// scripted reply, in order, on its own thread, and records every request's bytes. Once the
// script is over it stops listening: a later connection is refused.
class LoopbackServer {
public:
    struct Reply {
        std::string bytes;
        // False: read the request, then say nothing until the client hangs up.
        bool answer = true;
        // A hostile peer: after bytes, writes repeat `times` times (0: until
        // the client hangs up or the server is destroyed), `pause` apart.
        std::string repeat = {};
        std::size_t times = 0;
        std::chrono::milliseconds pause{0};
        // Keep our side open after the last byte, as a peer that stalls.
        bool hold = false;
    };

    explicit LoopbackServer(
        std::vector<Reply> replies,
        boost::asio::ip::address address = boost::asio::ip::address_v4::loopback());
    // Also ends a connection still being served, so that a client stuck on
    // it (a test that failed) sees the end of the stream.
    ~LoopbackServer();
    LoopbackServer(const LoopbackServer&) = delete;
    LoopbackServer& operator=(const LoopbackServer&) = delete;

    std::uint16_t port() const { return port_; }

    // The bytes of each request as received (header and Content-Length body),
    // and the client port of each connection. Waits until every scripted
    // connection is over.
    const std::vector<std::string>& requests();
    const std::vector<std::uint16_t>& clientPorts();

private:
    void serve(std::vector<Reply> replies);
    void answer(boost::asio::ip::tcp::socket& socket, const Reply& reply);
    void finish();

    boost::asio::io_context context_;
    boost::asio::ip::tcp::acceptor acceptor_;
    boost::asio::ip::tcp::endpoint endpoint_;
    std::uint16_t port_ = 0;
    std::atomic<bool> stopping_{false};
    // The connection being served, for the destructor to shut down; the
    // mutex keeps its descriptor open while it does.
    std::mutex activeMutex_;
    int active_ = -1;
    std::vector<std::string> requests_;
    std::vector<std::uint16_t> clientPorts_;
    std::thread thread_;
};
