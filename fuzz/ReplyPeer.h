// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

namespace fuzz {

// A score server on 127.0.0.1 that answers each connection with bytes it is
// given: it reads the request (header and Content-Length body), writes the
// bytes and ends the connection, then waits for the next. One thread for the
// whole run, so an exchange costs a connection and no thread.
class ReplyPeer {
public:
    ReplyPeer();
    ~ReplyPeer();
    ReplyPeer(const ReplyPeer&) = delete;
    ReplyPeer& operator=(const ReplyPeer&) = delete;

    std::uint16_t port() const { return port_; }

    // The next connection gets reply. reset: end with a reset instead of a
    // clean close. Call serve() before the client connects, then wait().
    void serve(std::string reply, bool reset);
    // Returns once that connection is over, the client's side closed too.
    void wait();
    // The request of the last connection served, as received.
    std::string lastRequest();

private:
    void run();
    void answer(boost::asio::ip::tcp::socket& socket);

    boost::asio::io_context context_;
    boost::asio::ip::tcp::acceptor acceptor_;
    std::uint16_t port_ = 0;

    std::mutex mutex_;
    std::condition_variable served_;
    std::string reply_;
    std::string request_;
    bool reset_ = false;
    bool pending_ = false;
    bool stopping_ = false;
    std::thread thread_;
};

} // namespace fuzz
