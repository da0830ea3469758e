#include "store/Password.h"

#include "store/Codecs.h"

#include <gtest/gtest.h>
#include <sodium.h>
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

// A hand-edited hash matches nothing: a changed byte, a truncation, or other
// cost limits than the ones this program writes.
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

// Only the cost limits this program writes are checked, so a hand-edited
// string cannot make sign-in spend minutes or gigabytes; a real hash with
// other limits is refused even for its own password.
TEST(Password, HashWithOtherCostLimitsIsRefused) {
    ASSERT_GE(sodium_init(), 0);
    char cheap[crypto_pwhash_STRBYTES];
    ASSERT_EQ(
        crypto_pwhash_str(cheap, "abc", 3, crypto_pwhash_OPSLIMIT_MIN, crypto_pwhash_MEMLIMIT_MIN),
        0);
    ASSERT_EQ(crypto_pwhash_str_verify(cheap, "abc", 3), 0);
    EXPECT_FALSE(PasswordMatches(cheap, "abc"));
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
