// SPDX-License-Identifier: GPL-3.0-or-later
#include "submit/UDESCryp.h"

#include <cctype>
#include <crypt.h>
#include <cstdio>
#include <gtest/gtest.h>
#include <memory>
#include <random>
#include <string>

using scoresend::TDESCrypt;

namespace {

constexpr std::string_view Alphabet =
    "./0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";

// The system's crypt(3) (libxcrypt). It takes each key byte shifted left by
// one, so bit 7 drops out there too, but it stops at a zero byte and accepts
// only two salt characters from the alphabet.
std::string SystemCrypt(const std::string& key, const std::string& salt) {
    const auto data = std::make_unique<crypt_data>();
    const char* hash = crypt_r(key.c_str(), salt.c_str(), data.get());
    return hash != nullptr ? hash : "";
}

std::string Hash(const std::string& input, const std::string& salt) {
    TDESCrypt crypt;
    crypt.SetInput(input);
    crypt.SetSalt(salt);
    EXPECT_TRUE(crypt.Execute());
    return crypt.Output();
}

std::string Printable(const std::string& bytes) {
    std::string out;
    for (const char ch : bytes) {
        char hex[5];
        std::snprintf(hex, sizeof hex, "\\x%02X", static_cast<unsigned char>(ch));
        out += hex;
    }
    return out;
}

} // namespace

TEST(TDESCrypt, MatchesTheSystemCryptOnRandomInputsAndSalts) {
    // For up to 8 bytes and a salt from the alphabet, Output is crypt(3)'s
    // hash; longer input counts with its first 8 bytes, bit 7 never counts.
    std::mt19937 random(20240611);
    std::uniform_int_distribution<int> length(1, 10);
    std::uniform_int_distribution<int> byte(1, 255);
    std::uniform_int_distribution<std::size_t> saltChar(0, Alphabet.size() - 1);
    int highBitInputs = 0;
    for (int i = 0; i < 10'000; ++i) {
        std::string input(static_cast<std::size_t>(length(random)), '\0');
        for (char& c : input) {
            c = static_cast<char>(byte(random));
        }
        const std::string salt{Alphabet[saltChar(random)], Alphabet[saltChar(random)]};

        const std::string hash = Hash(input, salt);
        ASSERT_EQ(hash, SystemCrypt(input, salt))
            << "input " << Printable(input) << " salt " << salt;

        std::string lowBits = input;
        for (char& c : lowBits) {
            c = static_cast<char>(c & 0x7f);
        }
        if (lowBits != input) {
            ++highBitInputs;
            // Cleared to 0x00, a byte 0x80 would end crypt(3)'s key early.
            if (lowBits.find('\0') == std::string::npos) {
                ASSERT_EQ(hash, SystemCrypt(lowBits, salt))
                    << "input " << Printable(input) << " salt " << salt;
            }
        }
    }
    EXPECT_GT(highBitInputs, 5'000);
}

struct EdgeCase {
    const char* rule;
    std::string input;
    std::string salt;
    // Output is prefix + characters 3 to 13 of crypt(referenceKey, referenceSalt),
    // or empty when referenceKey is.
    std::string referenceKey;
    std::string referenceSalt;
    std::string prefix;
};

void PrintTo(const EdgeCase& c, std::ostream* out) {
    *out << c.rule;
}

class TDESCryptEdge : public testing::TestWithParam<EdgeCase> {};

TEST_P(TDESCryptEdge, GivesTheOutputOfTheRule) {
    // The component's own edges: cutting, salt mapping and echo, one-character
    // and empty salts, empty input, bit 7.
    const EdgeCase& c = GetParam();
    const std::string expected =
        c.referenceKey.empty() ? std::string()
                               : c.prefix + SystemCrypt(c.referenceKey, c.referenceSalt).substr(2);
    EXPECT_EQ(Hash(c.input, c.salt), expected) << c.rule;
}

INSTANTIATE_TEST_SUITE_P(
    Rules, TDESCryptEdge,
    testing::Values(
        EdgeCase{"eight bytes", "abcdefgh", "Zq", "abcdefgh", "Zq", "Zq"},
        EdgeCase{"ten bytes count as their first eight", "abcdefghXY", "Zq", "abcdefgh", "Zq",
                 "Zq"},
        EdgeCase{"0xE9 hashes like 'i'", "p\xE9n", "Zq", "pin", "Zq", "Zq"},
        EdgeCase{"0x80 counts as a zero byte and the input goes on", "\x80pw", "ab", "\x80pw", "ab",
                 "ab"},
        EdgeCase{"empty input", "", "Zq", "", "", ""},
        EdgeCase{"empty input under an empty salt", "", "", "", "", ""},
        EdgeCase{"one-character salt", "secret", "Z", "secret", "Z.", "ZZ"},
        EdgeCase{"blank and '!' count as '.'", "secret", " !", "secret", "..", " !"},
        EdgeCase{"'{' counts as '.', ':' as 'A'", "secret", "{:", "secret", ".A", "{:"},
        EdgeCase{"'@' counts as 'G', '[' as 'a'", "secret", "@[", "secret", "Ga", "@["},
        EdgeCase{"'`' counts as 'f', 0xFF as '.'", "secret", "`\xFF", "secret", "f.", "`\xFF"},
        EdgeCase{"only two salt characters count", "secret", "Zqrstuvwxyz", "secret", "Zq", "Zq"},
        EdgeCase{"an empty salt hashes as '..'", "secret", "", "secret", "..", ".."},
        EdgeCase{"'&&' hashes as '..' and is echoed", "secret", "&&", "secret", "..", "&&"}),
    [](const testing::TestParamInfo<EdgeCase>& info) {
        std::string name;
        for (const char c : std::string_view(info.param.rule)) {
            name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
        }
        return name;
    });

TEST(TDESCrypt, CutsInputAndSaltToEightBytesOnAssignment) {
    // Assigning keeps at most the first 8 bytes; Output is untouched until Execute.
    TDESCrypt crypt;
    EXPECT_EQ(crypt.Output(), "");
    crypt.SetInput("abcdefghij");
    crypt.SetSalt("Zq3456789");
    EXPECT_EQ(crypt.Input(), "abcdefgh");
    EXPECT_EQ(crypt.Salt(), "Zq345678");
    EXPECT_EQ(crypt.Output(), "");

    crypt.Execute();
    const std::string first = crypt.Output();
    crypt.SetInput("other");
    crypt.SetSalt("ab");
    EXPECT_EQ(crypt.Output(), first);
}

TEST(TDESCrypt, GivesTheSameHashForASaltAfterAnotherSaltWasApplied) {
    // Salt A, then B, then A again: the tables follow the applied salt both ways.
    const std::string a1 = Hash("password", "Zq");
    EXPECT_EQ(scoresend::UDESCryp::AppliedSalt(), "Zq");
    const std::string b = Hash("password", "./");
    EXPECT_EQ(scoresend::UDESCryp::AppliedSalt(), "./");
    const std::string a2 = Hash("password", "Zq");

    EXPECT_EQ(a1, SystemCrypt("password", "Zq"));
    EXPECT_EQ(b, SystemCrypt("password", "./"));
    EXPECT_EQ(a2, a1);
}

TEST(TDESCrypt, LeavesTheAppliedSaltAloneForAnEmptyInput) {
    // An empty Input computes nothing: the applied salt and its mask stay.
    Hash("password", "Zq");
    const std::uint32_t mask = scoresend::UDESCryp::AppliedSaltMask();
    EXPECT_EQ(Hash("", "ab"), "");
    EXPECT_EQ(scoresend::UDESCryp::AppliedSalt(), "Zq");
    EXPECT_EQ(scoresend::UDESCryp::AppliedSaltMask(), mask);
}

struct SaltValueCase {
    char character;
    std::uint32_t value;
};

TEST(TDESCrypt, MapsEverySaltByteToItsSixBitValue) {
    // c >= 'a': c - 59; c >= 'A': c - 53; else c - 46; on 8 bits, and a
    // result outside 0..63 is 0. The first salt byte fills mask bits 0..5,
    // the second bits 6..11.
    const SaltValueCase cases[] = {{'.', 0},    {'/', 1},    {'0', 2},    {'9', 11},   {'A', 12},
                                   {'Z', 37},   {'a', 38},   {'z', 63},   {':', 12},   {'@', 18},
                                   {'[', 38},   {'`', 43},   {'{', 0},    {'-', 0},    {' ', 0},
                                   {'\x01', 0}, {'\x7f', 0}, {'\x80', 0}, {'\xC1', 0}, {'\xFF', 0}};
    for (const auto& c : cases) {
        Hash("x", std::string{c.character, 'z'});
        EXPECT_EQ(scoresend::UDESCryp::AppliedSaltMask(), c.value | 63u << 6)
            << "first byte " << Printable(std::string(1, c.character));
        Hash("x", std::string{'z', c.character});
        EXPECT_EQ(scoresend::UDESCryp::AppliedSaltMask(), 63u | c.value << 6)
            << "second byte " << Printable(std::string(1, c.character));
    }
    Hash("x", "z");
    EXPECT_EQ(scoresend::UDESCryp::AppliedSalt(), std::string("z\0", 2));
    EXPECT_EQ(scoresend::UDESCryp::AppliedSaltMask(), 63u);
}
