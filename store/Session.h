// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "store/Codecs.h"
#include "store/ScoreFile.h"

#include <cstdint>
#include <string>

namespace store {

// What the game and Submit windows need of the Ready Room: the signed-in
// player as typed in its two fields, its score file, and the way back to it.
class Session {
public:
    virtual ~Session() = default;

    // Latin-1 bytes of the user-name and password fields, read afresh on every call.
    virtual std::string userName() const = 0;
    virtual std::string password() const = 0;
    virtual ScoreFile& scores() = 0;
    // Shows the Ready Room (its show handler runs).
    virtual void showReadyRoom() = 0;
};

// The current player's best score stored under key ("Score1" or "Score2"),
// unsealed with mask: 0 for a missing, damaged or foreign value.
inline std::int32_t ReadBest(Session& session, const char* key, std::int32_t mask) {
    const std::string user = session.userName();
    return UnsealScore(session.scores().ReadString(user, key, "0"), mask, user);
}

} // namespace store
