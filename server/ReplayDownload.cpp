// SPDX-License-Identifier: GPL-3.0-or-later
#include "server/ReplayDownload.h"

#include "common/AsciiText.h"
#include "common/Latin1.h"
#include "common/ReplayUpload.h"
#include "server/RequestFields.h"

#include <algorithm>
#include <boost/beast/http/field.hpp>
#include <sodium.h>

namespace scores {

namespace {

// Two hex digits for each of the hash's 32 bytes: 64.
constexpr std::size_t DigestChars = 2 * crypto_hash_sha256_BYTES;

// Upper case is refused, so a file has one address and not several spellings of it.
bool isLowerHex(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
}

// Takes an unsigned char so that Latin-1 bytes from 128 up are compared as positive values and
// fall outside the ranges.
bool isNameSafe(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' ||
           c == '-' || c == '_';
}

} // namespace

std::string replayAddress(std::string_view digest) {
    return std::string(ReplaysFolder) + std::string(digest) + std::string(ReplaySuffix);
}

std::optional<std::string> digestOf(std::string_view path) {
    // The folder ends in a slash, which the suffix does not contain, so the two cannot overlap and
    // both can be removed below.
    if (!path.starts_with(ReplaysFolder) || !path.ends_with(ReplaySuffix)) {
        return std::nullopt;
    }
    path.remove_prefix(ReplaysFolder.size());
    path.remove_suffix(ReplaySuffix.size());
    if (path.size() != DigestChars || !std::all_of(path.begin(), path.end(), isLowerHex)) {
        return std::nullopt;
    }
    return std::string(path);
}

std::string replayDigest(std::string_view file) {
    unsigned char hash[crypto_hash_sha256_BYTES];
    crypto_hash_sha256(hash, reinterpret_cast<const unsigned char*>(file.data()), file.size());
    // sodium_bin2hex also writes a terminating zero, which the returned string leaves out.
    char hex[DigestChars + 1];
    sodium_bin2hex(hex, sizeof hex, hash, sizeof hash);
    return {hex, DigestChars};
}

std::string downloadName(const StoredReplay& replay, bool ascii) {
    std::string name = "skarrow-game" + std::to_string(replay.game) + "-";
    for (const char c : replay.user) {
        // A player named Zoë with 500 points in game 1 gives skarrow-game1-Zo_-500.skreplay in
        // ASCII; otherwise the ë stays as its Latin-1 byte.
        name += !ascii || isNameSafe(static_cast<unsigned char>(c)) ? c : '_';
    }
    return name + "-" + std::to_string(replay.score) + std::string(ReplaySuffix);
}

std::string contentDisposition(const StoredReplay& replay) {
    // The ASCII form turns quotes and backslashes into '_', so a player's name cannot end the
    // quoted string.
    std::string value =
        "attachment; filename=\"" + downloadName(replay, true) + "\"; filename*=UTF-8''";
    // attr-char of RFC 8187 stays; every other byte of the UTF-8 is escaped.
    for (const char c : common::latin1::toUtf8(downloadName(replay, false))) {
        const auto byte = static_cast<unsigned char>(c);
        if (isNameSafe(byte)) {
            value += c;
        } else {
            // High half first, then low: ë is C3 AB in UTF-8 and becomes %C3%AB.
            value += '%';
            value += common::ascii::UpperHexDigits[byte >> 4];
            value += common::ascii::UpperHexDigits[byte & 0xF];
        }
    }
    return value;
}

Response replayReply(const StoredReplay& replay, std::string_view digest, unsigned version,
                     bool keepAlive, bool head) {
    auto response =
        pageReply(version, keepAlive, http::status::ok, scoresend::ReplayType, replay.file);
    // A year in seconds; immutable tells caches not to ask again within it.
    response.set(http::field::cache_control, "public, max-age=31536000, immutable");
    // An entity tag needs the double quotes as part of its value.
    response.set(http::field::etag, "\"" + std::string(digest) + "\"");
    response.set(http::field::content_disposition, contentDisposition(replay));
    if (head) {
        // The reply is built with the file first, so its length is already set when the body goes.
        response.body().clear(); // Content-Length stays that of the GET reply
    }
    return response;
}

} // namespace scores
