// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <array>
#include <filesystem>
#include <string>
#include <string_view>

namespace scores {

// The game's password hash travels in every submission and is as good as the
// password for posting, so the database keeps only a keyed BLAKE2b of it. The
// key is random and kept apart from the rows (a file beside the database), so
// a copy of the rows alone cannot even be brute-forced. BLAKE2b costs about a
// microsecond: a submission checks its hash every time.
class PassKey {
public:
    static constexpr std::size_t KeyBytes = 32;
    using Key = std::array<unsigned char, KeyBytes>;

    explicit PassKey(const Key& key) : key_(key) {}

    // Reads the key file, or makes one with a new random key (mode 0600) when it
    // is missing; two processes starting at once end up with the same key.
    // Throws DbError.
    static PassKey fromFile(const std::filesystem::path& file);
    static Key randomKey();

    // What the database keeps for a wire hash: "b2k1$" and 64 hex digits.
    std::string seal(std::string_view wireHash) const;
    // Whether wireHash is the one sealed in stored; takes the same time wherever they differ.
    bool matches(std::string_view stored, std::string_view wireHash) const;
    // True for a value stored before hashes were sealed (the wire hash itself).
    static bool isUnsealed(std::string_view stored);

private:
    Key key_;
};

// A new session token: 32 lower-case hex digits from the system's random source.
std::string makeSessionToken();
bool isSessionToken(std::string_view token);

} // namespace scores
