// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <string_view>

// What the game and the score page must agree on, kept once for both.
namespace scoresend {

// The path the Submit window posts to.
inline constexpr std::string_view SubmitPath = "/skar/page.php";
// The crypt salt of the password hash the form carries.
inline constexpr const char* HashSalt = "Zq";
// The highest best the game can store sealed (store::MaxSealable); a higher
// score is not a real one.
inline constexpr std::int32_t MaxScore = 21474836;
// Built-in transport masks; the score page expects these unless both sides'
// settings.ini say otherwise.
inline constexpr std::int32_t DefaultScore1SendMask = 0x2A5C3E71;
inline constexpr std::int32_t DefaultScore2SendMask = 0x1D6B4F29;

} // namespace scoresend
