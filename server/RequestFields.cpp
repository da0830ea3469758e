// SPDX-License-Identifier: GPL-3.0-or-later
#include "server/RequestFields.h"

#include "common/AsciiText.h"

#include <boost/beast/http/field.hpp>

namespace scores {

// Reads the session token and the media type out of a request's fields. The token is a view, so a
// caller that keeps it past the request must copy it. The first cookie of the right name wins,
// even if its value is empty.
std::string_view sessionFrom(const Request& request) {
    for (auto it = request.find(http::field::cookie);
         it != request.end() && it->name() == http::field::cookie; ++it) {
        std::string_view pairs = stdView(it->value());
        while (!pairs.empty()) {
            const auto semicolon = pairs.find(';');
            const auto pair = common::ascii::splitNameValue(pairs.substr(0, semicolon));
            pairs = semicolon == std::string_view::npos ? std::string_view{}
                                                        : pairs.substr(semicolon + 1);
            if (pair.hasEquals && pair.name == SessionCookie) {
                return pair.value;
            }
        }
    }
    return {};
}

bool hasMediaType(const Request& request, std::string_view media) {
    // A missing Content-Type reads as empty. "Text/Plain; charset=x" is cut at the semicolon and
    // compared as "Text/Plain".
    const std::string_view type = stdView(request[http::field::content_type]);
    return common::ascii::equalsIgnoringCase(common::ascii::trimmed(type.substr(0, type.find(';'))),
                                             media);
}

} // namespace scores
