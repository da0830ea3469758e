// SPDX-License-Identifier: GPL-3.0-or-later
#include "submit/UDESCryp.h"

#include <crypt.h>
#include <gtest/gtest.h>
#include <memory>
#include <string>

namespace UDESCryp = scoresend::UDESCryp;

// Alone in its program: it must see the process-wide state before any hash.
TEST(TDESCryptFirstUse, BuildsTheTablesOnceOnTheFirstHashEvenUnderTheInitialSalt) {
    // The tables start unbuilt with "&&" and mask 0 applied; an empty Input
    // builds nothing; the first real hash builds them once, and under "&&"
    // hashes with mask 0, like "..".
    EXPECT_EQ(UDESCryp::TablesBuilt(), 0);
    EXPECT_EQ(UDESCryp::AppliedSalt(), "&&");
    EXPECT_EQ(UDESCryp::AppliedSaltMask(), 0u);

    scoresend::TDESCrypt crypt;
    crypt.SetSalt("Zq");
    EXPECT_TRUE(crypt.Execute());
    EXPECT_EQ(crypt.Output(), "");
    EXPECT_EQ(UDESCryp::TablesBuilt(), 0);
    EXPECT_EQ(UDESCryp::AppliedSalt(), "&&");

    crypt.SetInput("secret");
    crypt.SetSalt("&&");
    EXPECT_TRUE(crypt.Execute());
    const auto data = std::make_unique<crypt_data>();
    EXPECT_EQ(crypt.Output(), "&&" + std::string(crypt_r("secret", "..", data.get())).substr(2));
    EXPECT_EQ(UDESCryp::TablesBuilt(), 1);
    EXPECT_EQ(UDESCryp::AppliedSaltMask(), 0u);

    scoresend::TDESCrypt other;
    other.SetInput("secret");
    other.SetSalt("Zq");
    other.Execute();
    EXPECT_EQ(other.Output(), crypt_r("secret", "Zq", data.get()));
    EXPECT_EQ(UDESCryp::TablesBuilt(), 1);
}
