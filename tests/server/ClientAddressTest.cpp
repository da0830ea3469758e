// SPDX-License-Identifier: GPL-3.0-or-later
#include "server/ClientAddress.h"

#include "GameClient.h"
#include "RawConnection.h"
#include "TestServer.h"

#include <boost/asio/io_context.hpp>
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <vector>

namespace {

namespace net = boost::asio;

struct ForwardCase {
    const char* what;
    const char* peer;
    std::vector<const char*> forwardedFor; // one X-Forwarded-For field each
    const char* client;
};

void PrintTo(const ForwardCase& c, std::ostream* os) {
    *os << c.what;
}

class ClientAddressTest : public ::testing::TestWithParam<ForwardCase> {};

TEST_P(ClientAddressTest, OnlyATrustedProxyNamesTheClient) {
    // From a trusted proxy the last X-Forwarded-For entry, the one the proxy
    // itself appended, is the client; from anyone else the header is a claim
    // the client could forge, and the connection's own address counts.
    const std::vector<net::ip::address> trusted{net::ip::make_address("10.0.0.2"),
                                                net::ip::make_address("::1")};
    scores::Request request{scores::http::verb::post, "/", 11};
    for (const char* value : GetParam().forwardedFor) {
        request.insert("X-Forwarded-For", value);
    }
    EXPECT_EQ(
        scores::clientAddress(request, net::ip::make_address(GetParam().peer), trusted).to_string(),
        GetParam().client);
}

INSTANTIATE_TEST_SUITE_P(
    Peers, ClientAddressTest,
    ::testing::Values(
        ForwardCase{"UntrustedPeerKeepsItsAddress", "192.0.2.7", {"198.51.100.1"}, "192.0.2.7"},
        ForwardCase{"TrustedProxyWithoutHeader", "10.0.0.2", {}, "10.0.0.2"},
        ForwardCase{"TrustedProxyNamesTheClient", "10.0.0.2", {"198.51.100.1"}, "198.51.100.1"},
        ForwardCase{
            "OnlyTheLastEntryCounts", "10.0.0.2", {"6.6.6.6, 198.51.100.1"}, "198.51.100.1"},
        ForwardCase{
            "TheLastFieldCounts", "10.0.0.2", {"6.6.6.6", " 198.51.100.1 "}, "198.51.100.1"},
        ForwardCase{"IPv6ClientBehindIPv6Proxy", "::1", {"2001:db8::5"}, "2001:db8::5"},
        ForwardCase{"GarbageLeavesTheProxy", "10.0.0.2", {"198.51.100.1, unknown"}, "10.0.0.2"},
        ForwardCase{"EmptyLeavesTheProxy", "10.0.0.2", {""}, "10.0.0.2"},
        // A dual-stack socket shows an IPv4 peer mapped into IPv6.
        ForwardCase{
            "MappedPeerIsItsTrustedIPv4Proxy", "::ffff:10.0.0.2", {"198.51.100.1"}, "198.51.100.1"},
        ForwardCase{
            "MappedUntrustedPeerCountsAsIPv4", "::ffff:192.0.2.7", {"198.51.100.1"}, "192.0.2.7"},
        ForwardCase{"MappedForwardedClientCountsAsIPv4",
                    "10.0.0.2",
                    {"::ffff:198.51.100.1"},
                    "198.51.100.1"},
        ForwardCase{
            "MappedLoopbackIsNotTheIPv6One", "::ffff:127.0.0.1", {"198.51.100.1"}, "127.0.0.1"}),
    [](const auto& info) { return std::string(info.param.what); });

TEST(ClientAddress, AProxyOnADualStackSocketRegistersEachForwardedClientUnderItsOwnLimit) {
    // Listening on [::], the proxy at 127.0.0.1 shows as ::ffff:127.0.0.1 and
    // must still be trusted: 25 new names, each from its own forwarded client,
    // are all taken though one client may register only 20 an hour.
    boost::system::error_code error;
    net::io_context io;
    net::ip::tcp::socket probe(io);
    probe.open(net::ip::tcp::v6(), error);
    if (error) {
        GTEST_SKIP() << "no IPv6 here: " << error.message();
    }
    scores::ConnectionLimits limits;
    limits.trustedProxies = {net::ip::make_address("127.0.0.1")};
    TestServer server(limits, scores::StorageLimits{}, net::ip::make_address("::"));
    constexpr int Names = 25;
    for (int i = 0; i < Names; ++i) {
        std::string request =
            formRequest(GameClient::body("fwd" + std::to_string(i), "abc", "Forwarded", i + 1, 0));
        request.insert(request.find("\r\n") + 2,
                       "X-Forwarded-For: 198.51.100." + std::to_string(i + 1) + "\r\n");
        const auto reply = exchange(server.port(), request);
        EXPECT_EQ(reply.result(), scores::http::status::ok) << i << ": " << reply.body();
    }
    EXPECT_EQ(queryDb(server.dbPath(), "SELECT COUNT(*) FROM players"), std::to_string(Names));
}

} // namespace
