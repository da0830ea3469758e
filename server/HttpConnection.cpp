#include "server/HttpConnection.h"

#include <algorithm>
#include <boost/asio/buffer.hpp>
#include <boost/beast/core/error.hpp>
#include <boost/beast/http/error.hpp>
#include <boost/beast/http/write.hpp>
#include <exception>
#include <iostream>

namespace scores {

namespace beast = boost::beast;
namespace net = boost::asio;

namespace {

// After a refusal the client may still be sending; reading what is left for a
// moment before closing lets it see the reply instead of a reset.
constexpr std::chrono::seconds DrainTime{2};
// The most one read asks for, so that an idle connection holds a small buffer.
constexpr std::size_t ReadSize = 4096;

bool expectsContinue(const Request& header) {
    const auto expect = header[http::field::expect];
    return beast::iequals(expect, "100-continue");
}

// Beast joins a field continued on a line that starts with a blank (the
// obsolete line folding); a proxy in front may read it otherwise, so such a
// request is refused, as HTTP allows, rather than guessed at.
bool hasFoldedLine(std::string_view head) {
    return head.find("\n ") != std::string_view::npos ||
           head.find("\n\t") != std::string_view::npos;
}

} // namespace

bool ConnectionSet::closeLongestReading() {
    HttpConnection* longest = nullptr;
    for (auto* connection : members_) {
        if (connection->reading_ && !connection->closed_ &&
            (longest == nullptr || connection->requestStart_ < longest->requestStart_)) {
            longest = connection;
        }
    }
    if (longest == nullptr) {
        return false;
    }
    longest->close();
    return true;
}

std::size_t ConnectionSet::open() const {
    return static_cast<std::size_t>(
        std::count_if(members_.begin(), members_.end(), [](const auto* c) { return !c->closed_; }));
}

void ConnectionSet::stopAll() {
    for (auto* connection : members_) {
        connection->stop();
    }
}

ConnectionSet::~ConnectionSet() {
    // Connections can outlive the server when their io_context is destroyed after it.
    for (auto* connection : members_) {
        connection->set_ = nullptr;
    }
}

HttpConnection::HttpConnection(net::ip::tcp::socket socket, CommitBatcher& batcher,
                               const HttpLimits& limits, ConnectionSet& set)
    : stream_(std::move(socket)), buffer_(limits.headerBytes + limits.framingBytes),
      batcher_(batcher), limits_(limits), set_(&set),
      member_(set.members_.insert(set.members_.end(), this)),
      continue_(http::status::continue_, 11) {
    beast::error_code ignored;
    peer_ = stream_.socket().remote_endpoint(ignored);
}

HttpConnection::~HttpConnection() {
    if (set_ != nullptr) {
        set_->members_.erase(member_);
        if (set_->onLeave) {
            set_->onLeave();
        }
    }
}

void HttpConnection::start() {
    beast::error_code ignored;
    stream_.socket().set_option(net::ip::tcp::no_delay(true), ignored);
    guarded(http::status::bad_request, [this] { readRequest(); });
}

// Every completion handler runs its step through here: an exception ends this
// connection, with a reply where one can still be sent, and nothing else.
template <class Step> void HttpConnection::guarded(http::status status, Step&& step) {
    try {
        step();
    } catch (const std::exception& error) {
        fail(error.what(), status);
    }
}

void HttpConnection::fail(std::string_view what, http::status status) {
    if (failed_) {
        close();
        return;
    }
    failed_ = true;
    std::cerr << "skarrow-scores: connection from " << peer_ << " closed after an error: " << what
              << std::endl;
    if (writing_ || closed_) {
        close();
        return;
    }
    refuse(status, status == http::status::bad_request ? "Malformed HTTP request"
                                                       : "The server failed on this request");
}

void HttpConnection::readRequest() {
    parser_.emplace();
    parser_->header_limit(static_cast<std::uint32_t>(limits_.headerBytes));
    parser_->body_limit(limits_.bodyBytes);
    reading_ = true;
    continued_ = false;
    headBytes_ = 0;
    framingBytes_ = 0;
    requestStart_ = std::chrono::steady_clock::now();
    requestDeadline_ = requestStart_ + limits_.idleTimeout;
    stream_.expires_at(std::min(requestStart_ + limits_.headTimeout, requestDeadline_));
    parse();
}

// The parser runs here, in this connection's own handler rather than inside a
// Beast read operation, so that whatever it throws is caught by guarded().
void HttpConnection::parse() {
    beast::error_code error;
    while (buffer_.size() > 0 && !parser_->is_done()) {
        const bool headDone = parser_->is_header_done();
        const std::size_t bodyBefore = parser_->get().body().size();
        const std::size_t used = parser_->put(buffer_.data(), error);
        const bool folded = !headDone && parser_->is_header_done() &&
                            hasFoldedLine({static_cast<const char*>(buffer_.data().data()), used});
        buffer_.consume(used);
        if (headDone) {
            framingBytes_ += used - (parser_->get().body().size() - bodyBefore);
        } else {
            headBytes_ += used;
        }
        if (error == http::error::need_more) {
            error = {};
            break;
        }
        if (error) {
            break;
        }
        if (folded) {
            refuse(http::status::bad_request, "Folded header lines are not accepted");
            return;
        }
        if (framingBytes_ > limits_.framingBytes) {
            refuseFraming();
            return;
        }
        if (!headDone && parser_->is_header_done() && !onHead()) {
            return;
        }
        if (used == 0) {
            break;
        }
    }
    if (error) {
        refuseUnreadable(error);
    } else if (parser_->is_done()) {
        dispatch();
    } else if (buffer_.size() == buffer_.max_size()) {
        // The parser waits for the end of a line or of the trailer that fills the buffer.
        if (parser_->is_header_done()) {
            refuseFraming();
        } else {
            refuseUnreadable(http::error::header_limit);
        }
    } else {
        readMore();
    }
}

// False when the request is refused or waits for a 100 Continue to be written.
bool HttpConnection::onHead() {
    // Beast bounds the request line and the fields each on their own; the limit
    // is on the two together.
    if (headBytes_ > limits_.headerBytes) {
        refuseUnreadable(http::error::header_limit);
        return false;
    }
    stream_.expires_at(requestDeadline_);
    parser_->eager(true);
    if (!expectsContinue(parser_->get()) || parser_->is_done() || continued_) {
        return true;
    }
    continued_ = true;
    writing_ = true;
    http::async_write(stream_, continue_,
                      [self = shared_from_this()](beast::error_code error, std::size_t) {
                          self->writing_ = false;
                          if (error) {
                              self->close();
                              return;
                          }
                          self->guarded(http::status::bad_request, [&] { self->parse(); });
                      });
    return false;
}

void HttpConnection::readMore() {
    const std::size_t room = std::min(ReadSize, buffer_.max_size() - buffer_.size());
    stream_.async_read_some(buffer_.prepare(room), [self = shared_from_this()](
                                                       beast::error_code error, std::size_t bytes) {
        self->guarded(http::status::bad_request, [&] { self->onRead(error, bytes); });
    });
}

void HttpConnection::onRead(beast::error_code error, std::size_t bytes) {
    buffer_.commit(bytes);
    if (error) {
        // The client went away, stalled past its deadline, was closed to make
        // room, or the network failed: there is no one to answer.
        close();
        return;
    }
    parse();
}

net::ip::address clientAddress(const Request& request, const net::ip::address& peer,
                               const std::vector<net::ip::address>& trustedProxies) {
    if (std::find(trustedProxies.begin(), trustedProxies.end(), peer) == trustedProxies.end()) {
        return peer;
    }
    // Earlier entries are whatever the client sent; only the proxy's own is sure.
    std::string_view forwarded;
    const auto [first, last] = request.equal_range("X-Forwarded-For");
    for (auto field = first; field != last; ++field) {
        forwarded = std::string_view(field->value().data(), field->value().size());
    }
    const auto comma = forwarded.rfind(',');
    std::string entry(forwarded.substr(comma == std::string_view::npos ? 0 : comma + 1));
    entry.erase(0, entry.find_first_not_of(" \t"));
    entry.erase(entry.find_last_not_of(" \t") + 1);
    boost::system::error_code error;
    const auto client = net::ip::make_address(entry, error);
    return error ? peer : client;
}

void HttpConnection::dispatch() {
    reading_ = false;
    try {
        batcher_.handle(parser_->get(),
                        clientAddress(parser_->get(), peer_.address(), limits_.trustedProxies),
                        [self = shared_from_this()](Response response) {
                            self->guarded(http::status::internal_server_error,
                                          [&] { self->send(std::move(response)); });
                        });
    } catch (const std::exception& error) {
        fail(error.what(), http::status::internal_server_error);
    }
}

void HttpConnection::refuseUnreadable(beast::error_code error) {
    if (error == http::error::header_limit) {
        refuse(http::status::request_header_fields_too_large,
               "The request header is larger than " + std::to_string(limits_.headerBytes) +
                   " bytes");
    } else if (error == http::error::body_limit) {
        refuse(http::status::payload_too_large,
               "The request body is larger than " + std::to_string(limits_.bodyBytes) + " bytes");
    } else if (error.category() == http::make_error_code(http::error::bad_method).category()) {
        refuse(http::status::bad_request, "Malformed HTTP request");
    } else {
        close();
    }
}

void HttpConnection::refuseFraming() {
    refuse(http::status::payload_too_large,
           "The request's chunk lines and trailer are longer than " +
               std::to_string(limits_.framingBytes) + " bytes");
}

void HttpConnection::refuse(http::status status, const std::string& reason) {
    reading_ = false;
    send(ScorePage::refusal(status, reason, 11, false));
}

void HttpConnection::send(Response response) {
    if (stopping_) {
        response.keep_alive(false);
    }
    response_ = std::move(response);
    writing_ = true;
    const bool close = !response_->keep_alive();
    stream_.expires_after(limits_.idleTimeout);
    http::async_write(stream_, *response_,
                      [self = shared_from_this(), close](beast::error_code error, std::size_t) {
                          self->guarded(http::status::internal_server_error,
                                        [&] { self->onSent(error, close); });
                      });
}

void HttpConnection::onSent(beast::error_code error, bool close) {
    writing_ = false;
    response_.reset();
    if (error) {
        this->close();
        return;
    }
    if (close || stopping_ || failed_) {
        closeGracefully();
        return;
    }
    readRequest();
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
                                    self->close();
                                    return;
                                }
                                self->drain();
                            });
}

void HttpConnection::close() {
    if (closed_) {
        return;
    }
    closed_ = true;
    reading_ = false;
    beast::error_code ignored;
    stream_.socket().shutdown(net::ip::tcp::socket::shutdown_both, ignored);
    stream_.close();
}

void HttpConnection::stop() {
    stopping_ = true;
    // A connection that has not begun its next request has nothing in flight.
    if (reading_ && headBytes_ == 0 && buffer_.size() == 0) {
        close();
    }
}

} // namespace scores
