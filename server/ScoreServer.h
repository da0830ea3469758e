// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "server/HttpConnection.h"
#include "server/ReplayVerifier.h"
#include "server/Router.h"
#include "server/Storage.h"
#include "server/StorageBatcher.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <chrono>
#include <functional>

namespace scores {

// Accepts connections on one address and serves each with an HttpConnection,
// at most limits.maxConnections at once. Everything runs on the io_context's
// thread; run it on one thread only, since the Router and its database are
// not thread-safe.
class ScoreServer {
public:
    // Binds and listens at once (port 0 picks a free port); throws
    // boost::system::system_error when the address cannot be used.
    ScoreServer(boost::asio::io_context& io, const boost::asio::ip::tcp::endpoint& endpoint,
                Storage& storage, TransportMasks masks, ConnectionLimits limits,
                VerifierLimits replays = {}, bool verifiedOnly = false);

    // The address actually listened on.
    boost::asio::ip::tcp::endpoint endpoint() const;

    // Within this after stop() every connection is done when the database
    // keeps its own bounds: a commit in at most 10 s (5 s a batch, 5 s more
    // while another writer holds the lock), the reply's write in 10 s
    // (writeTimeout), the drain after it in 2 s. Fits the service's
    // TimeoutStopSec=30; past it the program exits regardless.
    static constexpr std::chrono::seconds StopBound{25};

    // Stops accepting and closes every connection without a complete request.
    // The others have their request answered (a submission's reply waits for
    // its commit in the StorageBatcher) and close. Then the server holds no more
    // work on the io_context and calls whenStopped.
    void stop(std::function<void()> whenStopped);
    // Connections open now, the ones being closed included.
    std::size_t connections() const { return connections_.size(); }

private:
    void accept();
    void onAccept(boost::system::error_code error, boost::asio::ip::tcp::socket socket);
    void onLeave();
    void noteAcceptError(const boost::system::error_code& error);
    void reportAcceptErrors();

    boost::asio::io_context& io_;
    boost::asio::ip::tcp::acceptor acceptor_;
    boost::asio::steady_timer retry_;
    StorageBatcher batcher_;
    ReplayVerifier verifier_;
    Router router_;
    ConnectionLimits limits_;
    bool stopped_ = false;
    boost::system::error_code acceptError_;
    std::size_t acceptErrors_ = 0;
    std::function<void()> whenStopped_;
    // Last, so that it is destroyed first and detaches the connections that
    // outlive the server inside its io_context.
    ConnectionSet connections_;
};

} // namespace scores
