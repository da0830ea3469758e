// SPDX-License-Identifier: GPL-3.0-or-later
#include "server/HttpConnection.h"

#include "server/ClientAddress.h"

#include <algorithm>
#include <boost/asio/buffer.hpp>
#include <boost/beast/core/error.hpp>
#include <boost/beast/http/error.hpp>
#include <boost/beast/http/write.hpp>
#include <cmath>
#include <exception>
#include <iostream>
#include <limits>

namespace scores {

namespace beast = boost::beast;
namespace net = boost::asio;

namespace {

// After a refusal the client may still be sending; reading what is left for a
// moment before closing lets it see the reply instead of a reset. A client
// that sends nothing for DrainQuiet has nothing left to send.
constexpr std::chrono::seconds DrainTime{2};
constexpr std::chrono::milliseconds DrainQuiet{250};
// The kernel doubles this; about 64 KiB of replies may then wait in it, and no
// further request is read until the reply before it is all there.
constexpr int SendBufferBytes = 32 * 1024;
// How fast a connection's count of recent bytes fades: a client that stops
// moving bytes ranks with those that never did within a few seconds.
constexpr double ProgressHalfLifeSeconds = 1.0;
// How long a connection may keep the server waiting, for it to take a reply
// or to send its next request, before it counts as stalled at the cap.
constexpr std::chrono::milliseconds StallTime{250};
// How long a newcomer that has sent nothing yet may be sheltered at the cap
// (ConnectionSet::evictOne): long enough for a client that takes a moment
// before it sends.
constexpr std::chrono::milliseconds NewcomerGrace{1000};
// What an open connection costs before any buffer: the socket, its state and
// the kernel's share; weighs the time a slot has been held.
constexpr double SlotBytes = 4096;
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

bool ConnectionSet::evictOne() {
    const auto now = std::chrono::steady_clock::now();
    // A newcomer that has not sent a byte yet has moved none: it keeps its
    // place for a moment, the youngest first, as long as they are
    // at most half of the set, so that a flood of newcomers still turns over.
    const std::size_t shelterMost = members_.size() / 2;
    std::size_t sheltered = 0;
    std::optional<std::pair<HttpConnection*, EvictionRank>> exposed;
    std::optional<std::pair<HttpConnection*, EvictionRank>> shelteredVictim;
    const auto consider = [](auto& best, HttpConnection* connection, const EvictionRank& rank) {
        if (!best || rank.cheaperThan(best->second)) {
            best.emplace(connection, rank);
        }
    };
    for (auto it = members_.rbegin(); it != members_.rend(); ++it) {
        const auto rank = (*it)->evictionRank(now);
        if (!rank) {
            continue;
        }
        if (rank->newcomer && sheltered < shelterMost) {
            ++sheltered;
            consider(shelteredVictim, *it, *rank);
        } else {
            consider(exposed, *it, *rank);
        }
    }
    auto& victim = exposed ? exposed : shelteredVictim;
    if (!victim) {
        return false;
    }
    victim->first->close();
    return true;
}

ConnectionSet::Member ConnectionSet::join(HttpConnection* connection) {
    return members_.insert(members_.end(), connection);
}

void ConnectionSet::leave(Member member) {
    members_.erase(member);
    if (onLeave) {
        onLeave();
    }
}

bool EvictionRank::cheaperThan(const EvictionRank& other) const {
    return band < other.band || (band == other.band && weight > other.weight);
}

std::size_t ConnectionSet::open() const {
    return static_cast<std::size_t>(
        std::count_if(members_.begin(), members_.end(), [](const auto* c) { return c->isOpen(); }));
}

void ConnectionSet::stopAll() {
    for (auto* connection : members_) {
        connection->stop();
    }
}

ConnectionSet::~ConnectionSet() {
    // Connections can outlive the server when their io_context is destroyed after it.
    for (auto* connection : members_) {
        connection->leftSet();
    }
}

HttpConnection::HttpConnection(net::ip::tcp::socket socket, Router& router,
                               const ConnectionLimits& limits, ConnectionSet& set)
    : stream_(std::move(socket)), buffer_(limits.headerBytes + limits.framingBytes),
      router_(router), limits_(limits), set_(&set), member_(set.join(this)),
      accepted_(std::chrono::steady_clock::now()), progressAt_(accepted_),
      continue_(http::status::continue_, 11) {
    beast::error_code ignored;
    peer_ = stream_.socket().remote_endpoint(ignored);
}

HttpConnection::~HttpConnection() {
    if (set_ != nullptr) {
        set_->leave(member_);
    }
}

void HttpConnection::start() {
    beast::error_code ignored;
    stream_.socket().set_option(net::ip::tcp::no_delay(true), ignored);
    stream_.socket().set_option(net::socket_base::send_buffer_size(SendBufferBytes), ignored);
    endOnFailure(http::status::bad_request, [this] { readRequest(); });
}

// Every completion handler runs its step through here: an exception ends this
// connection, with a reply where one can still be sent, and nothing else.
template <class Step> void HttpConnection::endOnFailure(http::status status, Step&& step) {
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
    if (phase_ == Phase::Continuing || phase_ == Phase::Writing || phase_ == Phase::Closed) {
        close();
        return;
    }
    refuse(status, status == http::status::bad_request ? "Malformed HTTP request"
                                                       : "The server failed on this request");
}

void HttpConnection::readRequest() {
    parser_.emplace();
    parser_->header_limit(static_cast<std::uint32_t>(limits_.headerBytes));
    // The route's limit is set once the head shows the route. (Beast 1.74
    // compares a Content-Length with a disabled limit as over it.)
    parser_->body_limit(std::numeric_limits<std::uint64_t>::max());
    phase_ = Phase::Reading;
    headBytes_ = 0;
    framingBytes_ = 0;
    requestStart_ = std::chrono::steady_clock::now();
    requestDeadline_ = requestStart_ + limits_.idleTimeout;
    stream_.expires_at(std::min(requestStart_ + limits_.headTimeout, requestDeadline_));
    parse();
}

// The parser runs here, in this connection's own handler rather than inside a
// Beast read operation, so that whatever it throws is caught by endOnFailure().
void HttpConnection::parse() {
    beast::error_code error;
    ParseStep step = ParseStep::Going;
    while (step == ParseStep::Going && buffer_.size() > 0 && !parser_->is_done()) {
        step = parseSome(error);
    }
    if (step != ParseStep::Answered) {
        afterParse(error);
    }
}

// What the bytes parsed so far call for: a refusal, the hand-over, or more bytes.
void HttpConnection::afterParse(beast::error_code error) {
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

// Puts what the buffer holds into the parser once. Paused: it needs more
// bytes, or error says why it cannot go on.
HttpConnection::ParseStep HttpConnection::parseSome(beast::error_code& error) {
    const bool headDone = parser_->is_header_done();
    const std::size_t bodyBefore = parser_->get().body().size();
    const std::size_t used = parser_->put(buffer_.data(), error);
    const bool headEnded = !headDone && parser_->is_header_done();
    const bool folded =
        headEnded && hasFoldedLine({static_cast<const char*>(buffer_.data().data()), used});
    buffer_.consume(used);
    if (headDone) {
        framingBytes_ += used - (parser_->get().body().size() - bodyBefore);
    } else {
        headBytes_ += used;
    }
    if (error == http::error::need_more) {
        error = {};
        return ParseStep::Paused;
    }
    if (!error && !stepAccepted(headEnded, folded)) {
        return ParseStep::Answered;
    }
    return error || used == 0 ? ParseStep::Paused : ParseStep::Going;
}

// False when what one step parsed refused the request, or it waits for its
// 100 Continue to go out.
bool HttpConnection::stepAccepted(bool headEnded, bool folded) {
    if (folded) {
        refuse(http::status::bad_request, "Folded header lines are not accepted");
        return false;
    }
    if (framingBytes_ > limits_.framingBytes) {
        refuseFraming();
        return false;
    }
    return !headEnded || onHead();
}

// False when the request is refused or waits for a 100 Continue to be written.
bool HttpConnection::onHead() {
    // Beast bounds the request line and the fields each on their own; the limit
    // is on the two together.
    if (headBytes_ > limits_.headerBytes) {
        refuseUnreadable(http::error::header_limit);
        return false;
    }
    route_ = router_.limits(parser_->get());
    // Refused from its Content-Length, before the client sends what would
    // be thrown away.
    if (parser_->content_length().value_or(0) > route_.bodyBytes) {
        refuseUnreadable(http::error::body_limit);
        return false;
    }
    parser_->body_limit(route_.bodyBytes);
    requestDeadline_ = requestStart_ + route_.requestTimeout;
    stream_.expires_at(requestDeadline_);
    parser_->eager(true);
    if (!expectsContinue(parser_->get()) || parser_->is_done()) {
        return true;
    }
    phase_ = Phase::Continuing;
    http::async_write(stream_, continue_,
                      [self = shared_from_this()](beast::error_code error, std::size_t) {
                          if (error || self->phase_ == Phase::Closed) {
                              self->close();
                              return;
                          }
                          self->phase_ = Phase::Reading;
                          self->endOnFailure(http::status::bad_request, [&] { self->parse(); });
                      });
    return false;
}

void HttpConnection::readMore() {
    const std::size_t room = std::min(ReadSize, buffer_.max_size() - buffer_.size());
    stream_.async_read_some(buffer_.prepare(room), [self = shared_from_this()](
                                                       beast::error_code error, std::size_t bytes) {
        self->endOnFailure(http::status::bad_request, [&] { self->onRead(error, bytes); });
    });
}

void HttpConnection::onRead(beast::error_code error, std::size_t bytes) {
    buffer_.commit(bytes);
    noteProgress(bytes);
    // The client went away, stalled past its deadline, or the network failed;
    // or the connection was closed (to make room, or by a stop) after this read
    // was done: its request must not be handed over, since its reply could
    // never go out. There is no one to answer.
    if (error || phase_ == Phase::Closed) {
        close();
        return;
    }
    parse();
}

void HttpConnection::noteProgress(std::size_t bytes) {
    const auto now = std::chrono::steady_clock::now();
    recentBytes_ = recentBytes(now) + static_cast<double>(bytes);
    progressAt_ = now;
}

double HttpConnection::recentBytes(std::chrono::steady_clock::time_point now) const {
    const double age = std::chrono::duration<double>(now - progressAt_).count();
    return recentBytes_ * std::exp2(-age / ProgressHalfLifeSeconds);
}

std::optional<EvictionRank>
HttpConnection::evictionRank(std::chrono::steady_clock::time_point now) const {
    // A submission handed over for its answer keeps its place: it may be
    // committed. A read being answered goes only when nothing else can, since
    // sending it again costs its client nothing but the time.
    if (phase_ == Phase::Closed || phase_ == Phase::AnsweringWrite) {
        return std::nullopt;
    }
    EvictionRank rank;
    // Bands of powers of two: a client that moves a steady kilobyte a second
    // outranks one that sent a line when it connected and nothing since,
    // however long ago either arrived. One that the server waits on, to take
    // its reply or to send its next request, ranks below them all once it
    // keeps the server waiting: the bytes it moved before count no more.
    const bool betweenRequests =
        phase_ == Phase::Reading && replies_ > 0 && headBytes_ == 0 && buffer_.size() == 0;
    const bool waitedOn =
        phase_ == Phase::Continuing || phase_ == Phase::Writing || betweenRequests;
    const bool stalled = waitedOn && now - progressAt_ >= StallTime;
    rank.band = phase_ == Phase::AnsweringRead ? std::numeric_limits<int>::max()
                : stalled                      ? -1
                                               : std::ilogb(1.0 + recentBytes(now));
    const double held = std::chrono::duration<double>(now - accepted_).count();
    rank.weight = held * (SlotBytes + static_cast<double>(heldBytes()));
    rank.newcomer = progressAt_ == accepted_ && now - accepted_ < NewcomerGrace;
    return rank;
}

std::size_t HttpConnection::heldBytes() const {
    return buffer_.capacity() + (response_ ? response_->body().size() : 0);
}

void HttpConnection::dispatch() {
    const auto method = parser_->get().method();
    phase_ = method == http::verb::get || method == http::verb::head ? Phase::AnsweringRead
                                                                     : Phase::AnsweringWrite;
    try {
        const auto& request = parser_->get();
        router_.handle(request,
                       clientKey(clientAddress(request, peer_.address(), limits_.trustedProxies)),
                       [self = shared_from_this()](Response response) {
                           self->endOnFailure(http::status::internal_server_error,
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
               "The request body is larger than " + std::to_string(route_.bodyBytes) + " bytes");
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
    auto response = refusal(status, reason, 11, false);
    // A body over its route's limit is that route's answer too.
    if (status == http::status::payload_too_large && !route_.refusalField.empty()) {
        response.set(beast::string_view(route_.refusalField.data(), route_.refusalField.size()),
                     beast::string_view(route_.refusalValue.data(), route_.refusalValue.size()));
    }
    send(std::move(response));
}

void HttpConnection::send(Response response) {
    if (stopping_) {
        response.keep_alive(false);
    }
    response_ = std::move(response);
    closeAfterReply_ = !response_->keep_alive();
    serializer_.emplace(*response_);
    phase_ = Phase::Writing;
    stream_.expires_after(std::min(limits_.writeTimeout, limits_.idleTimeout));
    writeSome();
}

// Piece by piece rather than in one async_write, so that every piece the
// client takes counts as progress.
void HttpConnection::writeSome() {
    http::async_write_some(stream_, *serializer_,
                           [self = shared_from_this()](beast::error_code error, std::size_t bytes) {
                               self->endOnFailure(http::status::internal_server_error,
                                                  [&] { self->onSent(error, bytes); });
                           });
}

void HttpConnection::onSent(beast::error_code error, std::size_t bytes) {
    if (error) {
        close();
        return;
    }
    noteProgress(bytes);
    if (!serializer_->is_done()) {
        writeSome();
        return;
    }
    ++replies_;
    serializer_.reset();
    response_.reset();
    if (closeAfterReply_ || stopping_ || failed_) {
        closeGracefully();
        return;
    }
    readRequest();
}

void HttpConnection::closeGracefully() {
    phase_ = Phase::Draining;
    beast::error_code ignored;
    stream_.socket().shutdown(net::ip::tcp::socket::shutdown_send, ignored);
    drainUntil_ = std::chrono::steady_clock::now() + DrainTime;
    drain();
}

void HttpConnection::drain() {
    stream_.expires_at(std::min(std::chrono::steady_clock::now() + DrainQuiet, drainUntil_));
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
    if (phase_ == Phase::Closed) {
        return;
    }
    phase_ = Phase::Closed;
    beast::error_code ignored;
    stream_.socket().shutdown(net::ip::tcp::socket::shutdown_both, ignored);
    stream_.close();
}

void HttpConnection::stop() {
    stopping_ = true;
    // Only a complete request is answered: one still arriving could take as
    // long as its client likes, and nothing of it has been acknowledged.
    if (phase_ == Phase::Reading || phase_ == Phase::Continuing || phase_ == Phase::Draining) {
        close();
    }
}

} // namespace scores
