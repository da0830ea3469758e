#include "ServerSettings.h"

#include "store/Codecs.h"
#include "store/ScoreFile.h"

#include <charconv>
#include <optional>
#include <string_view>

namespace submit {

namespace {

constexpr std::string_view Section = "ScoreServer";

struct HostAndPort {
    std::string host;
    std::uint16_t port;
};

// "name" or "name:port"; nothing for an empty name, a port outside 1..65535
// or a blank or control byte anywhere.
std::optional<HostAndPort> ParseHost(std::string_view text) {
    for (const char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        if (c <= ' ' || c == 0x7f) {
            return std::nullopt;
        }
    }
    const auto colon = text.find(':');
    const std::string_view name = text.substr(0, colon);
    if (name.empty()) {
        return std::nullopt;
    }
    if (colon == std::string_view::npos) {
        return HostAndPort{std::string(name), DefaultPort};
    }
    const std::string_view digits = text.substr(colon + 1);
    unsigned port = 0;
    const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), port);
    if (digits.empty() || digits.front() == '+' || ec != std::errc() ||
        end != digits.data() + digits.size() || port == 0 || port > 65535) {
        return std::nullopt;
    }
    return HostAndPort{std::string(name), static_cast<std::uint16_t>(port)};
}

std::int32_t ReadMask(const store::ScoreFile& file, std::string_view key, std::int32_t def) {
    const std::string text = file.ReadString(Section, key, std::to_string(def));
    std::int32_t value = def;
    return store::TryParseInt32(text, value) ? value : def;
}

} // namespace

std::string ServerSettings::hostHeader() const {
    return port == 80 ? host : host + ':' + std::to_string(port);
}

ServerSettings ServerSettings::load(const std::filesystem::path& settingsIni) {
    const store::ScoreFile file(settingsIni);
    ServerSettings settings;
    if (const auto parsed = ParseHost(file.ReadString(Section, "Host", DefaultHost))) {
        settings.host = parsed->host;
        settings.port = parsed->port;
    }
    settings.score1SendMask = ReadMask(file, "Score1SendMask", DefaultScore1SendMask);
    settings.score2SendMask = ReadMask(file, "Score2SendMask", DefaultScore2SendMask);
    return settings;
}

} // namespace submit
