// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "server/Replies.h"

#include <string_view>

namespace scores {

inline constexpr std::string_view SessionCookie = "skarrow_session";

// Beast 1.74 speaks boost::string_view.
inline std::string_view stdView(boost::beast::string_view view) {
    return {view.data(), view.size()};
}
inline boost::beast::string_view beastView(std::string_view view) {
    return {view.data(), view.size()};
}

// The session token from any Cookie field, or empty.
std::string_view sessionFrom(const Request& request);

// The request's Content-Type names `media` (parameters aside, any case).
bool hasMediaType(const Request& request, std::string_view media);

} // namespace scores
