// SPDX-License-Identifier: GPL-3.0-or-later
#include "store/StoreConstants.h"

#include "store/Codecs.h"

#include <cstdint>
#include <gtest/gtest.h>
#include <string>

using namespace store;

namespace {

// The masks the score page applies on the wire (the submission's defaults);
// a stored best must not be readable with them.
constexpr std::int32_t TransportMasks[] = {0x2A5C3E71, 0x1D6B4F29};

constexpr bool Bit31Clear(std::int32_t v) {
    return (static_cast<std::uint32_t>(v) & 0x80000000u) == 0;
}

} // namespace

// Masks and seeds keep bit 31 clear, so every sealed text is a non-negative integer.
TEST(StoreConstants, MasksAndSeedsKeepBit31Clear) {
    for (const std::int32_t v : {Score1Mask, Score2Mask, Score1Seed, Score2Seed})
        EXPECT_TRUE(Bit31Clear(v)) << std::hex << v;
}

// A seed unsealed with its own mask fails the check, so a new account's best reads 0.
TEST(StoreConstants, SeedXorMaskFailsTheCheck) {
    EXPECT_FALSE(CheckDigit(Score1Seed ^ Score1Mask));
    EXPECT_FALSE(CheckDigit(Score2Seed ^ Score2Mask));
}

// The two games' masks differ from each other and from the transport masks.
TEST(StoreConstants, MasksAreDistinctFromEachOtherAndFromTheWire) {
    EXPECT_NE(Score1Mask, Score2Mask);
    for (const std::int32_t wire : TransportMasks) {
        EXPECT_NE(Score1Mask, wire);
        EXPECT_NE(Score2Mask, wire);
    }
}

// The seeded texts written at account creation read back as 0 for any user name.
TEST(StoreConstants, NewAccountsStartWithBestZero) {
    for (const std::string user :
         {"A", "Ab", "abc", "Pilot", "\xE9t\xE9", "zzzzzzzzzzzzzzzzzzzz"}) {
        EXPECT_EQ(UnsealScore(SeedScore(user, Score1Seed), Score1Mask, user), 0) << user;
        EXPECT_EQ(UnsealScore(SeedScore(user, Score2Seed), Score2Mask, user), 0) << user;
        EXPECT_EQ(SeedScore(user, Score1Seed), IntToText(UserKey(user) ^ Score1Seed));
    }
}

// The factor keeps five-byte passwords exact and four-byte ones in fixed form.
TEST(StoreConstants, PasswordFactorKeepsTheExpansionExact) {
    ASSERT_GT(PasswordFactor, 0);
    const long double largestFive = FStrToFloat("\xFF\xFF\xFF\xFF\xFF");
    const long double product = largestFive * PasswordFactor;
    EXPECT_LT(product, 18446744073709551616.0L); // below 2^64: every integer is exact
    EXPECT_EQ(static_cast<unsigned long long>(product),
              1255255255255255ull * static_cast<unsigned long long>(PasswordFactor));
    EXPECT_EQ(EncodePassword("\xFF\xFF\xFF\xFF", ".").find('E'), std::string::npos);
}
