// SPDX-License-Identifier: GPL-3.0-or-later
#include "store/Password.h"

#include "store/Codecs.h"

#include <charconv>
#include <optional>
#include <sodium.h>
#include <stdexcept>

namespace store {

namespace {

// Hashes new passwords with Argon2id and checks typed ones against either form a stored string may
// take. The prefix decides: strings starting with Argon2Prefix go to libsodium once ParseCosts has
// read acceptable costs, and the rest are compared with the EncodePassword text.
// PasswordNeedsRehash is meant for a string that has just matched, while the typed password is
// still at hand for HashPassword. Each function that calls libsodium runs StartSodium first.
constexpr std::string_view Argon2Prefix = "$argon2";
constexpr std::string_view Argon2idPrefix = "$argon2id$v=19$";

// sodium_init is idempotent and thread-safe; calling it every time keeps the
// library free of a started-once flag.
void StartSodium() {
    if (sodium_init() < 0)
        throw std::runtime_error("Password hashing is not available");
}

struct Argon2Costs {
    std::uint32_t memoryKiB;
    std::uint32_t passes;
    std::uint32_t lanes;
};

// Reads "name=<decimal>" followed by end, from the front of text.
std::optional<std::uint32_t> TakeNumber(std::string_view& text, std::string_view name, char end) {
    // Demands at least one byte after the '='. From "m=65536,t=2" with end ',' the result is 65536
    // and text moves on to "t=2".
    if (!text.starts_with(name) || text.size() <= name.size() + 1 || text[name.size()] != '=')
        return std::nullopt;
    text.remove_prefix(name.size() + 1);
    std::uint32_t value = 0;
    const auto [stop, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // Refuses a missing number, one too large for 32 bits, and one not followed by end. By then
    // text has already moved past the '=', so a caller must give up after a failure.
    if (ec != std::errc() || stop == text.data() || stop == text.data() + text.size() ||
        *stop != end)
        return std::nullopt;
    text.remove_prefix(static_cast<std::size_t>(stop - text.data()) + 1);
    return value;
}

// The costs of "$argon2id$v=19$m=<KiB>,t=<passes>,p=<lanes>$salt$hash".
std::optional<Argon2Costs> ParseCosts(std::string_view stored) {
    if (!stored.starts_with(Argon2idPrefix))
        return std::nullopt;
    stored.remove_prefix(Argon2idPrefix.size());
    const auto m = TakeNumber(stored, "m", ',');
    // Each step runs only if the one before succeeded, so the costs must come in the order m, t,
    // p.
    const auto t = m ? TakeNumber(stored, "t", ',') : std::nullopt;
    const auto p = t ? TakeNumber(stored, "p", '$') : std::nullopt;
    if (!p)
        return std::nullopt;
    return Argon2Costs{*m, *t, *p};
}

} // namespace

std::string HashPassword(std::string_view password) {
    StartSodium();
    // Room for the longest string libsodium writes, with its terminating zero. The salt is random,
    // so hashing one password twice gives different strings and only verification can compare
    // them.
    char hashed[crypto_pwhash_STRBYTES];
    if (crypto_pwhash_str(hashed, password.data(), password.size(),
                          crypto_pwhash_OPSLIMIT_INTERACTIVE,
                          crypto_pwhash_MEMLIMIT_INTERACTIVE) != 0)
        throw std::runtime_error("Not enough memory to protect the password");
    return hashed;
}

bool PasswordMatches(std::string_view stored, std::string_view typed) {
    if (!stored.starts_with(Argon2Prefix))
        return stored == EncodePassword(typed);
    // A hand-edited cost could make sign-in take minutes or gigabytes: the
    // costs are read before libsodium is asked. libsodium writes one lane only.
    const std::optional<Argon2Costs> costs = ParseCosts(stored);
    // Costs equal to the caps still pass. Other Argon2 variants fail in ParseCosts and end here,
    // not in the legacy comparison.
    if (!costs || costs->memoryKiB > MaxArgon2MemoryKiB || costs->passes > MaxArgon2Passes ||
        costs->lanes != 1)
        return false;
    StartSodium();
    // libsodium expects a zero-terminated string, which a string_view does not promise.
    const std::string hashed(stored);
    return crypto_pwhash_str_verify(hashed.c_str(), typed.data(), typed.size()) == 0;
}

bool PasswordNeedsRehash(std::string_view stored) {
    if (!stored.starts_with(Argon2Prefix))
        return true;
    StartSodium();
    const std::string hashed(stored);
    // Nonzero also covers a string libsodium cannot parse, which then counts as due for
    // replacement.
    return crypto_pwhash_str_needs_rehash(hashed.c_str(), crypto_pwhash_OPSLIMIT_INTERACTIVE,
                                          crypto_pwhash_MEMLIMIT_INTERACTIVE) != 0;
}

} // namespace store
