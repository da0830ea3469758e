#include "store/Password.h"

#include "store/Codecs.h"

#include <sodium.h>
#include <stdexcept>

namespace store {

namespace {

constexpr std::string_view Argon2Prefix = "$argon2";

// sodium_init is idempotent and thread-safe; calling it every time keeps the
// library free of a started-once flag.
void StartSodium() {
    if (sodium_init() < 0)
        throw std::runtime_error("Password hashing is not available");
}

} // namespace

std::string HashPassword(std::string_view password) {
    StartSodium();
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
    StartSodium();
    const std::string hashed(stored);
    // A hand-edited cost could make sign-in take minutes or gigabytes; only
    // strings with the limits this program writes are worth checking.
    if (crypto_pwhash_str_needs_rehash(hashed.c_str(), crypto_pwhash_OPSLIMIT_INTERACTIVE,
                                       crypto_pwhash_MEMLIMIT_INTERACTIVE) != 0)
        return false;
    return crypto_pwhash_str_verify(hashed.c_str(), typed.data(), typed.size()) == 0;
}

} // namespace store
