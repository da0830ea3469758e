#include "server/ScoreDb.h"
#include "server/ScorePage.h"
#include "server/ScoreServer.h"
#include "server/ServerOptions.h"
#include "submit/ServerSettings.h"

#include <boost/asio/signal_set.hpp>
#include <csignal>
#include <iostream>

namespace net = boost::asio;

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

    const auto settings = scoresend::ServerSettings::load(options.settings);
    const scores::TransportMasks masks{settings.score1SendMask, settings.score2SendMask};
    scores::HttpLimits limits;
    limits.idleTimeout = options.idleTimeout;

    try {
        const auto db = scores::openStorage(options.db.string());
        scores::ScorePage page(*db, masks);
        net::io_context io(1);
        scores::ScoreServer server(io, options.listen, page, limits);
        net::signal_set signals(io, SIGINT, SIGTERM);
        signals.async_wait([&io](boost::system::error_code, int) { io.stop(); });

        std::cout << "skarrow-scores: listening on http://" << server.endpoint() << "/ with "
                  << options.db.string() << " and "
                  << (std::filesystem::exists(options.settings)
                          ? "the masks of " + options.settings.string()
                          : std::string("the built-in masks"))
                  << std::endl;
        io.run();
    } catch (const scores::DbError& error) {
        std::cerr << "skarrow-scores: " << error.what() << "\n";
        return 1;
    } catch (const boost::system::system_error& error) {
        std::cerr << "skarrow-scores: cannot listen on " << options.listen << ": "
                  << error.code().message() << "\n";
        return 1;
    }
    return 0;
}
