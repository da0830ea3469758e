// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace scoresend {

// Looks the score server's name up. The system's look-up cannot be
// cancelled: a caller waits for it only until its own deadline and leaves it
// behind on its thread, so each resolver bounds how many it runs at once,
// for every client that shares it. Held by shared_ptr.
class Resolver : public std::enable_shared_from_this<Resolver> {
public:
    struct Result {
        std::vector<std::string> addresses; // numeric, in the order to try
        std::string error;                  // why there are none
    };

    // Look-ups running at once, those left behind included: enough for a
    // post and a second request after it.
    static constexpr int MaxLookups = 2;

    struct Answer {
        enum Kind {
            Answered, // result holds the addresses or the error
            TimedOut, // the look-up runs on, left behind
            Busy,     // MaxLookups were running; none was started
        } kind;
        Result result;
    };

    virtual ~Resolver() = default;
    // Blocks until the system's look-up ends; called on a thread of its own.
    virtual Result resolve(const std::string& host, std::uint16_t port) = 0;

    // Runs resolve on a thread of its own and waits for it until deadline.
    Answer lookUp(const std::string& host, std::uint16_t port,
                  std::chrono::steady_clock::time_point deadline);

private:
    std::mutex mutex_;
    int running_ = 0;
};

// getaddrinfo, through Asio, with Asio's default flags. One for the process,
// so that its bound holds for every client.
std::shared_ptr<Resolver> SystemResolver();

} // namespace scoresend
