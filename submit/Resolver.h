// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace scoresend {

// Looks the score server's name up. A post waits for it only until its
// connect deadline, and a lookup that never answers is left behind, so
// resolve may run on after the post that asked for it has failed.
class Resolver {
public:
    struct Result {
        std::vector<std::string> addresses; // numeric, in the order to try
        std::string error;                  // why there are none
    };

    virtual ~Resolver() = default;
    // Blocks until the system's look-up ends; called on a thread of its own.
    virtual Result resolve(const std::string& host, std::uint16_t port) = 0;
};

// getaddrinfo, through Asio, with Asio's default flags.
std::shared_ptr<Resolver> SystemResolver();

} // namespace scoresend
