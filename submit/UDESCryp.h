// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace scoresend {

// The traditional DES-based crypt(3) password hash as a small component:
// call SetInput, then SetSalt, then Execute, and read Output. Texts are bytes.
//
// Every instance shares one set of lookup tables and the salt applied to
// them, so two hashes must never run at the same time (one thread only).
// A plain class: the window that uses it holds it for the whole run.
class TDESCrypt {
public:
    const std::string& Input() const { return input_; }
    // Keeps at most the first 8 bytes; computes nothing.
    void SetInput(std::string_view value);

    const std::string& Salt() const { return salt_; }
    // Keeps at most the first 8 bytes; only the first two take part in the hash.
    void SetSalt(std::string_view value);

    // The result of the last Execute; empty until then.
    const std::string& Output() const { return output_; }

    // Output becomes the 13-byte hash of Input under Salt: the two salt bytes
    // (the first one twice for a one-byte Salt, ".." for an empty one) and 11
    // characters of the crypt alphabet. An empty Input gives an empty Output
    // and touches nothing else. Always returns true.
    bool Execute();

private:
    std::string input_;
    std::string salt_;
    std::string output_;
};

// The process-wide state behind every TDESCrypt, readable for tests.
namespace UDESCryp {

// Zero until the first hash of a non-empty Input has built the lookup tables.
int TablesBuilt();
// The two salt bytes the tables reflect; "&&" before any salt was applied.
std::string AppliedSalt();
// The 12-bit salt mask the tables reflect: bit i swaps expansion outputs i and i + 24.
std::uint32_t AppliedSaltMask();

} // namespace UDESCryp

} // namespace scoresend
