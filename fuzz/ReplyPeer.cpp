// SPDX-License-Identifier: GPL-3.0-or-later
#include "fuzz/ReplyPeer.h"

#include "tests/support/RequestEnd.h"

#include <boost/asio/socket_base.hpp>
#include <cstdlib>
#include <string_view>

namespace fuzz {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;

namespace {

// A signal (libFuzzer's time-out alarm among them) interrupts blocking calls;
// they are simply made again.
std::size_t ReadSome(tcp::socket& socket, asio::mutable_buffer buffer,
                     boost::system::error_code& ec) {
    std::size_t n = 0;
    do {
        n = socket.read_some(buffer, ec);
    } while (ec == asio::error::interrupted);
    return n;
}

// Sends the bytes in as many partial writes as the socket needs. An interrupted write sends
// nothing, so the same bytes are tried again; on another error, such as a client that hung up
// early, the rest is dropped.
void WriteAll(tcp::socket& socket, std::string_view bytes, boost::system::error_code& ec) {
    while (!bytes.empty()) {
        const std::size_t n = socket.write_some(asio::buffer(bytes.data(), bytes.size()), ec);
        if (ec && ec != asio::error::interrupted)
            return;
        bytes.remove_prefix(n);
    }
    ec = {};
}

// Reads one request: its header, then as many body bytes as Content-Length says.
std::string ReadRequest(tcp::socket& socket) {
    std::string request;
    boost::system::error_code ec;
    char chunk[4096];
    // The end is worked out again after each chunk, since the length is known only once the header
    // is in. An error or early close leaves the partial request as the result.
    while (request.size() < testing_support::requestEnd(request)) {
        const std::size_t n = ReadSome(socket, asio::buffer(chunk), ec);
        if (ec)
            break;
        request.append(chunk, n);
    }
    return request;
}

} // namespace

// Port 0 lets the system pick a free one, which is then read back. The thread starts last, when
// the members that run() uses exist.
ReplyPeer::ReplyPeer()
    : acceptor_(context_, tcp::endpoint(asio::ip::address_v4::loopback(), 0)),
      port_(acceptor_.local_endpoint().port()), thread_([this] { run(); }) {}

ReplyPeer::~ReplyPeer() {
    {
        std::lock_guard lock(mutex_);
        // Set before the wake-up connection, so that run() sees it after accept; the lock is
        // released before join() because run() needs it to get there.
        stopping_ = true;
    }
    // Wakes the thread from accept with a connection of our own.
    boost::system::error_code ec;
    tcp::socket wake(context_);
    wake.connect(tcp::endpoint(asio::ip::address_v4::loopback(), port_), ec);
    thread_.join();
}

void ReplyPeer::serve(std::string reply, bool reset) {
    std::lock_guard lock(mutex_);
    reply_ = std::move(reply);
    reset_ = reset;
    pending_ = true;
}

void ReplyPeer::wait() {
    std::unique_lock lock(mutex_);
    served_.wait(lock, [this] { return !pending_; });
}

void ReplyPeer::run() {
    for (;;) {
        boost::system::error_code ec;
        tcp::socket socket(context_);
        do {
            acceptor_.accept(socket, ec);
        } while (ec == asio::error::interrupted);
        {
            std::lock_guard lock(mutex_);
            if (stopping_)
                return;
        }
        // A failed accept still clears pending_ below, so wait() does not hang.
        if (!ec)
            answer(socket);
        std::lock_guard lock(mutex_);
        pending_ = false;
        served_.notify_all();
    }
}

std::string ReplyPeer::lastRequest() {
    std::lock_guard lock(mutex_);
    return request_;
}

void ReplyPeer::answer(tcp::socket& socket) {
    std::string request = ReadRequest(socket);
    std::string reply;
    bool reset = false;
    {
        std::lock_guard lock(mutex_);
        request_ = std::move(request);
        // Copied out so that the mutex is not held during socket writes.
        reply = reply_;
        reset = reset_;
    }
    boost::system::error_code ec;
    WriteAll(socket, reply, ec);
    if (reset) {
        // Linger with a zero time-out makes close() drop unsent data and send a reset.
        socket.set_option(asio::socket_base::linger(true, 0), ec);
        socket.close(ec);
        return;
    }
    // Ends only the sending side: the client reads the whole reply, then end of stream.
    socket.shutdown(tcp::socket::shutdown_send, ec);
    // Until the client hangs up, so that the next connection finds us in accept.
    char chunk[4096];
    while (!ec)
        ReadSome(socket, asio::buffer(chunk), ec);
}

} // namespace fuzz
