// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "server/Replies.h"
#include "server/Storage.h"

#include <optional>
#include <string>
#include <string_view>

namespace scores {

// Stored replays are served under /replays/<digest>.skreplay: the lower-case
// hex SHA-256 of the file, so that an address always means the same bytes.
inline constexpr std::string_view ReplaysFolder = "/replays/";
inline constexpr std::string_view ReplaySuffix = ".skreplay";

// The address of the replay with this digest.
std::string replayAddress(std::string_view digest);

// The digest a path names, when it is one of a replay's addresses.
std::optional<std::string> digestOf(std::string_view path);

// The lower-case hex SHA-256 of file.
std::string replayDigest(std::string_view file);

// The name a download is saved under, skarrow-game1-<player>-<score>.skreplay:
// in ASCII, every byte that is not a letter, a digit, '.', '-' or '_' given as
// '_'; or the Latin-1 name itself.
std::string downloadName(const StoredReplay& replay, bool ascii);

// The Content-Disposition of a download: the ASCII name, and the real one as
// filename* (RFC 6266, RFC 8187: percent-encoded UTF-8).
std::string contentDisposition(const StoredReplay& replay);

// A stored replay's reply: the file as sent, cacheable for good since its
// address names its bytes; without the body for HEAD.
Response replayReply(const StoredReplay& replay, std::string_view digest, unsigned version,
                     bool keepAlive, bool head);

} // namespace scores
