// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "server/Replies.h"

#include <boost/asio/ip/address.hpp>
#include <string>
#include <vector>

namespace scores {

// An IPv4-mapped IPv6 address (a dual-stack socket's IPv4 peer) as the IPv4
// address it stands for; any other address as it is.
boost::asio::ip::address unmapped(const boost::asio::ip::address& address);

// The client a request counts for: the address the proxy appended last to
// X-Forwarded-For when peer is a trusted proxy and that entry is an address,
// else peer itself. IPv4 addresses mapped into IPv6 match and come back as IPv4.
boost::asio::ip::address clientAddress(const Request& request, const boost::asio::ip::address& peer,
                                       const std::vector<boost::asio::ip::address>& trustedProxies);

// The key a client's registrations are counted under: its IPv4 address, or
// the /64 network of an IPv6 address (one host usually has all of it).
std::string clientKey(const boost::asio::ip::address& address);

} // namespace scores
