#pragma once

#include <string>

namespace store {

class ScoreFile;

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

} // namespace store
