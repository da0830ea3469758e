// SPDX-License-Identifier: GPL-3.0-or-later
// The score page client's reply handling: a loopback peer answers the post
// with the input's bytes (the first byte picks a clean close or a reset at
// the end, and whether a second post follows with the same reply, carrying
// the cookies of the first; scripts/fuzz.sh lets inputs reach 8 KiB). Each post must return a body
// within the limits or fail with HttpError and a text for the box; nothing else may leave it, and
// it must end without waiting for its time-outs, since the peer always ends the connection. The
// Cookie header sent back stays within its bounds.
//
// Boost.Asio 1.74 fails to compile once a namespace called submit is
// declared, so the peer (which includes it) comes first.
#include "fuzz/ReplyPeer.h"
// This line keeps clang-format from sorting our headers above it.
#include "common/Protocol.h"
#include "fuzz/Check.h"
#include "submit/HttpClient.h"

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

namespace {

using fuzz::Require;

constexpr std::string_view Body = "user=Pilot&pass=ZqAbC%2FdEf.012&name=A&score1=1&score2=2";

std::unique_ptr<fuzz::ReplyPeer> Peer;

// Small limits keep each run short and put their edges (header, chunk line,
// trailer, body, cookies) within the reach of inputs of a few KiB.
scoresend::HttpLimits Limits() {
    scoresend::HttpLimits limits;
    limits.connectTimeout = std::chrono::milliseconds(2000);
    limits.exchangeTimeout = std::chrono::milliseconds(4000);
    limits.maxBody = 2048;
    limits.maxHeaderLine = 256;
    limits.maxCookies = 4;
    limits.maxCookieBytes = 128;
    return limits;
}

// The value of a request's Cookie header stays within its bound.
void CheckCookies(const std::string& request, const scoresend::HttpLimits& limits) {
    const std::string_view key = "\r\nCookie: ";
    const std::size_t at = request.find(key);
    if (at == std::string::npos)
        return;
    const std::size_t start = at + key.size();
    Require(request.find("\r\n", start) - start <= limits.maxCookieBytes,
            "the Cookie header is over its bound");
}

void PostOnce(scoresend::HttpClient& client, const std::string& reply, bool reset,
              const scoresend::HttpLimits& limits) {
    Peer->serve(reply, reset);
    const auto start = std::chrono::steady_clock::now();
    try {
        const std::string body =
            client.post("127.0.0.1", Peer->port(), scoresend::SubmitPath, Body);
        Require(body.size() <= limits.maxBody, "a body over the limit was returned");
        Require(body.size() <= reply.size(), "a body longer than the reply was returned");
    } catch (const scoresend::HttpError& e) {
        Require(e.what()[0] != '\0', "an HttpError without a text");
    }
    Require(std::chrono::steady_clock::now() - start < limits.exchangeTimeout,
            "the post waited for a time-out although the peer had ended the connection");
    Peer->wait();
    CheckCookies(Peer->lastRequest(), limits);
}

void StopPeer() {
    Peer.reset();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    Peer = std::make_unique<fuzz::ReplyPeer>();
    std::atexit(StopPeer);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0)
        return -1;
    const bool reset = (data[0] & 1) != 0;
    const bool twice = (data[0] & 2) != 0;
    const std::string reply(reinterpret_cast<const char*>(data) + 1, size - 1);
    const scoresend::HttpLimits limits = Limits();

    // A new client each time: cookies of one input must not reach the next.
    scoresend::HttpClient client(limits);
    PostOnce(client, reply, reset, limits);
    if (twice)
        PostOnce(client, reply, reset, limits);
    return 0;
}
