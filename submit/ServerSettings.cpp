// SPDX-License-Identifier: GPL-3.0-or-later
#include "ServerSettings.h"

#include "common/Latin1.h"
#include "store/Codecs.h"
#include "store/ScoreFile.h"

#include <arpa/inet.h>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <string_view>
#include <unistd.h>

namespace scoresend {

namespace {

// Turns the score server section of the settings file into a ServerSettings that a post can use.
// load first checks that the file can be read, then passes the Host text through ParseHost and
// reads the two masks. A bad file or Host is recorded in hostProblem instead of thrown, and
// requireHost turns that record into a SettingsError when a caller needs the host.
constexpr std::string_view Section = "ScoreServer";

struct HostAndPort {
    std::string host;
    std::uint16_t port;
};

// "name", "name:port", "[v6 address]" or "[v6 address]:port"; nothing for an
// empty name, a port outside 1..65535 or a blank or control byte anywhere.
std::optional<HostAndPort> ParseHost(std::string_view text) {
    for (const char ch : text) {
        // Where char is signed, a byte above 0x7f would be negative and count as a control byte
        // without this cast.
        const auto c = static_cast<unsigned char>(ch);
        if (c <= ' ' || c == 0x7f) {
            return std::nullopt;
        }
    }
    std::string_view name;
    std::string_view rest;
    if (text.starts_with('[')) {
        const auto close = text.find(']');
        if (close == std::string_view::npos) {
            return std::nullopt;
        }
        name = text.substr(1, close - 1);
        rest = text.substr(close + 1);
        in6_addr address;
        // The brackets are already stripped here, so name holds the bare address; the copy
        // supplies the terminating null that inet_pton needs.
        if (::inet_pton(AF_INET6, std::string(name).c_str(), &address) != 1) {
            return std::nullopt;
        }
    } else {
        // Splitting at the first colon makes an unbracketed IPv6 address fail: "::1" gives an
        // empty name, and "fe80::1" leaves ":1" as its digits.
        const auto colon = text.find(':');
        name = text.substr(0, colon);
        // rest keeps its colon, so "name" gets the default port while "name:" is refused for
        // having no digits.
        rest = colon == std::string_view::npos ? std::string_view() : text.substr(colon);
    }
    if (name.empty()) {
        return std::nullopt;
    }
    if (rest.empty()) {
        return HostAndPort{std::string(name), DefaultPort};
    }
    if (rest.front() != ':') {
        return std::nullopt;
    }
    const std::string_view digits = rest.substr(1);
    unsigned port = 0;
    const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), port);
    // The end check refuses trailing text such as "80x". As port is wider than 16 bits, 65536 is
    // caught here instead of wrapping to 0.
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

// Why a settings.ini that is there cannot be read; empty when it can, or
// when there is none (the defaults then hold).
std::string UnreadableBecause(const std::filesystem::path& file) {
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return errno == ENOENT || errno == ENOTDIR ? std::string() : std::strerror(errno);
    }
    char byte;
    // Opening a directory read-only succeeds and only the read fails, so one byte is tried; an
    // empty file reads 0 bytes and passes. The reason is copied before close can change errno.
    const std::string reason = ::read(fd, &byte, 1) < 0 ? std::strerror(errno) : "";
    ::close(fd);
    return reason;
}

} // namespace

std::string ServerSettings::hostHeader() const {
    // An IPv6 address goes in brackets, as in a URL.
    const std::string name = host.find(':') == std::string::npos ? host : '[' + host + ']';
    // For example, host "::1" with port 8080 gives "[::1]:8080", and with port 80 just "[::1]".
    return port == 80 ? name : name + ':' + std::to_string(port);
}

void ServerSettings::requireHost() const {
    if (!hostProblem.empty()) {
        throw SettingsError(hostProblem);
    }
}

ServerSettings ServerSettings::load(const std::filesystem::path& settingsIni) {
    const store::ScoreFile file(settingsIni);
    ServerSettings settings;
    // A file that cannot be read must not quietly mean the default server.
    if (const std::string reason = UnreadableBecause(file.FileName()); !reason.empty()) {
        settings.host.clear();
        settings.port = 0;
        settings.hostProblem = "The score server's settings in " + file.FileName().string() +
                               " cannot be read: " + reason;
        return settings;
    }
    const std::string host = file.ReadString(Section, "Host", DefaultHost);
    if (const auto parsed = ParseHost(host)) {
        settings.host = parsed->host;
        settings.port = parsed->port;
    } else {
        // settings starts out with the default host and port, so both must be cleared here; the
        // masks are still read below.
        settings.host.clear();
        settings.port = 0;
        settings.hostProblem = "The score server's Host in " + file.FileName().string() +
                               " is not a host name or host:port: \"" +
                               common::latin1::toUtf8(host) + "\"";
    }
    settings.score1SendMask = ReadMask(file, "Score1SendMask", DefaultScore1SendMask);
    settings.score2SendMask = ReadMask(file, "Score2SendMask", DefaultScore2SendMask);
    return settings;
}

} // namespace scoresend
