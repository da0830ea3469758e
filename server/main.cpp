// SPDX-License-Identifier: GPL-3.0-or-later
#include "server/ScoreServer.h"
#include "server/ServerOptions.h"
#include "server/Storage.h"
#include "skarrow/Version.h"
#include "submit/ServerSettings.h"

#include <boost/asio/signal_set.hpp>
#include <boost/asio/steady_timer.hpp>
#include <csignal>
#include <exception>
#include <iostream>

namespace net = boost::asio;

namespace {

// Runs the loop until the server has no more work. Connections catch their own
// exceptions; one that still leaves a handler (out of memory, say) has already
// ended the connection it came from, and the others go on.
void serve(net::io_context& io) {
    for (;;) {
        try {
            io.run();
            return;
        } catch (const std::exception& error) {
            std::cerr << "skarrow-scores: a request failed: " << error.what() << std::endl;
        }
    }
}

} // namespace

int main(int argc, char** argv) {
    scores::ServerOptions options;
    try {
        options = scores::ServerOptions::parse(std::vector<std::string_view>(argv + 1, argv + argc),
                                               scores::programDirectory());
    } catch (const scores::UsageError& error) {
        std::cerr << "skarrow-scores: " << error.what() << "\nTry skarrow-scores --help\n";
        return 2;
    }
    if (options.help) {
        std::cout << scores::ServerOptions::usage();
        return 0;
    }
    if (options.version) {
        std::cout << "skarrow-scores " << skarrow::Version << "\n";
        return 0;
    }
    // A settings file that is there but cannot be read would otherwise mean
    // the built-in masks, and every submission refused without a word.
    if (const auto reason = scores::unreadableReason(options.settings); !reason.empty()) {
        std::cerr << "skarrow-scores: cannot read the settings file " << options.settings.string()
                  << ": " << reason << "\n";
        return 1;
    }

    // Output to a closed pipe (a log reader that went away) must not end the server.
    std::signal(SIGPIPE, SIG_IGN);

    const auto settings = scoresend::ServerSettings::load(options.settings);
    const scores::TransportMasks masks{settings.score1SendMask, settings.score2SendMask};
    scores::ConnectionLimits limits;
    limits.idleTimeout = options.idleTimeout;
    limits.headTimeout = options.headTimeout;
    limits.trustedProxies = options.trustedProxies;
    // Each connection holds a descriptor: a cap past the limit would make
    // accept fail with nobody to close.
    const auto openFiles = scores::raiseOpenFileLimit();
    limits.maxConnections = scores::connectionCapWithin(options.maxConnections, openFiles);
    if (limits.maxConnections < options.maxConnections) {
        std::cerr << "skarrow-scores: serving at most " << limits.maxConnections
                  << " connections instead of " << options.maxConnections
                  << ", below the open file limit of " << openFiles << std::endl;
    }

    std::unique_ptr<scores::Storage> db;
    try {
        db = scores::openStorage(options.db.string());
    } catch (const std::exception& error) {
        std::cerr << "skarrow-scores: cannot use the database "
                  << scores::withoutSecrets(options.db.string()) << ": " << error.what() << "\n";
        return 1;
    }

    bool interrupted = false;
    bool overran = false;
    try {
        net::io_context io(1);
        scores::ScoreServer server(io, options.listen, *db, masks, limits, options.replays,
                                   options.verifiedOnly);
        net::signal_set signals(io, SIGINT, SIGTERM);
        net::steady_timer stopBound(io);
        signals.async_wait([&](boost::system::error_code error, int) {
            if (error) {
                return;
            }
            std::cout << "skarrow-scores: stopping once the " << server.connections()
                      << " open connection(s) are done" << std::endl;
            // A second signal stops at once.
            signals.async_wait([&](boost::system::error_code error, int) {
                if (!error) {
                    interrupted = true;
                    io.stop();
                }
            });
            // Replies go out only after their commit, so whatever is cut off
            // here was never acknowledged.
            stopBound.expires_after(scores::ScoreServer::StopBound);
            stopBound.async_wait([&](boost::system::error_code error) {
                if (!error) {
                    overran = true;
                    io.stop();
                }
            });
            server.stop([&] {
                signals.cancel();
                stopBound.cancel();
            });
        });

        std::cout << "skarrow-scores: listening on http://" << server.endpoint() << "/ with "
                  << scores::withoutSecrets(options.db.string()) << " and "
                  << (std::filesystem::exists(options.settings)
                          ? "the masks of " + options.settings.string()
                          : std::string("the built-in masks"))
                  << std::endl;
        serve(io);
        // Every request handed over is answered by now (StorageBatcher::ReplyBound);
        // the storage's thread ends within a second, whatever the database does.
        db->stop();
    } catch (const boost::system::system_error& error) {
        std::cerr << "skarrow-scores: cannot listen on " << options.listen << ": "
                  << error.code().message() << "\n";
        return 1;
    }
    if (interrupted) {
        std::cerr << "skarrow-scores: stopped before the requests under way were answered\n";
        return 1;
    }
    if (overran) {
        std::cerr << "skarrow-scores: stopped after " << scores::ScoreServer::StopBound.count()
                  << " s with requests still under way; none of them was acknowledged\n";
        return 1;
    }
    std::cout << "skarrow-scores: stopped" << std::endl;
    return 0;
}
