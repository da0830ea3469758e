// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "server/ReplayVerifier.h"
#include "server/Schema.h"

#include <boost/asio/ip/tcp.hpp>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace scores {

// A command line that cannot be used; what() says why in one line.
class UsageError : public std::invalid_argument {
public:
    using std::invalid_argument::invalid_argument;
};

// The command line of skarrow-scores.
struct ServerOptions {
    boost::asio::ip::tcp::endpoint listen;
    std::filesystem::path db;
    // What db names, told before anything is opened or created (engineFor).
    Engine dbEngine = Engine::Sqlite;
    std::filesystem::path settings;
    std::chrono::milliseconds idleTimeout{30'000};
    std::chrono::milliseconds headTimeout{10'000};
    std::size_t maxConnections = 512;
    std::vector<boost::asio::ip::address> trustedProxies;
    // The re-runs of uploaded replays.
    VerifierLimits replays;
    // The public board lists verified bests only.
    bool verifiedOnly = false;
    bool help = false;
    bool version = false;

    // args without the program name; files default to programDir. Throws UsageError.
    static ServerOptions parse(const std::vector<std::string_view>& args,
                               const std::filesystem::path& programDir);
    static std::string usage();
};

// Descriptors kept free below the open-file limit for all but connections: the
// listening socket, the database and its journal, the log, the event loop's own.
inline constexpr std::size_t ReservedFiles = 32;

// The connection cap to use under an open-file limit of openFiles: requested,
// or less so that ReservedFiles stay free (at least one connection).
std::size_t connectionCapWithin(std::size_t requested, std::uint64_t openFiles);

// Raises the soft open-file limit to the hard one where it is lower; returns
// the soft limit in force afterwards (UINT64_MAX when there is none, or none
// can be read).
std::uint64_t raiseOpenFileLimit();

// The directory of the running executable.
std::filesystem::path programDirectory();

// Why file cannot be read as the settings file, in a few words; empty when it
// can, or when it does not exist (the built-in masks then apply).
std::string unreadableReason(const std::filesystem::path& file);

} // namespace scores
