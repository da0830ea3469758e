// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace scoresend {

// Form encoding of one value: ASCII letters and digits and '*', '-', '.', '_'
// stay as they are, a blank becomes '+', every other byte "%XX" in upper-case hex.
std::string FormEncode(std::string_view value);

// The score page's body line, each value form-encoded:
// "user=...&pass=...&name=...&score1=...&score2=..." with the scores in decimal.
std::string FormBody(std::string_view user, std::string_view pass, std::string_view name,
                     std::int32_t score1, std::int32_t score2);

} // namespace scoresend
