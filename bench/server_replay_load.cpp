// SPDX-License-Identifier: GPL-3.0-or-later
// Sends a score page replays of ten minutes of Game 2, as the game does after
// a post: one player posts the run's score through the form, then each
// connection uploads that run's replay over and over (each is re-run, and
// stored again in place of the last), as fast as the page answers or at a
// given rate. Prints one RESULT line for server_replay_bench.sh.
//
// Usage: server_replay_load PORT SECONDS CONNECTIONS [RATE]   (RATE 0: flat out)
#include "GameClient.h"
#include "ReplayFlights.h"
#include "common/Protocol.h"
#include "common/ReplayUpload.h"

#include <atomic>
#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http.hpp>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace asio = boost::asio;
namespace http = boost::beast::http;
using tcp = asio::ip::tcp;
using Clock = std::chrono::steady_clock;

// Measures how fast a score server on the loopback address takes replay uploads. main gets one
// long run, posts its score to obtain a session cookie, then starts one thread per connection;
// each thread runs uploads() with the same session and file until a shared end time. The threads
// write no shared state but Counts, whose atomics they raise by the reply's status, and main reads
// the totals after joining them all.
struct Counts {
    std::atomic<long> verified{0}, busy{0}, other{0};
};

// Runs one blocking connection with one request out at a time, so without a pace the server's
// reply time sets the rate. every is the planned gap between this connection's sends, zero for no
// pacing.
void uploads(std::uint16_t port, const std::string& session, const std::string& file,
             Clock::time_point end, Clock::duration every, Counts& counts) {
    asio::io_context io;
    tcp::socket socket(io);
    socket.connect({asio::ip::make_address("127.0.0.1"), port});
    boost::beast::flat_buffer buffer;
    http::request<http::string_body> request{http::verb::post, std::string(scoresend::ReplayPath),
                                             11};
    request.set(http::field::host, "127.0.0.1");
    request.set(http::field::content_type, std::string(scoresend::ReplayType));
    request.set(http::field::cookie, "skarrow_session=" + session);
    request.body() = file;
    request.prepare_payload();
    auto next = Clock::now();
    // Checked only between uploads, so one begun just before end still finishes and counts.
    while (Clock::now() < end) {
        if (every.count() > 0) {
            std::this_thread::sleep_until(next);
            // Steps from the planned time, not from now: after a slow reply the next sends go out
            // without sleeping until the schedule is caught up.
            next += every;
        }
        http::write(socket, request);
        http::response<http::string_body> reply;
        http::read(socket, buffer, reply);
        if (reply.result() == http::status::ok) {
            ++counts.verified;
        } else if (reply.result() == http::status::service_unavailable) {
            ++counts.busy;
        } else if (++counts.other == 1) {
            std::fprintf(stderr, "server_replay_load: %d %s", reply.result_int(),
                         reply.body().c_str());
        }
    }
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 4) {
        std::fputs("usage: server_replay_load PORT SECONDS CONNECTIONS [RATE]\n", stderr);
        return 2;
    }
    const auto port = static_cast<std::uint16_t>(std::atoi(argv[1]));
    const double seconds = std::atof(argv[2]);
    const int connections = std::atoi(argv[3]);
    const double rate = argc > 4 ? std::atof(argv[4]) : 0;

    const Flight run = longFlight("Bench", 600'000);
    std::fprintf(stderr, "server_replay_load: a run of %.1f minutes, %zu bytes, score %d\n",
                 run.ms / 60'000.0, run.file.size(), run.score);
    // The form post binds the session to the run's player.
    asio::io_context io;
    tcp::socket socket(io);
    socket.connect({asio::ip::make_address("127.0.0.1"), port});
    http::request<http::string_body> post{http::verb::post, std::string(scoresend::SubmitPath), 11};
    post.set(http::field::host, "127.0.0.1");
    post.set(http::field::content_type, "application/x-www-form-urlencoded");
    post.body() = GameClient::body("Bench", "secret", "Bench", 0, run.score);
    post.prepare_payload();
    http::write(socket, post);
    boost::beast::flat_buffer buffer;
    http::response<http::string_body> reply;
    http::read(socket, buffer, reply);
    std::string cookie(reply[http::field::set_cookie]);
    // From "skarrow_session=abc; Path=/" this takes "abc": past the first '=' and up to the first
    // ';'.
    const auto start = cookie.find('=') + 1;
    const std::string session = cookie.substr(start, cookie.find(';') - start);

    Counts counts;
    const auto began = Clock::now();
    const auto end =
        began + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
    // The rate is for all connections together: 4 connections at 20 a second each send every 0.2
    // s.
    const auto every = rate > 0 ? std::chrono::duration_cast<Clock::duration>(
                                      std::chrono::duration<double>(connections / rate))
                                : Clock::duration::zero();
    std::vector<std::thread> threads;
    for (int k = 0; k < connections; ++k) {
        // Capturing by reference holds because the joins below come before these locals go away.
        threads.emplace_back([&] { uploads(port, session, run.file, end, every, counts); });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    // Real time, including uploads that ran past end, so those don't inflate the printed rate.
    const double took = std::chrono::duration<double>(Clock::now() - began).count();
    std::printf("RESULT verified=%ld busy=%ld other=%ld seconds=%.2f rate=%.1f minutes=%.2f\n",
                counts.verified.load(), counts.busy.load(), counts.other.load(), took,
                counts.verified.load() / took, run.ms / 60'000.0);
    // Busy replies don't fail the run; a single other status does.
    return counts.other.load() == 0 ? 0 : 1;
}
