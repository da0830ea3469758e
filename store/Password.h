// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// Passwords at rest: "Pass" holds an Argon2id string; the older
// EncodePassword text is still accepted so existing accounts keep working.
namespace store {

// The highest costs a stored Argon2id string may ask for: four times the
// memory of libsodium's interactive level (its "moderate" level), and passes
// enough for its levels to come. Above them sign-in refuses the string rather
// than spend seconds of CPU or gigabytes on a hand-edited one.
inline constexpr std::uint32_t MaxArgon2MemoryKiB = 256 * 1024;
inline constexpr std::uint32_t MaxArgon2Passes = 8;

// A fresh salted Argon2id string (libsodium, interactive limits: about 64 MiB
// and a few tens of milliseconds). Throws std::runtime_error when libsodium
// cannot start or the memory is not available.
std::string HashPassword(std::string_view password);

// Whether typed is the password behind stored: an Argon2id string with any
// costs up to the caps above, or the legacy EncodePassword text (the regional
// separator of now). Anything else, including the "vacant" default, never matches.
bool PasswordMatches(std::string_view stored, std::string_view typed);

// Whether a stored string that matched is worth replacing by HashPassword of
// the same password: the legacy text, or Argon2id with other costs than
// HashPassword uses now (after a libsodium upgrade, say).
bool PasswordNeedsRehash(std::string_view stored);

} // namespace store
