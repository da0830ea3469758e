// SPDX-License-Identifier: GPL-3.0-or-later
#include "server/ServerOptions.h"

#include "server/Storage.h"

#include <algorithm>
#include <boost/asio/ip/address.hpp>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace scores {

namespace net = boost::asio;

namespace {

// Turns the command line into a ServerOptions and supplies the limits and checks used when the
// server starts. parse() sets the defaults, then looks each argument up in a table that pairs an
// option's name with the function that reads its value and stores it. Those functions refuse bad
// text by throwing UsageError, so a caller gets complete options or none. The functions after
// usage() stand apart from parsing: they fit a connection cap under the open-file limit, find the
// program's directory and test a settings file.
constexpr std::string_view DefaultListen = "127.0.0.1:80";

// ADDRESS:PORT with a numeric address; an IPv6 address goes in brackets.
net::ip::tcp::endpoint parseEndpoint(std::string_view text) {
    // The last colon marks the port, so the colons of an IPv6 address stay in the host: [::1]:8080
    // splits into [::1] and 8080.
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
    // An unsigned holds values past 65535, so 70000 parses and is then refused by the explicit
    // bound; without that bound the cast at the end would turn it into 4464.
    unsigned port = 0;
    const auto [end, error] =
        std::from_chars(portText.data(), portText.data() + portText.size(), port);
    // from_chars stops at the first character it cannot use, so the end pointer must reach the end
    // of the text: 80x parses as 80 and is refused here.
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

// Takes fractions and cuts the result to whole milliseconds: 1.5 gives 1500 ms. The range runs
// from one millisecond to one day, so the result is never zero and the cast cannot overflow.
std::chrono::milliseconds parseSeconds(std::string_view name, std::string_view text) {
    double seconds = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), seconds);
    // The range test is negated because from_chars accepts nan, for which both comparisons are
    // false; testing for too small or too large would let it through.
    if (text.empty() || error != std::errc{} || end != text.data() + text.size() ||
        !(seconds >= 0.001 && seconds <= 86'400)) {
        throw UsageError(std::string(name) + " needs a number of seconds, not \"" +
                         std::string(text) + "\"");
    }
    return std::chrono::milliseconds(static_cast<long long>(seconds * 1000));
}

// A whole number from `least` to `most`.
std::size_t parseCount(std::string_view name, std::string_view text, std::size_t least,
                       std::size_t most) {
    std::size_t count = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), count);
    // A minus sign does not parse into an unsigned type, and a number too large for size_t sets
    // error, so neither can wrap round into the allowed range.
    if (text.empty() || error != std::errc{} || end != text.data() + text.size() || count < least ||
        count > most) {
        throw UsageError(std::string(name) + " needs a number from " + std::to_string(least) +
                         " to " + std::to_string(most) + ", not \"" + std::string(text) + "\"");
    }
    return count;
}

} // namespace

namespace {

net::ip::address parseProxy(std::string_view text) {
    boost::system::error_code error;
    const auto address = net::ip::make_address(std::string(text), error);
    if (error) {
        throw UsageError("--trusted-proxy needs a numeric address, not \"" + std::string(text) +
                         "\"");
    }
    return address;
}

void setDb(ServerOptions& options, std::string_view text) {
    const auto engine = engineFor(text);
    if (!engine) {
        // A connection string can carry a password, so the text passes through withoutSecrets()
        // before it is echoed.
        throw UsageError("--db needs a SQLite file path, a postgresql:// URI or a libpq "
                         "key=value string, not \"" +
                         withoutSecrets(text) + "\"");
    }
    // A URI or key=value string is kept in the path too, so db has to be read together with
    // dbEngine. Both change here, and the defaults pair a file with Engine::Sqlite.
    options.db = std::filesystem::path(text);
    options.dbEngine = *engine;
}

// The options that take a value, and what each does with it.
struct ValuedOption {
    std::string_view name;
    void (*apply)(ServerOptions& options, std::string_view value);
};

// Repeating an option overwrites the earlier value, except for --trusted-proxy, which adds to the
// list. Options without a value are not listed here; parse() tests for them itself.
constexpr ValuedOption ValuedOptions[] = {
    {"--listen", [](ServerOptions& o, std::string_view v) { o.listen = parseEndpoint(v); }},
    {"--db", setDb},
    {"--settings", [](ServerOptions& o, std::string_view v) { o.settings = v; }},
    {"--trusted-proxy",
     [](ServerOptions& o, std::string_view v) { o.trustedProxies.push_back(parseProxy(v)); }},
    // The upper bound only catches a slip of the finger: each connection holds a
    // file descriptor, so at start the cap is also kept below the open-file limit.
    {"--max-connections",
     [](ServerOptions& o, std::string_view v) {
         o.maxConnections = parseCount("--max-connections", v, 1, 1'000'000);
     }},
    {"--head-timeout",
     [](ServerOptions& o, std::string_view v) {
         o.headTimeout = parseSeconds("--head-timeout", v);
     }},
    {"--idle-timeout",
     [](ServerOptions& o, std::string_view v) {
         o.idleTimeout = parseSeconds("--idle-timeout", v);
     }},
    {"--replay-workers",
     [](ServerOptions& o, std::string_view v) {
         o.replays.workers = static_cast<unsigned>(parseCount("--replay-workers", v, 0, 256));
     }},
    {"--replay-queue",
     [](ServerOptions& o, std::string_view v) {
         o.replays.queue = parseCount("--replay-queue", v, 0, 100'000);
     }},
    {"--replay-cpu-ms",
     [](ServerOptions& o, std::string_view v) {
         o.replays.cpuBudget =
             std::chrono::milliseconds(parseCount("--replay-cpu-ms", v, 1, 600'000));
     }},
};

} // namespace

// Reads the arguments left to right, as --name value or --name=value. It does not stop at --help:
// a wrong argument after it still throws.
ServerOptions ServerOptions::parse(const std::vector<std::string_view>& args,
                                   const std::filesystem::path& programDir) {
    ServerOptions options;
    options.listen = parseEndpoint(DefaultListen);
    options.db = programDir / "scores.db";
    options.settings = programDir / "settings.ini";
    for (std::size_t i = 0; i < args.size(); ++i) {
        std::string_view name = args[i];
        std::optional<std::string_view> value;
        // Cuts at the first equals sign, so one inside the value survives: the single argument
        // "--db=host=db1 dbname=scores" becomes --db and "host=db1 dbname=scores".
        if (const auto eq = name.find('=');
            name.starts_with("--") && eq != std::string_view::npos) {
            value = name.substr(eq + 1);
            name = name.substr(0, eq);
        }
        if (name == "--help" || name == "-h" || name == "--version" || name == "--verified-only") {
            if (value) {
                throw UsageError(std::string(name) + " takes no value");
            }
            (name == "--version"         ? options.version
             : name == "--verified-only" ? options.verifiedOnly
                                         : options.help) = true;
            continue;
        }
        const auto* option = std::find_if(std::begin(ValuedOptions), std::end(ValuedOptions),
                                          [&](const auto& o) { return o.name == name; });
        if (option == std::end(ValuedOptions)) {
            throw UsageError("unknown option \"" + std::string(args[i]) + "\"");
        }
        if (!value && i + 1 == args.size()) {
            throw UsageError(std::string(name) + " needs a value");
        }
        // The increment happens only when the value is a separate argument, so the loop then skips
        // it. That argument is taken whatever it looks like: --settings --help stores --help as
        // the file.
        option->apply(options, value ? *value : args[++i]);
    }
    return options;
}

// The defaults quoted here repeat DefaultListen and the initial values in ServerOptions. The text
// does not follow them, so change both together.
std::string ServerOptions::usage() {
    return R"(Usage: skarrow-scores [--listen ADDRESS:PORT] [--db FILE|URI] [--settings FILE]
                      [--idle-timeout SECONDS] [--head-timeout SECONDS]
                      [--max-connections COUNT] [--trusted-proxy ADDRESS]...
                      [--replay-workers COUNT] [--replay-queue COUNT]
                      [--replay-cpu-ms MS] [--verified-only]

The Skarrow score page: takes the game's score submissions at /skar/page.php
and the replays of their best runs at /skar/replay, which it re-runs under
the game's rules, and shows the leaderboard at / (and as JSON at
/scores.json), each verified best marked with a link to its replay.

  --listen ADDRESS:PORT  address and port to listen on (default 127.0.0.1:80;
                         port 0 picks a free one). Ports below 1024 need root
                         or CAP_NET_BIND_SERVICE.
  --db FILE|URI          the score database: a SQLite file, created when
                         missing (default: scores.db beside this program), or
                         a PostgreSQL URI (postgresql://USER@HOST/DBNAME) or
                         libpq key=value string (host=HOST dbname=DBNAME; an
                         "=" before any "/"), which several processes may share
  --settings FILE        settings.ini whose [ScoreServer] section holds
                         Score1SendMask and Score2SendMask, which must match the
                         game's (default: settings.ini beside this program;
                         without it the built-in masks, the game's defaults)
  --idle-timeout SECONDS how long a client may take over one request, or to
                         take its reply, before it is dropped (default 30)
  --head-timeout SECONDS how long a client may take over the header of a
                         request, or sit idle between requests, before it is
                         dropped (default 10; at most --idle-timeout)
  --max-connections COUNT
                         connections served at once (default 512); past it a
                         new client takes the place of the one that has moved
                         the fewest bytes lately. Lowered, with a word in the
                         log, to stay below the open file limit (ulimit -n,
                         raised to its hard limit at start).
  --trusted-proxy ADDRESS
                         a load balancer or reverse proxy in front (may be
                         given more than once): from it the last address of
                         X-Forwarded-For counts as the client's, for the limit
                         on new names per client. Behind a reverse proxy on
                         this machine: --trusted-proxy 127.0.0.1
  --replay-workers COUNT threads that re-run uploaded replays (default 0: one
                         per core)
  --replay-queue COUNT   replays that may wait for a thread (default 32); past
                         it an upload is answered 503 with Retry-After
  --replay-cpu-ms MS     CPU time one re-run may take before the replay is
                         refused (default 2000; the longest run a game keeps
                         re-runs in about 15 ms)
  --verified-only        the board (/ and /scores.json) lists only verified
                         bests; ranks still count every best
  --version              show the version
  --help                 show this text

SIGTERM or SIGINT stops the server: it stops accepting, closes connections
whose request is not complete, answers and commits the requests it has
received, and exits with status 0 within 25 seconds; past that it exits with
status 1, having answered nothing it did not commit.
)";
}

// With 32 reserved, a limit of 1024 leaves room for 992, so a request for 512 stands; a limit of
// 256 lowers it to 224. At 64 or less, half the limit is used, such as 20 of 40, since subtracting
// the reserve could leave almost nothing or wrap below zero. The floor of 1 covers limits of 0 and
// 1.
std::size_t connectionCapWithin(std::size_t requested, std::uint64_t openFiles) {
    const std::uint64_t room = openFiles > 2 * ReservedFiles
                                   ? openFiles - ReservedFiles
                                   : std::max<std::uint64_t>(1, openFiles / 2);
    return static_cast<std::size_t>(std::min<std::uint64_t>(requested, room));
}

std::uint64_t raiseOpenFileLimit() {
    rlimit limit{};
    // Unknown (a system call filter, say): nothing to fit the cap under.
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0) {
        return UINT64_MAX;
    }
    // Raising the soft limit as far as the hard one needs no privilege. If setrlimit() still
    // fails, limit keeps the old soft value, and that is what gets returned.
    if (limit.rlim_cur != limit.rlim_max) {
        rlimit raised = limit;
        raised.rlim_cur = limit.rlim_max;
        if (setrlimit(RLIMIT_NOFILE, &raised) == 0) {
            limit = raised;
        }
    }
    return limit.rlim_cur == RLIM_INFINITY ? UINT64_MAX
                                           : static_cast<std::uint64_t>(limit.rlim_cur);
}

// Follows the kernel's link to the running executable, so the result does not depend on how the
// program was started. If the link cannot be read, the working directory is used.
std::filesystem::path programDirectory() {
    std::error_code error;
    const auto exe = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::filesystem::current_path() : exe.parent_path();
}

std::string unreadableReason(const std::filesystem::path& file) {
    // Non-blocking, so that a FIFO does not hold up the start.
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        return errno == ENOENT ? std::string() : std::strerror(errno);
    }
    std::string reason;
    struct stat status {};
    // Target of a trial read: a successful open does not prove that the content can be read. An
    // empty file passes, since read() then returns 0 and not a negative value.
    char byte = 0;
    // The type is checked before the read: a directory opens read-only without an error, and
    // reading a FIFO or device could take data from it.
    if (fstat(fd, &status) != 0) {
        reason = std::strerror(errno);
    } else if (S_ISDIR(status.st_mode)) {
        reason = "it is a directory";
    } else if (!S_ISREG(status.st_mode)) {
        reason = "it is not a regular file";
    } else if (::read(fd, &byte, 1) < 0) {
        reason = std::strerror(errno);
    }
    ::close(fd);
    return reason;
}

} // namespace scores
