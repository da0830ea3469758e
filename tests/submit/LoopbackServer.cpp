// SPDX-License-Identifier: GPL-3.0-or-later
#include "LoopbackServer.h"

#include "tests/support/RequestEnd.h"

#include <boost/asio/connect.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/write.hpp>
#include <cstdlib>
#include <sys/socket.h>

namespace asio = boost::asio;
using tcp = asio::ip::tcp;

namespace {

// Reads one request: its header, then as many body bytes as Content-Length says.
std::string ReadRequest(tcp::socket& socket) {
    std::string request;
    boost::system::error_code ec;
    char chunk[4096];
    while (request.size() < testing_support::requestEnd(request)) {
        const std::size_t n = socket.read_some(asio::buffer(chunk), ec);
        if (ec)
            break;
        request.append(chunk, n);
    }
    return request;
}

void WaitForHangUp(tcp::socket& socket) {
    boost::system::error_code ec;
    char chunk[4096];
    while (!ec) {
        socket.read_some(asio::buffer(chunk), ec);
    }
}

} // namespace

LoopbackServer::LoopbackServer(std::vector<Reply> replies, asio::ip::address address)
    : acceptor_(context_, tcp::endpoint(address, 0)), endpoint_(acceptor_.local_endpoint()),
      port_(endpoint_.port()),
      thread_([this, replies = std::move(replies)]() mutable { serve(std::move(replies)); }) {}

LoopbackServer::~LoopbackServer() {
    if (thread_.joinable()) {
        // A test that failed before all its posts leaves the thread in
        // accept: wake it with a connection of our own. A connection still
        // being served is ended from here.
        {
            std::lock_guard lock(activeMutex_);
            stopping_ = true;
            if (active_ >= 0) {
                ::shutdown(active_, SHUT_RDWR);
            }
        }
        boost::system::error_code ec;
        tcp::socket wake(context_);
        wake.connect(endpoint_, ec);
        thread_.join();
    }
}

void LoopbackServer::serve(std::vector<Reply> replies) {
    // Past the script a connection is refused, as by a page that went away;
    // from before the last reply's first byte, so that a client who has it
    // finds the port closed.
    boost::system::error_code ignored;
    if (replies.empty()) {
        acceptor_.close(ignored);
    }
    for (std::size_t n = 0; n < replies.size(); ++n) {
        const Reply& reply = replies[n];
        boost::system::error_code ec;
        tcp::socket socket(context_);
        acceptor_.accept(socket, ec);
        if (n + 1 == replies.size()) {
            acceptor_.close(ignored);
        }
        if (ec || stopping_) {
            return;
        }
        {
            std::lock_guard lock(activeMutex_);
            if (stopping_) {
                return;
            }
            active_ = socket.native_handle();
        }
        clientPorts_.push_back(socket.remote_endpoint(ec).port());
        requests_.push_back(ReadRequest(socket));
        answer(socket, reply);
        WaitForHangUp(socket);
        std::lock_guard lock(activeMutex_);
        active_ = -1;
    }
}

void LoopbackServer::answer(tcp::socket& socket, const Reply& reply) {
    if (!reply.answer) {
        return;
    }
    boost::system::error_code ec;
    asio::write(socket, asio::buffer(reply.bytes), ec);
    for (std::size_t sent = 0;
         !ec && !stopping_ && !reply.repeat.empty() && (reply.times == 0 || sent < reply.times);
         ++sent) {
        if (reply.pause.count() > 0) {
            std::this_thread::sleep_for(reply.pause);
        }
        asio::write(socket, asio::buffer(reply.repeat), ec);
    }
    if (!reply.hold) {
        socket.shutdown(tcp::socket::shutdown_send, ec);
    }
}

void LoopbackServer::finish() {
    if (thread_.joinable()) {
        thread_.join();
    }
}

const std::vector<std::string>& LoopbackServer::requests() {
    finish();
    return requests_;
}

const std::vector<std::uint16_t>& LoopbackServer::clientPorts() {
    finish();
    return clientPorts_;
}
