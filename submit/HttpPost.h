#pragma once

#include <cstdint>
#include <map>
#include <stdexcept>
#include <string>
#include <string_view>

namespace submit {

// A network failure or a reply that is not a success; what() is the text the
// player sees (the reply's status line, or "Could not connect to host: reason").
class HttpError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The score page's HTTP client: one new connection per post, HTTP/1.0 form
// posts with exactly the game's header lines, cookies kept for the run.
class HttpClient {
public:
    // Posts body to http://host:port/path and returns the reply body exactly as
    // received. Throws HttpError.
    std::string post(const std::string& host, std::uint16_t port, std::string_view path,
                     std::string_view body);
    // (implementation detail: cookie jar, limits)
};

} // namespace submit
