// SPDX-License-Identifier: GPL-3.0-or-later
// The replay upload's request reader: the input is one HTTP request as a
// client sends it, read by Beast's parser as the server's connection reads
// it. Whatever it holds, the reader takes it as an upload or refuses it with
// one of its four statuses; what it takes is a POST of the replay type, at
// most MaxReplayBytes, with the session cookie's value, and the reason lines
// of any text stay printable ASCII within MaxReasonBytes.
#include "fuzz/Check.h"
#include "server/ReplayRequest.h"
#include "server/RequestFields.h"

#include <boost/asio/buffer.hpp>
#include <boost/beast/http/parser.hpp>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace {

using fuzz::Require;
namespace http = boost::beast::http;

void checkLine(std::string_view reason) {
    const std::string line = scores::reasonLine(reason);
    Require(line.size() <= scoresend::MaxReasonBytes, "a reason line past MaxReasonBytes");
    for (const char c : line) {
        Require(c >= 0x20 && c < 0x7F, "a reason line with a byte outside printable ASCII");
    }
    if (reason.size() * 4 <= scoresend::MaxReasonBytes - 3) {
        Require(line.find("...") == std::string::npos || reason.find("...") != std::string::npos,
                "a short reason cut");
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    checkLine(input);

    http::request_parser<http::string_body> parser;
    parser.eager(true);
    parser.body_limit(scoresend::MaxReplayBytes + 64);
    boost::system::error_code error;
    std::size_t used = 0;
    while (!error && !parser.is_done() && used < size) {
        used += parser.put(boost::asio::buffer(data + used, size - used), error);
        if (error == http::error::need_more) {
            break;
        }
    }
    if (!parser.is_done()) {
        return 0;
    }
    const auto& request = parser.get();
    const auto read = scores::readReplayPost(request);
    if (const auto* refused = std::get_if<scores::ReplayRefusal>(&read)) {
        const auto status = refused->status;
        Require(status == http::status::method_not_allowed ||
                    status == http::status::unsupported_media_type ||
                    status == http::status::payload_too_large ||
                    status == http::status::unauthorized,
                "a refusal of another status");
        checkLine(refused->reason);
        return 0;
    }
    const auto& post = std::get<scores::ReplayPost>(read);
    Require(request.method() == http::verb::post, "an upload that is no POST");
    Require(scores::hasMediaType(request, scoresend::ReplayType), "an upload of another type");
    Require(post.file == request.body(), "an upload whose file is not the body");
    Require(post.file.size() <= scoresend::MaxReplayBytes, "an upload past MaxReplayBytes");
    Require(!post.sessionToken.empty() && post.sessionToken == scores::sessionFrom(request),
            "an upload without the cookie's session");
    Require(post.sessionToken.find(';') == std::string::npos, "a session with a ';'");
    return 0;
}
