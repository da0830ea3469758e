#include "server/ScoreServer.h"

#include <iostream>

namespace scores {

namespace net = boost::asio;

namespace {

// Out of file descriptors: wait for some connections to end rather than spin.
constexpr std::chrono::milliseconds AcceptRetryDelay{100};

} // namespace

ScoreServer::ScoreServer(net::io_context& io, const net::ip::tcp::endpoint& endpoint,
                         ScorePage& page, HttpLimits limits)
    : io_(io), acceptor_(io), retry_(io), batcher_(io, page), limits_(limits) {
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
        std::cerr << "skarrow-scores: accept failed: " << error.message() << std::endl;
        retry_.expires_after(AcceptRetryDelay);
        retry_.async_wait([this](boost::system::error_code waitError) {
            if (!waitError && !stopped_) {
                accept();
            }
        });
        return;
    }
    // At the cap the newcomer takes the place of the client that has been
    // reading its request longest: slow or stalled clients cannot keep others
    // out. When every connection has a request in hand, the newcomer waits for
    // none and is closed.
    if (connections_.open() < limits_.maxConnections || connections_.closeLongestReading()) {
        std::make_shared<HttpConnection>(std::move(socket), batcher_, limits_, connections_)
            ->start();
    }
    accept();
}

} // namespace scores
