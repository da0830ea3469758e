// SPDX-License-Identifier: GPL-3.0-or-later
// The yardstick of server_bench.sh: the score server's connection handling
// (Beast on one Asio thread, keep-alive, the same parser limits) with every
// request answered by one constant reply and no work behind it.
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/signal_set.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/http/parser.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/beast/http/string_body.hpp>
#include <boost/beast/http/write.hpp>
#include <chrono>
#include <csignal>
#include <iostream>
#include <memory>
#include <optional>
#include <string>

namespace beast = boost::beast;
namespace http = beast::http;
namespace net = boost::asio;
using tcp = net::ip::tcp;

namespace {

// Accepts TCP connections on the loopback address and answers each parsed HTTP request with the
// same short text. Listener keeps one accept pending and hands each new socket to a Connection,
// which alternates between reading a request and writing the reply until an error, a timeout or a
// request without keep-alive closes it. The handlers all run on the one thread inside io.run(), so
// no state is locked. SIGINT or SIGTERM stops that loop.
constexpr std::chrono::seconds IdleTimeout{30};
constexpr std::size_t Limit = 8 * 1024;

// Only the pending handler owns a Connection: each captures shared_from_this(), so the object dies
// when a handler returns without starting another operation. It must be held by a shared_ptr
// before read() is called.
class Connection : public std::enable_shared_from_this<Connection> {
public:
    explicit Connection(tcp::socket socket) : stream_(std::move(socket)) {}

    void read() {
        // A Beast parser handles one message only, so each request gets a new one. buffer_ stays,
        // since it may already hold the start of the next request.
        parser_.emplace();
        parser_->header_limit(Limit);
        parser_->body_limit(Limit);
        stream_.expires_after(IdleTimeout);
        http::async_read(stream_, buffer_, *parser_,
                         [self = shared_from_this()](beast::error_code error, std::size_t) {
                             self->onRead(error);
                         });
    }

private:
    void onRead(beast::error_code error) {
        if (error) {
            stream_.socket().close(error);
            return;
        }
        const auto& request = parser_->get();
        response_.emplace(http::status::ok, request.version());
        response_->set(http::field::server, "bare-beast");
        response_->set(http::field::content_type, "text/plain; charset=ISO-8859-1");
        response_->keep_alive(request.keep_alive());
        response_->body() = "Thank you! Your scores are in.";
        // Sets Content-Length from the body, so it has to come after the body is filled in.
        response_->prepare_payload();
        stream_.expires_after(IdleTimeout);
        // async_write keeps only a reference to the response, so it must be a member and not a
        // local.
        http::async_write(stream_, *response_,
                          [self = shared_from_this()](beast::error_code error, std::size_t) {
                              if (error || !self->response_->keep_alive()) {
                                  self->stream_.socket().close(error);
                                  return;
                              }
                              self->read();
                          });
    }

    beast::tcp_stream stream_;
    beast::flat_buffer buffer_;
    std::optional<http::request_parser<http::string_body>> parser_;
    std::optional<http::response<http::string_body>> response_;
};

class Listener {
public:
    Listener(net::io_context& io, const tcp::endpoint& endpoint)
        : io_(io), acceptor_(io, endpoint) {
        accept();
    }
    tcp::endpoint endpoint() const { return acceptor_.local_endpoint(); }

private:
    void accept() {
        acceptor_.async_accept(io_, [this](beast::error_code error, tcp::socket socket) {
            if (!error) {
                socket.set_option(tcp::no_delay(true), error);
                std::make_shared<Connection>(std::move(socket))->read();
            }
            // Runs after a failed accept too, so one error does not end the listening.
            accept();
        });
    }

    net::io_context& io_;
    tcp::acceptor acceptor_;
};

} // namespace

// Usage: server_bare_beast [PORT]; prints the same "listening on" line as skarrow-scores.
int main(int argc, char** argv) {
    // Port 0 lets the system pick a free port; endpoint() then gives the real one for the printed
    // line.
    const auto port = static_cast<unsigned short>(argc > 1 ? std::stoi(argv[1]) : 0);
    net::io_context io(1);
    Listener listener(io, {net::ip::make_address("127.0.0.1"), port});
    net::signal_set signals(io, SIGINT, SIGTERM);
    signals.async_wait([&io](beast::error_code, int) { io.stop(); });
    std::cout << "server_bare_beast: listening on http://" << listener.endpoint() << "/"
              << std::endl;
    io.run();
}
