// SPDX-License-Identifier: GPL-3.0-or-later
#include "server/ServerOptions.h"

#include <chrono>
#include <gtest/gtest.h>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct OptionsCase {
    const char* what;
    std::vector<std::string_view> args;
    std::string listen; // empty: a UsageError is expected
    std::string db = "/opt/skarrow/scores.db";
    std::size_t maxConnections = 512;
    std::chrono::milliseconds headTimeout{10'000};
    std::vector<std::string> trustedProxies{};
    scores::Engine engine = scores::Engine::Sqlite;
};

// Names the case in test output instead of dumping its bytes.
void PrintTo(const OptionsCase& c, std::ostream* os) {
    *os << c.what;
}

class ServerOptionsTest : public ::testing::TestWithParam<OptionsCase> {};

TEST_P(ServerOptionsTest, ParsesOrRefuses) {
    // --listen takes a numeric ADDRESS:PORT (IPv6 in brackets), both options
    // take "--opt value" or "--opt=value", and anything else is a usage error.
    if (GetParam().listen.empty()) {
        EXPECT_THROW(scores::ServerOptions::parse(GetParam().args, "/opt/skarrow"),
                     scores::UsageError);
        return;
    }
    const auto options = scores::ServerOptions::parse(GetParam().args, "/opt/skarrow");
    std::ostringstream listen;
    listen << options.listen;
    EXPECT_EQ(listen.str(), GetParam().listen);
    EXPECT_EQ(options.db, GetParam().db);
    EXPECT_EQ(options.maxConnections, GetParam().maxConnections);
    EXPECT_EQ(options.headTimeout, GetParam().headTimeout);
    std::vector<std::string> proxies;
    for (const auto& proxy : options.trustedProxies) {
        proxies.push_back(proxy.to_string());
    }
    EXPECT_EQ(proxies, GetParam().trustedProxies);
    EXPECT_EQ(options.dbEngine, GetParam().engine);
}

// A --db value as the only option: the engine it names, or refused.
OptionsCase dbCase(const char* what, std::string_view db, std::optional<scores::Engine> engine) {
    OptionsCase c{what, {"--db", db}, engine ? "127.0.0.1:80" : ""};
    c.db = std::string(db);
    c.engine = engine.value_or(scores::Engine::Sqlite);
    return c;
}

INSTANTIATE_TEST_SUITE_P(
    CommandLines, ServerOptionsTest,
    ::testing::Values(
        OptionsCase{"Defaults", {}, "127.0.0.1:80"},
        OptionsCase{"Listen", {"--listen", "0.0.0.0:8080"}, "0.0.0.0:8080"},
        OptionsCase{"ListenIpv6", {"--listen=[::1]:0"}, "[::1]:0"},
        OptionsCase{"Db", {"--db", "/tmp/x.db"}, "127.0.0.1:80", "/tmp/x.db"},
        OptionsCase{"HostName", {"--listen", "localhost:80"}, ""},
        OptionsCase{"NoPort", {"--listen", "127.0.0.1"}, ""},
        OptionsCase{"PortTooLarge", {"--listen", "127.0.0.1:65536"}, ""},
        OptionsCase{"MissingValue", {"--db"}, ""},
        OptionsCase{"UnknownOption", {"--port", "80"}, ""},
        OptionsCase{"ZeroTimeout", {"--idle-timeout", "0"}, ""},
        OptionsCase{"MaxConnections",
                    {"--max-connections", "64"},
                    "127.0.0.1:80",
                    "/opt/skarrow/scores.db",
                    64},
        OptionsCase{"HeadTimeout",
                    {"--head-timeout=2.5"},
                    "127.0.0.1:80",
                    "/opt/skarrow/scores.db",
                    512,
                    std::chrono::milliseconds(2500)},
        OptionsCase{"NoConnections", {"--max-connections", "0"}, ""},
        OptionsCase{"NegativeConnections", {"--max-connections", "-5"}, ""},
        OptionsCase{"ConnectionsNotANumber", {"--max-connections", "many"}, ""},
        OptionsCase{"ZeroHeadTimeout", {"--head-timeout", "0"}, ""},
        OptionsCase{"TrustedProxies",
                    {"--trusted-proxy", "10.0.0.2", "--trusted-proxy=::1"},
                    "127.0.0.1:80",
                    "/opt/skarrow/scores.db",
                    512,
                    std::chrono::milliseconds(10'000),
                    {"10.0.0.2", "::1"}},
        OptionsCase{"TrustedProxyName", {"--trusted-proxy", "lb.local"}, ""},
        // What --db names is settled before anything is created: a
        // key=value string must never become a file named after it.
        dbCase("DbRelativeFile", "scores.db", scores::Engine::Sqlite),
        dbCase("DbFileWithEqualsInADirectory", "/srv/a=b/scores.db", scores::Engine::Sqlite),
        dbCase("DbUri", "postgresql://ann@h/scores", scores::Engine::Postgres),
        dbCase("DbShortUri", "postgres:///scores?host=/run/postgresql", scores::Engine::Postgres),
        dbCase("DbKeyValue", "host=db.example user=x password=hunter2 dbname=x",
               scores::Engine::Postgres),
        dbCase("DbKeyValueWithSocketPath", "host=/run/postgresql dbname=scores",
               scores::Engine::Postgres),
        dbCase("DbOtherScheme", "mysql://ann@h/scores", std::nullopt),
        dbCase("DbEmpty", "", std::nullopt), dbCase("DbControlByte", "scores\n.db", std::nullopt)),
    [](const auto& info) { return std::string(info.param.what); });

struct CapCase {
    std::size_t requested;
    std::uint64_t openFiles;
    std::size_t cap;
};

TEST(ServerOptionsReplays, TakesTheReRunLimitsAndVerifiedOnly) {
    const auto defaults = scores::ServerOptions::parse({}, "/opt/skarrow");
    EXPECT_EQ(defaults.replays.workers, 0u);
    EXPECT_EQ(defaults.replays.queue, 32u);
    EXPECT_EQ(defaults.replays.cpuBudget, std::chrono::milliseconds(2000));
    EXPECT_FALSE(defaults.verifiedOnly);
    const auto set = scores::ServerOptions::parse(
        {"--replay-workers", "3", "--replay-queue=0", "--replay-cpu-ms", "250", "--verified-only"},
        "/opt/skarrow");
    EXPECT_EQ(set.replays.workers, 3u);
    EXPECT_EQ(set.replays.queue, 0u);
    EXPECT_EQ(set.replays.cpuBudget, std::chrono::milliseconds(250));
    EXPECT_TRUE(set.verifiedOnly);
    for (const std::vector<std::string_view>& args :
         std::vector<std::vector<std::string_view>>{{"--replay-workers", "-1"},
                                                    {"--replay-workers", "257"},
                                                    {"--replay-queue", "x"},
                                                    {"--replay-cpu-ms", "0"},
                                                    {"--replay-cpu-ms", "1.5"},
                                                    {"--verified-only=yes"}}) {
        EXPECT_THROW(scores::ServerOptions::parse(args, "/opt/skarrow"), scores::UsageError)
            << args[0];
    }
    const std::string usage = scores::ServerOptions::usage();
    for (const char* option :
         {"--replay-workers", "--replay-queue", "--replay-cpu-ms", "--verified-only"}) {
        EXPECT_NE(usage.find(option), std::string::npos) << option;
    }
}

class ConnectionCapTest : public ::testing::TestWithParam<CapCase> {};

TEST_P(ConnectionCapTest, LeavesReservedDescriptorsFreeBelowTheOpenFileLimit) {
    // Each connection holds a descriptor: the cap keeps 32 free for the
    // database, the log and the loop, and never falls below one connection.
    EXPECT_EQ(scores::connectionCapWithin(GetParam().requested, GetParam().openFiles),
              GetParam().cap);
}

INSTANTIATE_TEST_SUITE_P(Limits, ConnectionCapTest,
                         ::testing::Values(CapCase{512, 1024, 512}, CapCase{512, 544, 512},
                                           CapCase{512, 543, 511}, CapCase{512, 200, 168},
                                           CapCase{512, 40, 20}, CapCase{512, 1, 1},
                                           CapCase{512, UINT64_MAX, 512}));

} // namespace
