#pragma once

// Boost.Asio 1.74 calls submit() unqualified in its traits and fails to compile
// once a namespace of that name is declared, so Asio comes first.
#include <boost/asio/io_context.hpp>
// This line keeps clang-format from sorting the game's header above it.
#include "submit/HttpPost.h"

#include <cstdint>
#include <string>
#include <string_view>

// What the Submit window sends, built by the game's own code: the crypt hash of
// the password under "Zq", the form body, the default transport masks, and the
// post by the game's HTTP client (which keeps cookies for its lifetime).
class GameClient {
public:
    explicit GameClient(std::uint16_t port) : port_(port) {}

    // Returns the reply body as the game would show it; throws submit::HttpError.
    std::string submit(std::string_view user, std::string_view password, std::string_view realName,
                       std::int32_t best1, std::int32_t best2);

    static std::string hash(std::string_view password);
    static std::string body(std::string_view user, std::string_view password,
                            std::string_view realName, std::int32_t best1, std::int32_t best2);

private:
    std::uint16_t port_;
    submit::HttpClient http_;
};
