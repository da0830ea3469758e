#include "server/ServerOptions.h"

#include <boost/asio/ip/address.hpp>
#include <charconv>
#include <optional>

namespace scores {

namespace net = boost::asio;

namespace {

constexpr std::string_view DefaultListen = "127.0.0.1:80";

// ADDRESS:PORT with a numeric address; an IPv6 address goes in brackets.
net::ip::tcp::endpoint parseEndpoint(std::string_view text) {
    const auto colon = text.rfind(':');
    const auto fail = [&] {
        return UsageError("--listen needs ADDRESS:PORT with a numeric address, such as "
                          "127.0.0.1:8080 or [::1]:8080, not \"" +
                          std::string(text) + "\"");
    };
    if (colon == std::string_view::npos) {
        throw fail();
    }
    std::string_view host = text.substr(0, colon);
    const std::string_view portText = text.substr(colon + 1);
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']') {
        host = host.substr(1, host.size() - 2);
    }
    unsigned port = 0;
    const auto [end, error] =
        std::from_chars(portText.data(), portText.data() + portText.size(), port);
    if (portText.empty() || error != std::errc{} || end != portText.data() + portText.size() ||
        port > 65535) {
        throw fail();
    }
    boost::system::error_code addressError;
    const auto address = net::ip::make_address(std::string(host), addressError);
    if (addressError) {
        throw fail();
    }
    return {address, static_cast<unsigned short>(port)};
}

std::chrono::milliseconds parseSeconds(std::string_view text) {
    double seconds = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), seconds);
    if (text.empty() || error != std::errc{} || end != text.data() + text.size() ||
        !(seconds > 0 && seconds <= 86'400)) {
        throw UsageError("--idle-timeout needs a number of seconds, not \"" + std::string(text) +
                         "\"");
    }
    return std::chrono::milliseconds(static_cast<long long>(seconds * 1000));
}

} // namespace

ServerOptions ServerOptions::parse(const std::vector<std::string_view>& args,
                                   const std::filesystem::path& programDir) {
    ServerOptions options;
    options.listen = parseEndpoint(DefaultListen);
    options.db = programDir / "scores.db";
    options.settings = programDir / "settings.ini";
    for (std::size_t i = 0; i < args.size(); ++i) {
        std::string_view name = args[i];
        std::optional<std::string_view> value;
        if (const auto eq = name.find('=');
            name.starts_with("--") && eq != std::string_view::npos) {
            value = name.substr(eq + 1);
            name = name.substr(0, eq);
        }
        if (name == "--help" || name == "-h") {
            options.help = true;
            continue;
        }
        if (name != "--listen" && name != "--db" && name != "--settings" &&
            name != "--idle-timeout") {
            throw UsageError("unknown option \"" + std::string(args[i]) + "\"");
        }
        if (!value) {
            if (i + 1 == args.size()) {
                throw UsageError(std::string(name) + " needs a value");
            }
            value = args[++i];
        }
        if (name == "--listen") {
            options.listen = parseEndpoint(*value);
        } else if (name == "--db") {
            options.db = std::filesystem::path(*value);
        } else if (name == "--settings") {
            options.settings = std::filesystem::path(*value);
        } else {
            options.idleTimeout = parseSeconds(*value);
        }
    }
    return options;
}

std::string ServerOptions::usage() {
    return R"(Usage: skarrow-scores [--listen ADDRESS:PORT] [--db FILE] [--settings FILE]
                      [--idle-timeout SECONDS]

The Skarrow score page: takes the game's score submissions at /skar/page.php
and shows the leaderboard at / (and as JSON at /scores.json).

  --listen ADDRESS:PORT  address and port to listen on (default 127.0.0.1:80;
                         port 0 picks a free one). Ports below 1024 need root
                         or CAP_NET_BIND_SERVICE.
  --db FILE              the SQLite score database, created when missing
                         (default: scores.db beside this program)
  --settings FILE        settings.ini whose [ScoreServer] section holds
                         Score1SendMask and Score2SendMask, which must match the
                         game's (default: settings.ini beside this program;
                         without it the built-in masks, the game's defaults)
  --idle-timeout SECONDS how long a client may take over one request or sit
                         idle before it is dropped (default 30)
  --help                 show this text
)";
}

std::filesystem::path programDirectory() {
    std::error_code error;
    const auto exe = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::filesystem::current_path() : exe.parent_path();
}

} // namespace scores
