#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

namespace scoresend {

// Built-in defaults; the score page expects these masks unless both sides'
// settings.ini say otherwise.
inline constexpr std::int32_t DefaultScore1SendMask = 0x2A5C3E71;
inline constexpr std::int32_t DefaultScore2SendMask = 0x1D6B4F29;
inline constexpr const char* DefaultHost = "localhost";
inline constexpr std::uint16_t DefaultPort = 80;

// Section [ScoreServer] of settings.ini: Host (name, name:port, [IPv6] or [IPv6]:port),
// Score1SendMask, Score2SendMask (decimal). A missing file or key means the default.
struct ServerSettings {
    std::string host = DefaultHost;
    std::uint16_t port = DefaultPort;
    std::int32_t score1SendMask = DefaultScore1SendMask;
    std::int32_t score2SendMask = DefaultScore2SendMask;

    // The Host header's value: the port only when it is not 80.
    std::string hostHeader() const;

    static ServerSettings load(const std::filesystem::path& settingsIni);
};

} // namespace scoresend
