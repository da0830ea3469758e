// SPDX-License-Identifier: GPL-3.0-or-later
#include "RawConnection.h"

#include <boost/asio/connect.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/buffers_to_string.hpp>
#include <boost/beast/http/read.hpp>
#include <sys/socket.h>
#include <sys/time.h>

namespace net = boost::asio;
namespace http = boost::beast::http;

RawConnection::RawConnection(std::uint16_t port) : socket_(io_) {
    socket_.connect({net::ip::make_address("127.0.0.1"), port});
    const timeval timeout{10, 0};
    setsockopt(socket_.native_handle(), SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
}

void RawConnection::send(std::string_view bytes) {
    net::write(socket_, net::buffer(bytes.data(), bytes.size()));
}

RawReply RawConnection::readReply(bool toHead) {
    http::response_parser<http::string_body> parser;
    parser.skip(toHead);
    parser.body_limit(16 * 1024 * 1024);
    http::read(socket_, buffer_, parser);
    return parser.release();
}

std::string RawConnection::readRest() {
    std::string rest = boost::beast::buffers_to_string(buffer_.data());
    buffer_.clear();
    char chunk[4096];
    boost::system::error_code error;
    while (!error) {
        rest.append(chunk, socket_.read_some(net::buffer(chunk), error));
    }
    return rest;
}

bool RawConnection::closedByServer() {
    char byte = 0;
    boost::system::error_code error;
    while (!error) {
        socket_.read_some(net::buffer(&byte, 1), error);
    }
    return error == net::error::eof || error == net::error::connection_reset;
}

RawReply exchange(std::uint16_t port, std::string_view request) {
    RawConnection connection(port);
    connection.send(request);
    return connection.readReply();
}

std::string formRequest(std::string_view body, std::string_view contentType) {
    std::string request = "POST /skar/page.php HTTP/1.0\r\nHost: 127.0.0.1\r\nContent-Type: ";
    request += contentType;
    request += "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n";
    request += body;
    return request;
}

std::string replayRequest(std::string_view file, std::string_view session,
                          std::string_view contentType, std::string_view method) {
    std::string request = std::string(method) +
                          " /skar/replay HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n"
                          "Content-Type: " +
                          std::string(contentType) + "\r\n";
    if (!session.empty()) {
        request += "Cookie: theme=dark; skarrow_session=" + std::string(session) + "\r\n";
    }
    request += "Content-Length: " + std::to_string(file.size()) + "\r\n\r\n";
    request += file;
    return request;
}

std::string sessionOf(const RawReply& reply) {
    const std::string cookie(reply[boost::beast::http::field::set_cookie]);
    const auto start = cookie.find('=');
    if (start == std::string::npos) {
        return {};
    }
    return cookie.substr(start + 1, cookie.find(';') - start - 1);
}
