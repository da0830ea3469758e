#pragma once

#include <atomic>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

// A score server on 127.0.0.1 (or the loopback address given) for tests: serves one connection per
// scripted reply, in order, on its own thread, and records every request's bytes.
class LoopbackServer {
public:
    struct Reply {
        std::string bytes;
        // False: read the request, then say nothing until the client hangs up.
        bool answer = true;
    };

    explicit LoopbackServer(
        std::vector<Reply> replies,
        boost::asio::ip::address address = boost::asio::ip::address_v4::loopback());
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
    void finish();

    boost::asio::io_context context_;
    boost::asio::ip::tcp::acceptor acceptor_;
    std::uint16_t port_ = 0;
    std::atomic<bool> stopping_{false};
    std::vector<std::string> requests_;
    std::vector<std::uint16_t> clientPorts_;
    std::thread thread_;
};
