// SPDX-License-Identifier: GPL-3.0-or-later
#include "server/PassKey.h"

#include "common/AsciiText.h"
#include "server/DbError.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sodium.h>
#include <unistd.h>

namespace scores {

namespace {

// Seals the game's wire hashes under a secret key and makes and recognises session tokens.
// fromFile() gets the key by reading the file or, when there is none, creating it and reading it
// back. seal() is deterministic for a given key, so matches() seals the offered hash again and
// compares the two texts. A changed or lost key file therefore leaves every stored seal unmatched.
constexpr std::string_view SealPrefix = "b2k1$";
constexpr std::size_t SealBytes = 32;
constexpr std::size_t SessionTokenBytes = 16;

// sodium_init() returns 1 when the library is already set up, so repeated calls are harmless and
// only a negative result is an error.
void initSodium() {
    if (sodium_init() < 0) {
        throw DbError("libsodium cannot be initialised");
    }
}

// Reads errno itself, so call it before anything else can overwrite the value.
std::string failure(const std::string& what, const std::filesystem::path& file) {
    return what + " " + file.string() + ": " + std::strerror(errno);
}

// Returns false only when the file does not exist, which lets fromFile() create it; any other
// trouble throws, so an unreadable key is not replaced.
bool readKey(const std::filesystem::path& file, PassKey::Key& key) {
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT) {
            return false;
        }
        throw DbError(failure("Cannot read the key file", file));
    }
    // One byte more than a key: a longer file reads as 33 bytes and is refused, not cut to 32.
    unsigned char buffer[PassKey::KeyBytes + 1];
    const ssize_t got = ::read(fd, buffer, sizeof buffer);
    ::close(fd);
    if (got != static_cast<ssize_t>(PassKey::KeyBytes)) {
        throw DbError("The key file " + file.string() + " does not hold a key of " +
                      std::to_string(PassKey::KeyBytes) + " bytes");
    }
    std::memcpy(key.data(), buffer, key.size());
    return true;
}

} // namespace

PassKey::Key PassKey::randomKey() {
    initSodium();
    Key key;
    randombytes_buf(key.data(), key.size());
    return key;
}

PassKey PassKey::fromFile(const std::filesystem::path& file) {
    initSodium();
    Key key;
    if (readKey(file, key)) {
        return PassKey(key);
    }
    // Written whole under another name and linked into place, so that no
    // process ever reads half a key; link() fails when another got there first.
    key = randomKey();
    const auto temporary = file.string() + ".new." + std::to_string(::getpid());
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) {
        throw DbError(failure("Cannot create the key file", temporary));
    }
    const bool written =
        ::write(fd, key.data(), key.size()) == static_cast<ssize_t>(key.size()) && ::fsync(fd) == 0;
    ::close(fd);
    const bool linked = written && ::link(temporary.c_str(), file.c_str()) == 0;
    // Kept now because unlink() may change errno.
    const int linkError = errno;
    ::unlink(temporary.c_str());
    // EEXIST after a full write means another process linked its key first, which is no failure.
    if (!linked && !(written && linkError == EEXIST)) {
        errno = linkError;
        throw DbError(failure("Cannot create the key file", file));
    }
    // Reads back whichever key won, since ours may have lost the race.
    if (!readKey(file, key)) {
        throw DbError(failure("Cannot read the key file", file));
    }
    return PassKey(key);
}

std::string PassKey::seal(std::string_view wireHash) const {
    unsigned char out[SealBytes];
    crypto_generichash(out, sizeof out, reinterpret_cast<const unsigned char*>(wireHash.data()),
                       wireHash.size(), key_.data(), key_.size());
    return std::string(SealPrefix) + common::ascii::lowerHex(out, sizeof out);
}

bool PassKey::matches(std::string_view stored, std::string_view wireHash) const {
    const std::string expected = seal(wireHash);
    // The sizes must agree first, as sodium_memcmp reads expected.size() bytes from both: 5 of
    // prefix and 64 digits make 69.
    return stored.size() == expected.size() &&
           sodium_memcmp(stored.data(), expected.data(), expected.size()) == 0;
}

bool PassKey::isUnsealed(std::string_view stored) {
    return !stored.starts_with(SealPrefix);
}

std::string makeSessionToken() {
    initSodium();
    unsigned char random[SessionTokenBytes];
    randombytes_buf(random, sizeof random);
    return common::ascii::lowerHex(random, sizeof random);
}

bool isSessionToken(std::string_view token) {
    // Checks the form alone, 16 bytes as 32 digits, not whether such a session exists.
    return token.size() == SessionTokenBytes * 2 &&
           token.find_first_not_of(common::ascii::LowerHexDigits) == std::string_view::npos;
}

} // namespace scores
