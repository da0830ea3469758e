// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "common/Protocol.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

namespace scores {

using scoresend::MaxScore;
inline constexpr std::size_t MaxUserBytes = 20;
inline constexpr std::size_t MaxRealNameBytes = 50;
inline constexpr std::size_t HashLength = 13;

// The XOR masks both scores travel under; they must be the game's.
struct TransportMasks {
    std::int32_t score1 = 0;
    std::int32_t score2 = 0;
};

// Why a form was refused, in one line for the 400 reply.
struct Refusal {
    std::string reason;
};

// One checked submission: names as Latin-1 bytes, scores unmasked.
struct Submission {
    std::string user;
    std::string passHash;
    std::string realName;
    std::int32_t score1 = 0;
    std::int32_t score2 = 0;

    // Decodes the game's form body (user, pass, name, score1, score2, each exactly
    // once) and checks every field; the first fault found is the refusal.
    static std::variant<Submission, Refusal> fromForm(std::string_view body,
                                                      const TransportMasks& masks);
};

} // namespace scores
