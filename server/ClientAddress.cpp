// SPDX-License-Identifier: GPL-3.0-or-later
#include "server/ClientAddress.h"

#include "common/AsciiText.h"

#include <algorithm>
#include <string_view>

namespace scores {

namespace net = boost::asio;

// is_v6() has to be tested first, because to_v6() throws on an IPv4 address.
net::ip::address unmapped(const net::ip::address& address) {
    if (address.is_v6() && address.to_v6().is_v4_mapped()) {
        return net::ip::make_address_v4(net::ip::v4_mapped, address.to_v6());
    }
    return address;
}

net::ip::address clientAddress(const Request& request, const net::ip::address& mappedPeer,
                               const std::vector<net::ip::address>& trustedProxies) {
    const auto peer = unmapped(mappedPeer);
    // The listed proxies are unmapped too, so either way of writing an IPv4 proxy matches. With an
    // empty list the peer is returned and the header is never read.
    if (std::none_of(trustedProxies.begin(), trustedProxies.end(),
                     [&](const auto& proxy) { return unmapped(proxy) == peer; })) {
        return peer;
    }
    // Earlier entries are whatever the client sent; only the proxy's own is sure.
    std::string_view forwarded;
    const auto [first, last] = request.equal_range("X-Forwarded-For");
    // The header may come as several fields; the last one wins. Fields "a, b" and "c, d" lead to
    // the entry "d".
    for (auto field = first; field != last; ++field) {
        forwarded = std::string_view(field->value().data(), field->value().size());
    }
    const auto comma = forwarded.rfind(',');
    const std::string entry(
        common::ascii::trimmed(forwarded.substr(comma == std::string_view::npos ? 0 : comma + 1)));
    boost::system::error_code error;
    // An absent header leaves the entry empty, which fails to parse like other malformed text, and
    // the peer is used instead.
    const auto client = net::ip::make_address(entry, error);
    return error ? peer : unmapped(client);
}

std::string clientKey(const net::ip::address& address) {
    const auto client = unmapped(address);
    if (client.is_v4()) {
        return client.to_string();
    }
    auto bytes = client.to_v6().to_bytes();
    // Bytes 0 to 7 are the 64 network bits; clearing the other eight gives hosts of one network
    // the same key.
    std::fill(bytes.begin() + 8, bytes.end(), 0);
    return net::ip::address_v6(bytes).to_string() + "/64";
}

} // namespace scores
