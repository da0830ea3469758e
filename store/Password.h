#pragma once

#include <string>
#include <string_view>

// Passwords at rest: "Pass" holds an Argon2id string; the older
// EncodePassword text is still accepted so existing accounts keep working.
namespace store {

// A fresh salted Argon2id string (libsodium, interactive limits: about 64 MiB
// and a few tens of milliseconds). Throws std::runtime_error when libsodium
// cannot start or the memory is not available.
std::string HashPassword(std::string_view password);

// Whether typed is the password behind stored: an Argon2id string made with
// the limits above, or the legacy EncodePassword text (the regional separator
// of now). Anything else, including the "vacant" default, never matches.
bool PasswordMatches(std::string_view stored, std::string_view typed);

} // namespace store
