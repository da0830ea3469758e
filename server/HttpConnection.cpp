#include "server/HttpConnection.h"

#include <boost/asio/buffer.hpp>
#include <boost/beast/core/error.hpp>
#include <boost/beast/http/error.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/beast/http/write.hpp>

namespace scores {

namespace beast = boost::beast;
namespace net = boost::asio;

namespace {

// After a refusal the client may still be sending; reading what is left for a
// moment before closing lets it see the reply instead of a reset.
constexpr std::chrono::seconds DrainTime{2};

bool expectsContinue(const Request& header) {
    const auto expect = header[http::field::expect];
    return beast::iequals(expect, "100-continue");
}

} // namespace

HttpConnection::HttpConnection(net::ip::tcp::socket socket, CommitBatcher& batcher,
                               const HttpLimits& limits)
    : stream_(std::move(socket)), batcher_(batcher), limits_(limits),
      continue_(http::status::continue_, 11) {}

void HttpConnection::start() {
    beast::error_code ignored;
    stream_.socket().set_option(net::ip::tcp::no_delay(true), ignored);
    readHeader();
}

void HttpConnection::readHeader() {
    parser_.emplace();
    parser_->header_limit(static_cast<std::uint32_t>(limits_.headerBytes));
    parser_->body_limit(limits_.bodyBytes);
    deadline_ = std::chrono::steady_clock::now() + limits_.idleTimeout;
    stream_.expires_at(deadline_);
    http::async_read_header(
        stream_, buffer_, *parser_,
        [self = shared_from_this()](beast::error_code error, std::size_t headerBytes) {
            self->onHeader(error, headerBytes);
        });
}

void HttpConnection::onHeader(beast::error_code error, std::size_t headerBytes) {
    // Beast bounds the request line and the fields each on their own; the limit
    // is on the two together.
    if (!error && headerBytes > limits_.headerBytes) {
        error = http::error::header_limit;
    }
    if (error) {
        refuseUnreadable(error);
        return;
    }
    if (!expectsContinue(parser_->get()) || parser_->is_done()) {
        readBody();
        return;
    }
    stream_.expires_at(deadline_);
    http::async_write(stream_, continue_,
                      [self = shared_from_this()](beast::error_code error, std::size_t) {
                          if (error) {
                              self->stream_.socket().close(error);
                              return;
                          }
                          self->readBody();
                      });
}

void HttpConnection::readBody() {
    // The header's deadline still holds: the whole request arrives within one timeout.
    stream_.expires_at(deadline_);
    http::async_read(
        stream_, buffer_, *parser_,
        [self = shared_from_this()](beast::error_code error, std::size_t) { self->onBody(error); });
}

void HttpConnection::onBody(beast::error_code error) {
    if (error) {
        refuseUnreadable(error);
        return;
    }
    beast::error_code ignored;
    const auto client = stream_.socket().remote_endpoint(ignored).address();
    batcher_.handle(parser_->get(), client, [self = shared_from_this()](Response response) {
        self->send(std::move(response));
    });
}

void HttpConnection::refuseUnreadable(beast::error_code error) {
    if (error == http::error::header_limit) {
        send(ScorePage::refusal(http::status::request_header_fields_too_large,
                                "The request header is larger than " +
                                    std::to_string(limits_.headerBytes) + " bytes",
                                11, false));
    } else if (error == http::error::body_limit) {
        send(ScorePage::refusal(http::status::payload_too_large,
                                "The request body is larger than " +
                                    std::to_string(limits_.bodyBytes) + " bytes",
                                11, false));
    } else if (error.category() == http::make_error_code(http::error::bad_method).category() &&
               error != http::error::end_of_stream && error != http::error::partial_message) {
        send(ScorePage::refusal(http::status::bad_request, "Malformed HTTP request", 11, false));
    } else {
        // The client went away, stalled past the timeout, or the network failed.
        beast::error_code ignored;
        stream_.socket().shutdown(net::ip::tcp::socket::shutdown_both, ignored);
        stream_.socket().close(ignored);
    }
}

void HttpConnection::send(Response response) {
    response_ = std::move(response);
    const bool close = !response_->keep_alive();
    stream_.expires_after(limits_.idleTimeout);
    http::async_write(stream_, *response_,
                      [self = shared_from_this(), close](beast::error_code error, std::size_t) {
                          self->onSent(error, close);
                      });
}

void HttpConnection::onSent(beast::error_code error, bool close) {
    response_.reset();
    if (error) {
        stream_.socket().close(error);
        return;
    }
    if (close) {
        closeGracefully();
        return;
    }
    readHeader();
}

void HttpConnection::closeGracefully() {
    beast::error_code ignored;
    stream_.socket().shutdown(net::ip::tcp::socket::shutdown_send, ignored);
    stream_.expires_after(DrainTime);
    drain();
}

void HttpConnection::drain() {
    stream_.async_read_some(net::buffer(drainBuffer_),
                            [self = shared_from_this()](beast::error_code error, std::size_t) {
                                if (error) {
                                    beast::error_code ignored;
                                    self->stream_.socket().close(ignored);
                                    return;
                                }
                                self->drain();
                            });
}

} // namespace scores
