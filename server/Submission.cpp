// SPDX-License-Identifier: GPL-3.0-or-later
#include "server/Submission.h"

#include "server/FormDecoding.h"

#include <array>
#include <charconv>
#include <optional>

namespace scores {

namespace {

// Turns the body of a posted form into a Submission, or into a Refusal whose sentence says what
// was wrong. The decoded pairs are first sorted into slots numbered as in FieldNames, then the
// values are checked one after another, so the first fault found is the one reported. The slot
// numbers used further down depend on the order here, so a name moved or inserted means changing
// them too.
constexpr std::array<std::string_view, 5> FieldNames = {"user", "pass", "name", "score1", "score2"};
// A field name quoted back in a refusal is cut here and kept to printable bytes,
// so the reason stays one short line whatever was sent.
constexpr std::size_t MaxQuotedName = 32;

std::string printable(std::string_view bytes) {
    std::string out(bytes.substr(0, MaxQuotedName));
    for (char& ch : out) {
        // Where plain char is signed, bytes from 0x80 up would compare as negative and all fall
        // under 0x20; the cast keeps those from 0xA0 up unchanged.
        const auto c = static_cast<unsigned char>(ch);
        if (c < 0x20 || (c >= 0x7F && c < 0xA0)) {
            ch = '?';
        }
    }
    return out;
}

// Checks length and alphabet only. The ranges are spelled out so that the answer doesn't depend on
// the locale.
bool isCryptHash(std::string_view text) {
    if (text.size() != HashLength) {
        return false;
    }
    for (const char c : text) {
        const bool ok = c == '.' || c == '/' || (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') ||
                        (c >= 'a' && c <= 'z');
        if (!ok) {
            return false;
        }
    }
    return true;
}

// A signed 32-bit decimal as the game writes it: an optional '-' and digits.
std::optional<std::int32_t> parseInt32(std::string_view text) {
    const std::string_view digits = text.starts_with('-') ? text.substr(1) : text;
    // Refuses "", "-", "+5" and " 5" before any conversion; leading zeros pass, so "007" is 7.
    if (digits.empty() || digits.find_first_not_of("0123456789") != std::string_view::npos) {
        return std::nullopt;
    }
    std::int32_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // 2147483648 is all digits but overflows, and from_chars reports that as an error.
    if (error != std::errc{} || end != text.data() + text.size()) {
        return std::nullopt;
    }
    return value;
}

// Returns nullopt on success. score may already be overwritten when a range refusal comes back, so
// the caller must drop it then.
std::optional<Refusal> unmaskScore(std::string_view field, std::string_view text, std::int32_t mask,
                                   std::int32_t& score) {
    const auto sent = parseInt32(text);
    if (!sent) {
        return Refusal{std::string(field) + " must be a signed 32-bit whole number"};
    }
    // XOR with the same mask undoes itself: with mask 15, a score of 100 is sent as 107, and 107 ^
    // 15 is 100 again. A mask with the top bit set makes the sent number negative, hence the
    // signed parse.
    const auto bits = static_cast<std::uint32_t>(*sent) ^ static_cast<std::uint32_t>(mask);
    score = static_cast<std::int32_t>(bits);
    if (score < 0 || score > MaxScore) {
        return Refusal{std::string(field) + " is not a score from 0 to " +
                       std::to_string(MaxScore)};
    }
    return std::nullopt;
}

} // namespace

std::variant<Submission, Refusal> Submission::fromForm(std::string_view body,
                                                       const TransportMasks& masks) {
    auto fields = decodeForm(body);
    if (!fields) {
        return Refusal{"The form holds a '%' that is not followed by two hexadecimal digits"};
    }
    std::array<std::optional<std::string>, FieldNames.size()> values;
    for (auto& field : *fields) {
        std::size_t index = 0;
        while (index < FieldNames.size() && FieldNames[index] != field.name) {
            ++index;
        }
        if (index == FieldNames.size()) {
            return Refusal{"Unknown field \"" + printable(field.name) + "\""};
        }
        if (values[index]) {
            // The name equals an entry of FieldNames here, so it needs no printable().
            return Refusal{"Field " + field.name + " is given more than once"};
        }
        values[index] = std::move(field.value);
    }
    // An empty value still fills its slot and is left to the length checks below. Past this loop
    // each slot holds a value, which the dereferences rely on.
    for (std::size_t i = 0; i < FieldNames.size(); ++i) {
        if (!values[i]) {
            return Refusal{"Field " + std::string(FieldNames[i]) + " is missing"};
        }
    }

    Submission s;
    s.user = std::move(*values[0]);
    s.passHash = std::move(*values[1]);
    s.realName = std::move(*values[2]);
    if (s.user.empty() || s.user.size() > MaxUserBytes) {
        return Refusal{"user must be 1 to " + std::to_string(MaxUserBytes) + " bytes long"};
    }
    if (!isCryptHash(s.passHash)) {
        // The 13 is written out while isCryptHash compares with HashLength; change both together.
        return Refusal{"pass must be 13 characters from the crypt alphabet ./0-9A-Za-z"};
    }
    if (s.realName.empty() || s.realName.size() > MaxRealNameBytes) {
        return Refusal{"name must be 1 to " + std::to_string(MaxRealNameBytes) + " bytes long"};
    }
    if (auto refusal = unmaskScore("score1", *values[3], masks.score1, s.score1)) {
        return *refusal;
    }
    if (auto refusal = unmaskScore("score2", *values[4], masks.score2, s.score2)) {
        return *refusal;
    }
    return s;
}

} // namespace scores
