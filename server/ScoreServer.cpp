// SPDX-License-Identifier: GPL-3.0-or-later
#include "server/ScoreServer.h"

#include <iostream>

namespace scores {

namespace net = boost::asio;

namespace {

// After an accept error with nothing to close: wait for some connections to
// end rather than spin.
constexpr std::chrono::milliseconds AcceptRetryDelay{100};

bool outOfFiles(const boost::system::error_code& error) {
    return error == boost::system::errc::too_many_files_open ||
           error == boost::system::errc::too_many_files_open_in_system;
}

} // namespace

ScoreServer::ScoreServer(net::io_context& io, const net::ip::tcp::endpoint& endpoint,
                         Storage& storage, TransportMasks masks, ConnectionLimits limits,
                         VerifierLimits replays, bool verifiedOnly)
    : io_(io), acceptor_(io), retry_(io), batcher_(io, storage), verifier_(io, replays),
      router_(batcher_, verifier_, masks,
              RouteLimits{.bodyBytes = limits.bodyBytes, .requestTimeout = limits.idleTimeout},
              verifiedOnly),
      limits_(limits) {
    acceptor_.open(endpoint.protocol());
    acceptor_.set_option(net::socket_base::reuse_address(true));
    acceptor_.bind(endpoint);
    acceptor_.listen(net::socket_base::max_listen_connections);
    connections_.onLeave = [this] { onLeave(); };
    accept();
}

net::ip::tcp::endpoint ScoreServer::endpoint() const {
    return acceptor_.local_endpoint();
}

void ScoreServer::stop(std::function<void()> whenStopped) {
    stopped_ = true;
    whenStopped_ = std::move(whenStopped);
    boost::system::error_code ignored;
    acceptor_.close(ignored);
    retry_.cancel();
    reportAcceptErrors();
    connections_.stopAll();
    onLeave();
}

void ScoreServer::onLeave() {
    if (stopped_ && connections_.size() == 0 && whenStopped_) {
        auto whenStopped = std::move(whenStopped_);
        whenStopped_ = nullptr;
        whenStopped();
    }
}

void ScoreServer::accept() {
    acceptor_.async_accept(io_,
                           [this](boost::system::error_code error, net::ip::tcp::socket socket) {
                               onAccept(error, std::move(socket));
                           });
}

void ScoreServer::onAccept(boost::system::error_code error, net::ip::tcp::socket socket) {
    if (error == net::error::operation_aborted || stopped_) {
        return;
    }
    if (error) {
        noteAcceptError(error);
        // Out of descriptors, a connection gives one back at once, as at the
        // cap: the waiting client is served instead of the backlog filling up.
        if (outOfFiles(error) && connections_.evictOne()) {
            accept();
            return;
        }
        retry_.expires_after(AcceptRetryDelay);
        retry_.async_wait([this](boost::system::error_code waitError) {
            if (!waitError && !stopped_) {
                accept();
            }
        });
        return;
    }
    reportAcceptErrors();
    // At the cap the newcomer takes the place of the connection that is
    // cheapest to lose, whatever it is doing: slow, stalled or non-reading
    // clients cannot keep others out. When every connection has a request
    // handed over for its answer, the newcomer waits for none and is closed.
    if (connections_.open() < limits_.maxConnections || connections_.evictOne()) {
        std::make_shared<HttpConnection>(std::move(socket), router_, limits_, connections_)
            ->start();
    }
    accept();
}

// The first of a run of like errors is logged at once, the rest as one count
// when the run ends: a full descriptor table must not flood the log.
void ScoreServer::noteAcceptError(const boost::system::error_code& error) {
    if (acceptErrors_ > 0 && error == acceptError_) {
        ++acceptErrors_;
        return;
    }
    reportAcceptErrors();
    std::cerr << "skarrow-scores: accept failed: " << error.message() << std::endl;
    acceptError_ = error;
    acceptErrors_ = 1;
}

void ScoreServer::reportAcceptErrors() {
    if (acceptErrors_ > 1) {
        std::cerr << "skarrow-scores: accept failed " << acceptErrors_
                  << " times in a row: " << acceptError_.message() << std::endl;
    }
    acceptErrors_ = 0;
}

} // namespace scores
