#include "server/HttpConnection.h"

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
        ForwardCase{"EmptyLeavesTheProxy", "10.0.0.2", {""}, "10.0.0.2"}),
    [](const auto& info) { return std::string(info.param.what); });

} // namespace
