// SPDX-License-Identifier: GPL-3.0-or-later
#include "store/Password.h"

#include "store/Codecs.h"

#include <gtest/gtest.h>
#include <string>

using namespace store;

// One Argon2id hash shared by the suite: each costs tens of milliseconds.
class PasswordTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { stored_ = HashPassword("abcde"); }
    static std::string stored_;
};

std::string PasswordTest::stored_;

// A stored Argon2id string matches its own password only, letter case
// included, and two hashes of one password differ (each has its own salt).
TEST_F(PasswordTest, HashMatchesOnlyItsOwnPassword) {
    EXPECT_TRUE(stored_.starts_with("$argon2id$"));
    EXPECT_TRUE(PasswordMatches(stored_, "abcde"));
    EXPECT_FALSE(PasswordMatches(stored_, "ABCDE"));

    const std::string again = HashPassword("abcde");
    EXPECT_NE(again, stored_);
    EXPECT_TRUE(PasswordMatches(again, "abcde"));
}

// Five-byte passwords that share one legacy text are told apart by the hash.
TEST_F(PasswordTest, HashSeparatesPasswordsTheLegacyTextConfuses) {
    ASSERT_EQ(EncodePassword("abcdd"), EncodePassword("abcde"));
    EXPECT_FALSE(PasswordMatches(stored_, "abcdd"));
}

// A hand-edited hash matches nothing: a changed byte, a truncation, or a
// changed cost.
TEST_F(PasswordTest, EditedHashMatchesNothing) {
    std::string edited = stored_;
    edited.back() = edited.back() == 'A' ? 'B' : 'A';
    EXPECT_FALSE(PasswordMatches(edited, "abcde"));
    EXPECT_FALSE(PasswordMatches(stored_.substr(0, stored_.size() - 5), "abcde"));

    std::string costly = stored_;
    const auto t = costly.find(",t=");
    ASSERT_NE(t, std::string::npos);
    costly.replace(t, 4, ",t=9");
    EXPECT_FALSE(PasswordMatches(costly, "abcde"));
}

namespace {

struct StoredCase {
    const char* name;
    std::string stored; // made with crypto_pwhash_str_alg for "abc"
    bool matches;       // for "abc"
    bool needsRehash;   // once it has matched
};

void PrintTo(const StoredCase& c, std::ostream* os) {
    *os << c.name;
}

class StoredCosts : public ::testing::TestWithParam<StoredCase> {};

} // namespace

// Argon2id strings with other costs than this program writes sign in up to
// the caps (a libsodium upgrade may change its interactive level) and are
// then due for a new hash; a cost above a cap is refused before any hashing,
// even for its own password, so a hand-edited string cannot make sign-in
// spend minutes or gigabytes.
TEST_P(StoredCosts, MatchesUpToTheCapsAndAsksForARehash) {
    const StoredCase& c = GetParam();
    EXPECT_EQ(PasswordMatches(c.stored, "abc"), c.matches);
    EXPECT_FALSE(PasswordMatches(c.stored, "abd"));
    if (c.matches)
        EXPECT_EQ(PasswordNeedsRehash(c.stored), c.needsRehash);
}

INSTANTIATE_TEST_SUITE_P(
    Fixtures, StoredCosts,
    ::testing::Values(StoredCase{"LeastMemoryOnePass",
                                 "$argon2id$v=19$m=8,t=1,p=1$t7FERSDpJYjiywhUqu5Zsw$"
                                 "JCfpfsGfhL4ljcr0x4wAtQemuUWcliLRSvlvp5copXk",
                                 true, true},
                      StoredCase{"LessMemoryMorePasses",
                                 "$argon2id$v=19$m=16384,t=3,p=1$QM+VyrIu9edlggwSrPG5rQ$"
                                 "OPp35m3crWK9QQoBS7wb+AQfmhiwNSBZ/xvDuOaF9G8",
                                 true, true},
                      StoredCase{"InteractiveMemoryOnePass",
                                 "$argon2id$v=19$m=65536,t=1,p=1$sA5MrfwNasdmzA2YjDHUnw$"
                                 "inM2uBT82L6YLHwCrQD72KDv/WHDJ1SDF6eb2vfZK40",
                                 true, true},
                      StoredCase{"PassesAtTheCap",
                                 "$argon2id$v=19$m=8,t=8,p=1$jbMsDr0ooVjkSAhjE/8e1Q$"
                                 "eNKaybSgUPMyp6aCvmrTRkY3xq6TQjjypNZnvY4frDY",
                                 true, true},
                      StoredCase{"PassesOverTheCap",
                                 "$argon2id$v=19$m=8,t=9,p=1$NQ4nvDvk4JwQY1FgHGBs8A$"
                                 "7znfAxWWE0/gi8Qfy7Io0KsQC/M0UL3y7IeVyp6fMy8",
                                 false, false},
                      StoredCase{"MemoryOverTheCap",
                                 "$argon2id$v=19$m=262145,t=1,p=1$jSivEvGGVv0UBj9DJEEmqQ$"
                                 "IYnRRqZjd0KtIVMgatjknj2950sCufNQc53Y+lUjvPA",
                                 false, false}),
    [](const ::testing::TestParamInfo<StoredCase>& info) { return std::string(info.param.name); });

// A hash made as this program makes it now needs nothing; the legacy text
// always needs a new hash.
TEST_F(PasswordTest, OnlyLegacyTextAndOtherCostsAreDueForANewHash) {
    EXPECT_FALSE(PasswordNeedsRehash(stored_));
    EXPECT_TRUE(PasswordNeedsRehash(EncodePassword("abc")));
}

// The EncodePassword form of older files still signs in; "vacant" and other
// text never does.
TEST(Password, LegacyTextStillMatches) {
    EXPECT_TRUE(PasswordMatches(EncodePassword("abc"), "abc"));
    EXPECT_FALSE(PasswordMatches(EncodePassword("abc"), "abd"));
    EXPECT_TRUE(PasswordMatches(EncodePassword("abcde"), "abcdd")); // the legacy collision
    EXPECT_FALSE(PasswordMatches("vacant", "vacant"));
    EXPECT_FALSE(PasswordMatches("", "abc"));
    EXPECT_FALSE(PasswordMatches("$argon2id$garbage", "abc"));
}
