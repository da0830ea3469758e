// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdlib>
#include <string>

namespace testing_support {

// Where the one request at the start of `received` ends: past its header
// and as many body bytes as its Content-Length says; npos until the header
// is complete. For loopback peers that read a request before they answer.
inline std::size_t requestEnd(const std::string& received) {
    const std::size_t headerEnd = received.find("\r\n\r\n");
    if (headerEnd == std::string::npos)
        return std::string::npos;
    const std::string key = "\r\nContent-Length: ";
    const std::size_t at = received.find(key);
    const std::size_t length =
        at < headerEnd ? std::strtoul(received.c_str() + at + key.size(), nullptr, 10) : 0;
    return headerEnd + 4 + length;
}

} // namespace testing_support
