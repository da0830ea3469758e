// SPDX-License-Identifier: GPL-3.0-or-later
#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/error.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/http/error.hpp>
#include <boost/beast/http/parser.hpp>
#include <boost/beast/http/string_body.hpp>
// This line keeps clang-format from sorting our headers above them.
#include "CookieJar.h"
#include "HttpClient.h"
#include "ServerSettings.h"
#include "common/Latin1.h"
#include "common/ReplayUpload.h"

#include <algorithm>
#include <limits>
#include <optional>
#include <utility>

namespace scoresend {

namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;
using Clock = std::chrono::steady_clock;

constexpr int ContinueStatus = 100;

constexpr const char* TimedOut = "The score server did not answer in time";
constexpr const char* TooLong = "The score server's reply is too long";
constexpr const char* Incomplete =
    "The score server closed the connection before its reply was complete";
constexpr const char* LongHeaderLine = "The score server sent a header line that is too long";
constexpr const char* LongChunkLine = "The score server sent a chunk line that is too long";

// The one bound on the lines the peer sends: header and trailer lines, and
// chunk lines with their extensions. A line is over it once its length
// without the line end is, and an unfinished line as soon as it can no
// longer end within it (its CR may still come).
class LineLimit {
public:
    LineLimit(std::size_t maxLine, const char* tooLong) : max_(maxLine), tooLong_(tooLong) {}

    // The most a line within the bound takes, its CRLF included.
    std::size_t span() const { return max_ + 2; }

    // The end of the line at start, past its '\n'; npos while it is
    // unfinished. Throws when it is over the bound.
    std::size_t lineEnd(std::string_view text, std::size_t start) const {
        const std::size_t newline = text.find('\n', start);
        if (newline == std::string_view::npos) {
            if (text.size() - start > max_ + 1) {
                throw HttpError(tooLong_);
            }
            return std::string_view::npos;
        }
        const bool cr = newline > start && text[newline - 1] == '\r';
        if (newline - start - (cr ? 1 : 0) > max_) {
            throw HttpError(tooLong_);
        }
        return newline + 1;
    }

    // The end of the empty line that ends a header or trailer, checking each
    // line from lineStart on; npos while it has not come, with lineStart left
    // at the unfinished line, where the next call goes on.
    std::size_t blockEnd(std::string_view text, std::size_t& lineStart) const {
        for (std::size_t end; (end = lineEnd(text, lineStart)) != std::string_view::npos;) {
            const std::string_view line = text.substr(lineStart, end - lineStart);
            lineStart = end;
            if (line == "\n" || line == "\r\n") {
                return end;
            }
        }
        return std::string_view::npos;
    }

private:
    std::size_t max_;
    const char* tooLong_;
};

constexpr std::string_view FormType = "application/x-www-form-urlencoded";

std::string Request(const std::string& host, std::uint16_t port, std::string_view path,
                    std::string_view contentType, std::string_view body,
                    const std::string& cookies) {
    ServerSettings server;
    server.host = host;
    server.port = port;
    std::string request = "POST ";
    request += path;
    request += " HTTP/1.0\r\n"
               "Connection: keep-alive\r\n"
               "Content-Type: ";
    request += contentType;
    request += "\r\nContent-Length: ";
    request += std::to_string(body.size());
    request += "\r\nHost: ";
    request += server.hostHeader();
    request += "\r\n"
               "Accept: text/html, */*\r\n"
               "Referer: SKAR GAME\r\n"
               "User-Agent: SKAR GAME\r\n";
    if (!cookies.empty()) {
        request += "Cookie: ";
        request += cookies;
        request += "\r\n";
    }
    request += "\r\n";
    request += body;
    return request;
}

// One post on its own connection. Every step runs the I/O context until that
// step's operation has finished or the stream's deadline has passed.
class Exchange {
public:
    Exchange(const HttpLimits& limits, std::string host)
        : limits_(limits), host_(std::move(host)), deadline_(Clock::now() + limits.exchangeTimeout),
          connectDeadline_(std::min(deadline_, Clock::now() + limits.connectTimeout)),
          stream_(context_) {}

    // Resolves and connects by the connect deadline.
    void Connect(Resolver& resolver, std::uint16_t port) {
        const Resolver::Result found = Resolve(resolver, port);
        if (found.addresses.empty()) {
            CouldNotConnect(found.error);
        }
        std::vector<tcp::endpoint> endpoints;
        for (const std::string& address : found.addresses) {
            beast::error_code ec;
            const auto ip = asio::ip::make_address(address, ec);
            if (!ec) {
                endpoints.emplace_back(ip, port);
            }
        }
        beast::error_code ec;
        stream_.expires_at(connectDeadline_);
        stream_.async_connect(endpoints,
                              [&](beast::error_code e, const tcp::endpoint&) { ec = e; });
        Run();
        if (ec == beast::error::timeout) {
            ConnectTimedOut();
        }
        if (ec) {
            CouldNotConnect(ec.message());
        }
    }

    void Send(const std::string& request) {
        beast::error_code ec;
        stream_.expires_at(deadline_);
        asio::async_write(stream_, asio::buffer(request),
                          [&](beast::error_code e, std::size_t) { ec = e; });
        Run();
        if (ec) {
            Fail(ec);
        }
    }

    // Reads the next reply's header, line by line within the limits, and
    // hands it to the parser. Returns the status line.
    std::string ReadHeader(http::response_parser<http::string_body>& parser) {
        std::size_t lineStart = 0;
        std::size_t headerSize;
        while ((headerSize = headerLines_.blockEnd(Buffered(), lineStart)) ==
               std::string_view::npos) {
            const std::string_view data = Buffered();
            if (data.size() > limits_.maxBody) {
                throw HttpError(TooLong);
            }
            if (ReadMore() == 0) {
                throw HttpError(data.empty() ? "The score server closed the connection without a "
                                               "reply"
                                             : Incomplete);
            }
        }
        if (headerSize > limits_.maxBody) {
            throw HttpError(TooLong);
        }
        const std::string_view header = Buffered().substr(0, headerSize);
        beast::error_code ec;
        const std::size_t used = parser.put(asio::buffer(header.data(), header.size()), ec);
        if (ec || used != headerSize || !parser.is_header_done()) {
            throw HttpError("The score server's reply could not be read");
        }
        std::string statusLine(header.substr(0, header.find('\n')));
        if (!statusLine.empty() && statusLine.back() == '\r') {
            statusLine.pop_back();
        }
        buffer_.consume(headerSize);
        return statusLine;
    }

    // Feeds the parser from the connection until the body is complete.
    std::string ReadBody(http::response_parser<http::string_body>& parser) {
        parser.eager(true);
        // Past the last chunk's line: what the parser waits for is the trailer.
        bool trailer = false;
        while (!parser.is_done()) {
            std::size_t used = 0;
            const bool wasTrailer = trailer;
            if (const std::string_view pending = Buffered(); !pending.empty()) {
                const std::string_view offered =
                    parser.chunked() ? ChunkWindow(pending, trailer) : pending;
                beast::error_code ec;
                used = parser.put(asio::buffer(offered.data(), offered.size()), ec);
                if (ec && ec != http::error::need_more) {
                    Fail(ec);
                }
                if (!parser.is_done() && parser.chunked() && !trailer) {
                    trailer = LastChunkLineWaits(offered.substr(used));
                }
                buffer_.consume(used);
            }
            // Only when the parser can take nothing more of what is here (the
            // trailer gets a wider window than the line before it).
            if (!parser.is_done() && used == 0 && trailer == wasTrailer && ReadMore() == 0) {
                beast::error_code ec;
                parser.put_eof(ec);
                if (ec) {
                    Fail(ec);
                }
            }
        }
        return parser.release().body();
    }

    void Close() {
        beast::error_code ignored;
        stream_.socket().shutdown(tcp::socket::shutdown_both, ignored);
        stream_.socket().close(ignored);
    }

private:
    Resolver::Result Resolve(Resolver& resolver, std::uint16_t port) {
        Resolver::Answer answer = resolver.lookUp(host_, port, connectDeadline_);
        if (answer.kind == Resolver::Answer::Busy) {
            const std::string reason = "an earlier lookup has not answered";
            throw HttpError("Could not resolve " + common::latin1::toUtf8(host_) + ": " + reason,
                            reason);
        }
        if (answer.kind == Resolver::Answer::TimedOut) {
            ConnectTimedOut();
        }
        return std::move(answer.result);
    }

    [[noreturn]] void ConnectTimedOut() const { CouldNotConnect("Connection timed out"); }

    [[noreturn]] void CouldNotConnect(const std::string& reason) const {
        throw HttpError("Could not connect to " + common::latin1::toUtf8(host_) + ": " + reason,
                        reason);
    }

    void Run() {
        context_.restart();
        context_.run();
    }

    std::string_view Buffered() const {
        const auto data = buffer_.cdata();
        return {static_cast<const char*>(data.data()), data.size()};
    }

    // One read of what the peer has sent; 0 at the end of its stream. The
    // deadline is checked first: a peer that always has more to send (an
    // endless run of interim replies, a dripping body) would otherwise win
    // every race against the stream's timer.
    std::size_t ReadMore() {
        if (Clock::now() >= deadline_) {
            throw HttpError(TimedOut);
        }
        beast::error_code ec;
        std::size_t received = 0;
        stream_.expires_at(deadline_);
        stream_.async_read_some(buffer_.prepare(ReadChunk),
                                [&](beast::error_code e, std::size_t n) {
                                    ec = e;
                                    received = n;
                                });
        Run();
        buffer_.commit(received);
        if (ec == asio::error::eof) {
            return 0;
        }
        if (ec) {
            Fail(ec);
        }
        return received;
    }

    // What the parser may see of pending, which starts where it stopped.
    // The parser takes a chunk line, and the last one with its trailer, only
    // whole; offering no more than their bounds makes a longer one fail
    // however it arrives, and keeps what the peer can make us hold bounded.
    std::string_view ChunkWindow(std::string_view pending, bool trailer) const {
        // The CRLF that ends a chunk's data is parsed with the next chunk line.
        const std::size_t start = pending.starts_with("\r\n") ? 2 : 0;
        if (!trailer) {
            return pending.substr(0, start + chunkLines_.span());
        }
        const std::string_view offered = pending.substr(0, limits_.maxBody);
        std::size_t lineStart = offered.find('\n', start) + 1; // past the last chunk's line
        if (headerLines_.blockEnd(offered, lineStart) == std::string_view::npos &&
            offered.size() == limits_.maxBody) {
            throw HttpError(TooLong);
        }
        return offered;
    }

    // Whether the parser stopped at the last chunk's line, with the trailer
    // still to come; throws when it stopped at a chunk line over the bound.
    // tail: what the parser left of the window offered to it.
    bool LastChunkLineWaits(std::string_view tail) const {
        const std::size_t start = tail.starts_with("\r\n") ? 2 : 0;
        // A whole chunk line is left untaken only when it is the last.
        return chunkLines_.lineEnd(tail, start) != std::string_view::npos;
    }

    [[noreturn]] void Fail(const beast::error_code& ec) const {
        if (ec == beast::error::timeout) {
            throw HttpError(TimedOut);
        }
        if (ec == http::error::body_limit || ec == http::error::buffer_overflow) {
            throw HttpError(TooLong);
        }
        if (ec == http::error::partial_message || ec == http::error::end_of_stream) {
            throw HttpError(Incomplete);
        }
        if (ec.category() == http::make_error_code(http::error::bad_version).category()) {
            throw HttpError("The score server's reply could not be read");
        }
        throw HttpError("The connection to the score server failed: " + ec.message());
    }

    static constexpr std::size_t ReadChunk = 16 * 1024;

    const HttpLimits& limits_;
    const LineLimit headerLines_{limits_.maxHeaderLine, LongHeaderLine};
    const LineLimit chunkLines_{limits_.maxHeaderLine, LongChunkLine};
    const std::string host_;
    const Clock::time_point deadline_;
    const Clock::time_point connectDeadline_;
    asio::io_context context_;
    beast::tcp_stream stream_;
    beast::flat_buffer buffer_;
};

} // namespace

HttpClient::HttpClient() : HttpClient(HttpLimits{}) {}

HttpClient::HttpClient(HttpLimits limits, std::shared_ptr<Resolver> resolver)
    : limits_(limits), resolver_(std::move(resolver)),
      cookies_(std::make_unique<CookieJar>(limits.maxCookies, limits.maxCookieBytes)) {}

HttpClient::~HttpClient() = default;

namespace {

// A request sent and its final reply's header read, the cookies it sets kept.
struct Started {
    Started(const HttpLimits& limits, const std::string& host) : exchange(limits, host) {}

    Exchange exchange;
    std::optional<http::response_parser<http::string_body>> parser;
    std::string statusLine;
};

void Start(Started& started, Resolver& resolver, CookieJar& cookies, const std::string& host,
           std::uint16_t port, std::string_view path, std::string_view contentType,
           std::string_view body) {
    // Cookies belong to the host whatever its port (RFC 6265, 8.5).
    const std::string request =
        Request(host, port, path, contentType, body,
                cookies.header(host, path, std::chrono::system_clock::now()));

    started.exchange.Connect(resolver, port);
    started.exchange.Send(request);

    auto& parser = started.parser;
    do {
        parser.emplace();
        parser->header_limit(std::numeric_limits<std::uint32_t>::max());
        // The body's bound applies only once the reply is known to be wanted.
        parser->body_limit(std::numeric_limits<std::uint64_t>::max());
        started.statusLine = started.exchange.ReadHeader(*parser);
    } while (parser->get().result_int() == ContinueStatus);

    const auto& reply = parser->get();
    const auto [first, last] = reply.equal_range(http::field::set_cookie);
    const auto received = std::chrono::system_clock::now();
    for (auto field = first; field != last; ++field) {
        const auto value = field->value();
        cookies.set(std::string_view(value.data(), value.size()), host, path, received);
    }
}

std::string ReadBody(Started& started, std::size_t maxBody) {
    if (const auto length = started.parser->content_length(); length && *length > maxBody) {
        throw HttpError(TooLong);
    }
    started.parser->body_limit(maxBody);
    std::string body = started.exchange.ReadBody(*started.parser);
    started.exchange.Close();
    return body;
}

} // namespace

std::string HttpClient::post(const std::string& host, std::uint16_t port, std::string_view path,
                             std::string_view body) {
    Started started(limits_, host);
    Start(started, *resolver_, *cookies_, host, port, path, FormType, body);
    const auto& reply = started.parser->get();
    const unsigned status = reply.result_int();
    if (status < 200 || status > 299 || reply.count(http::field::location) != 0) {
        throw HttpError(common::latin1::toUtf8(started.statusLine));
    }
    return ReadBody(started, limits_.maxBody);
}

HttpReply HttpClient::send(const std::string& host, std::uint16_t port, std::string_view path,
                           std::string_view contentType, std::string_view body) {
    Started started(limits_, host);
    Start(started, *resolver_, *cookies_, host, port, path, contentType, body);
    HttpReply reply;
    const auto& header = started.parser->get();
    reply.status = header.result_int();
    if (const auto verdict =
            header.find(beast::string_view(VerdictField.data(), VerdictField.size()));
        verdict != header.end()) {
        reply.verdict.emplace(verdict->value().data(), verdict->value().size());
    }
    reply.body = ReadBody(started, limits_.maxBody);
    return reply;
}

} // namespace scoresend
