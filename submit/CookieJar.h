// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace scoresend {

// The cookies a score page sets, kept for the run as RFC 6265 has a user
// agent keep them, as far as a page reached over plain HTTP needs: name and
// value, Domain (host-only when absent), Path, Max-Age and Expires. A cookie
// replaces the one of the same name, domain and path, in its place. Secure
// cookies could never go back over plain HTTP and are not kept.
class CookieJar {
public:
    using Time = std::chrono::system_clock::time_point;

    // At most maxCount cookies, and a Cookie header of at most maxBytes: the
    // cookies set longest ago make room first, as in a browser.
    CookieJar(std::size_t maxCount, std::size_t maxBytes);

    // One Set-Cookie value from a reply to http://host/path, received at now.
    void set(std::string_view setCookie, std::string_view host, std::string_view path, Time now);

    // The Cookie header's value for a request to http://host/path at now:
    // "a=1; b=2", longer paths first, then in the order first set; empty
    // when no cookie matches.
    std::string header(std::string_view host, std::string_view path, Time now) const;

private:
    struct Cookie {
        std::string name;
        std::string value;
        std::string domain; // lower case
        std::string path;
        bool hostOnly = true;
        std::optional<Time> expiry; // none: until the end of the run
    };

    static bool expired(const Cookie& cookie, Time now) {
        return cookie.expiry && *cookie.expiry <= now;
    }
    // Keeps cookie in place of the one of the same name, domain and path, or
    // last; an expired one deletes that one instead.
    void store(Cookie cookie, Time now);
    void keepWithinBounds();

    std::size_t maxCount_;
    std::size_t maxBytes_;
    std::vector<Cookie> cookies_; // in the order first set
};

// The moment an Expires attribute names (RFC 6265, 5.1.1), if it names one.
std::optional<CookieJar::Time> ParseCookieDate(std::string_view text);

} // namespace scoresend
