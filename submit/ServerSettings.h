// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "common/Protocol.h"

#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <string>

namespace scoresend {

inline constexpr const char* DefaultHost = "localhost";
inline constexpr std::uint16_t DefaultPort = 80;

// settings.ini names no score server that a post could go to; what() says
// which file and which value, in UTF-8.
class SettingsError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Section [ScoreServer] of settings.ini: Host (name, name:port, [IPv6] or [IPv6]:port),
// Score1SendMask, Score2SendMask (decimal). A missing file or key means the
// default; a mask that is not a 32-bit decimal number counts as missing.
struct ServerSettings {
    std::string host = DefaultHost;
    std::uint16_t port = DefaultPort;
    std::int32_t score1SendMask = DefaultScore1SendMask;
    std::int32_t score2SendMask = DefaultScore2SendMask;
    // Empty, or why Host cannot be used (the file and the value as written,
    // or the file and why it cannot be read); host and port are then empty
    // and 0 rather than a default that would send the player's name and
    // password hash elsewhere.
    std::string hostProblem;

    // The Host header's value: the port only when it is not 80.
    std::string hostHeader() const;
    // Throws SettingsError with hostProblem, if there is one; a post calls it first.
    void requireHost() const;

    static ServerSettings load(const std::filesystem::path& settingsIni);
};

} // namespace scoresend
