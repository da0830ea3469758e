// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "submit/HttpClient.h"

#include <boost/asio/io_context.hpp>
#include <cstdint>
#include <string>
#include <string_view>

// What the Submit window sends, built by the game's own code: the crypt hash of
// the password under the game's salt, the form body, the default transport masks, and the
// post by the game's HTTP client (which keeps cookies for its lifetime).
class GameClient {
public:
    explicit GameClient(std::uint16_t port) : port_(port) {}

    // Returns the reply body as the game would show it; throws scoresend::HttpError.
    std::string submit(std::string_view user, std::string_view password, std::string_view realName,
                       std::int32_t best1, std::int32_t best2);

    static std::string hash(std::string_view password);
    static std::string body(std::string_view user, std::string_view password,
                            std::string_view realName, std::int32_t best1, std::int32_t best2);

private:
    std::uint16_t port_;
    scoresend::HttpClient http_;
};
