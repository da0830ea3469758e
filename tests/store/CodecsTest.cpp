// SPDX-License-Identifier: GPL-3.0-or-later
#include "store/Codecs.h"

#include "store/StoreConstants.h"
#include "support/TempDir.h"

#include <clocale>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <limits>
#include <optional>
#include <string>
#include <vector>

using testing_support::TempDir;
using testing_support::WriteBytes;

using namespace store;

// glibc's newlocale keeps the parsed LOCPATH of every call (three small blocks
// per test that sets LOCPATH); the program itself never sets it.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:__argz_add_sep\n";
}

namespace {

// Sets environment variables for one test and puts the old values back.
class EnvOverride {
public:
    void Set(const char* name, const char* value) {
        const char* old = std::getenv(name);
        saved_.push_back({name, old ? std::optional<std::string>(old) : std::nullopt});
        if (value)
            ::setenv(name, value, 1);
        else
            ::unsetenv(name);
    }
    ~EnvOverride() {
        for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
            if (it->second)
                ::setenv(it->first.c_str(), it->second->c_str(), 1);
            else
                ::unsetenv(it->first.c_str());
        }
    }

private:
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

} // namespace

// ---------------------------------------------------------------- FStrToFloat

// "1" followed by each byte's code in three digits, read as an exact integer.
TEST(FStrToFloat, SpellsOneThenEachByteCodeInThreeDigits) {
    const std::pair<std::string, long double> cases[] = {
        {"", 1.0L},
        {"A", 1065.0L},
        {"abc", 1097098099.0L},
        {std::string(1, '\0'), 1000.0L},
        {"\xE9", 1233.0L},
        {"\xFF\xFF\xFF\xFF\xFF", 1255255255255255.0L},
        {"\xFF\xFF\xFF\xFF\xFF\xFF", 1255255255255255255.0L},
        // 22 digits: rounded to the nearest 64-bit mantissa, as the literal is.
        {"AAAAAAA", 1065065065065065065065.0L},
    };
    for (const auto& [text, value] : cases)
        EXPECT_EQ(FStrToFloat(text), value) << text;
}

// Text long enough to leave the range of the type gives infinity, written "INF".
TEST(FStrToFloat, OverlongTextOverflowsToInfinity) {
    const long double x = FStrToFloat(std::string(2000, 'A'));
    EXPECT_EQ(x, std::numeric_limits<long double>::infinity());
    EXPECT_EQ(RealToText(x, "."), "INF");
}

// ----------------------------------------------------------------- RealToText

// 15 significant digits rounded half-up, fixed form for 1 to 15 whole digits
// and down to 0.0001, scientific otherwise, with the separator given.
TEST(RealToText, RoundsToFifteenDigitsAndPicksTheForm) {
    struct Case {
        long double x;
        const char* withPoint;
        const char* withComma;
    };
    const Case cases[] = {
        {0.0L, "0", "0"},
        {-0.0L, "0", "0"},
        {1234567890.0L, "1234567890", "1234567890"},
        {999999999999999.0L, "999999999999999", "999999999999999"},
        {100000000000000.0L, "100000000000000", "100000000000000"},
        {1000000000000000.0L, "1E15", "1E15"},
        {1000000000000004.0L, "1E15", "1E15"},
        {1234567890123456.0L, "1.23456789012346E15", "1,23456789012346E15"},
        {1234567890123449.0L, "1.23456789012345E15", "1,23456789012345E15"},
        // A 16th digit of exactly 5 rounds up, not to even.
        {1234567890123445.0L, "1.23456789012345E15", "1,23456789012345E15"},
        {9999999999999995.0L, "1E16", "1E16"},
        {12345678901234567.0L, "1.23456789012346E16", "1,23456789012346E16"},
        // The carry out of the first digit moves a fixed value into the scientific form.
        {999999999999999.5L, "1E15", "1E15"},
        {18446744073709551616.0L, "1.84467440737096E19", "1,84467440737096E19"},
        {7.5L, "7.5", "7,5"},
        {0.5L, "0.5", "0,5"},
        {0.0001L, "0.0001", "0,0001"},
        {0.00099999999999999999L, "0.001", "0,001"},
        {0.00001L, "1E-5", "1E-5"},
        {0.000015L, "1.5E-5", "1,5E-5"},
        {-2.5L, "-2.5", "-2,5"},
        {-1000000000000000.0L, "-1E15", "-1E15"},
        {std::numeric_limits<long double>::max(), "1.18973149535723E4932", "1,18973149535723E4932"},
        {std::numeric_limits<long double>::denorm_min(), "3.64519953188247E-4951",
         "3,64519953188247E-4951"},
        {-std::numeric_limits<long double>::infinity(), "-INF", "-INF"},
        {std::numeric_limits<long double>::quiet_NaN(), "NAN", "NAN"}};
    for (const Case& c : cases) {
        EXPECT_EQ(RealToText(c.x, "."), c.withPoint);
        EXPECT_EQ(RealToText(c.x, ","), c.withComma);
    }
}

// Without a regional number format the separator is ".", also when the
// environment names a locale that does not exist.
TEST(RealToText, FallsBackToAPointWithoutARegionalFormat) {
    for (const char* name : {"C", "xx_NOWHERE.UTF-8"}) {
        EnvOverride env;
        env.Set("LC_ALL", name);
        EXPECT_EQ(SystemDecimalSeparator(), ".") << name;
        EXPECT_EQ(RealToText(2.5L), "2.5") << name;
    }
}

namespace {

// A locale whose only definition is a comma as decimal separator, over a
// seven-bit character map, built with the C library's localedef into dir;
// false when it cannot be built here.
bool BuildCommaLocale(const std::filesystem::path& dir) {
    WriteBytes(dir / "comma.def",
               "LC_NUMERIC\ndecimal_point \"<U002C>\"\nthousands_sep \"<U002E>\"\n"
               "grouping 3;3\nEND LC_NUMERIC\n");
    std::string charmap = "<code_set_name> SEVENBIT\nCHARMAP\n";
    constexpr char Hex[] = "0123456789ABCDEF";
    for (int c = 0; c < 128; ++c) {
        const std::string hex{Hex[c >> 4], Hex[c & 15]};
        charmap += "<U00" + hex + "> \\x" + hex + "\n";
    }
    charmap += "END CHARMAP\n";
    WriteBytes(dir / "sevenbit.cm", charmap);
    // The output is a path, never a bare name: a bare name would go into the
    // system's locale archive. -c because the other categories are missing on
    // purpose, which also makes localedef exit 1.
    const std::string command = "localedef -c -i '" + (dir / "comma.def").string() + "' -f '" +
                                (dir / "sevenbit.cm").string() + "' '" +
                                (dir / "xx_COMMA").string() + "' >/dev/null 2>&1";
    [[maybe_unused]] const int status = std::system(command.c_str());
    return std::filesystem::exists(dir / "xx_COMMA" / "LC_NUMERIC");
}

} // namespace

// The regional separator comes from the environment, and numbers are never
// read or written through the global locale, which the application sets
// from the same environment at start.
TEST(RealToText, TakesTheRegionalSeparatorWithoutUsingTheGlobalLocale) {
    TempDir locales;
    if (!BuildCommaLocale(locales.path()))
        GTEST_SKIP() << "localedef cannot build a locale here";
    EnvOverride env;
    env.Set("LOCPATH", locales.path().c_str());
    env.Set("LC_ALL", "xx_COMMA");

    EXPECT_EQ(SystemDecimalSeparator(), ",");
    EXPECT_STREQ(std::setlocale(LC_NUMERIC, nullptr), "C");
    EXPECT_EQ(RealToText(2.5L), "2,5");
    EXPECT_EQ(RealToText(1234567890.0L), "1234567890"); // no thousands separator
    EXPECT_EQ(EncodePassword("abcde"), "4,05926296667037E16");

    ASSERT_NE(std::setlocale(LC_ALL, ""), nullptr);
    ASSERT_STREQ(std::localeconv()->decimal_point, ",");
    EXPECT_EQ(RealToText(2.5L, "."), "2.5");
    EXPECT_EQ(FStrToFloat("AAAAAAA"), 1065065065065065065065.0L);
    EXPECT_EQ(UserKey("abc"), 1097098099);
    std::int32_t v = 0;
    EXPECT_TRUE(TryParseInt32(" -1234", v));
    EXPECT_EQ(v, -1234);
    std::setlocale(LC_ALL, "C");
}

// -------------------------------------------------------------- TryParseInt32

// Decimal, leading spaces and one sign allowed, nothing after the digits,
// the whole signed 32-bit range and no further.
TEST(TryParseInt32, ReadsASigned32BitDecimalWithLeadingBlanks) {
    const std::pair<const char*, std::optional<std::int32_t>> cases[] = {
        {"0", 0},
        {"123", 123},
        {"   42", 42},
        {"-7", -7},
        {"+7", 7},
        {" -0", 0},
        {"000123", 123},
        {"2147483647", INT32_MAX},
        {"-2147483648", INT32_MIN},
        {"2147483648", std::nullopt},
        {"-2147483649", std::nullopt},
        {"99999999999999999999999", std::nullopt},
        {"", std::nullopt},
        {"   ", std::nullopt},
        {"-", std::nullopt},
        {"+-1", std::nullopt},
        {"12 ", std::nullopt},
        {"1a", std::nullopt},
        {"1.5", std::nullopt},
        {"$10", std::nullopt},
        {"- 1", std::nullopt}};
    for (const auto& [text, expected] : cases) {
        std::int32_t value = 77;
        EXPECT_EQ(TryParseInt32(text, value), expected.has_value()) << '"' << text << '"';
        EXPECT_EQ(value, expected.value_or(77)) << '"' << text << '"'; // untouched on failure
    }
}

// -------------------------------------------------------- UserKey, passwords

// The key is "1" and the three-digit codes of the first three bytes.
TEST(UserKey, SpellsTheFirstThreeBytes) {
    const std::pair<std::string, std::int32_t> cases[] = {{"abc", 1097098099},
                                                          {"A", 1065},
                                                          {"Ab", 1065098},
                                                          {"", 1},
                                                          {"Pilot", 1080105108},
                                                          {"Pilgrim", 1080105108},
                                                          {"PILOT", 1080073076},
                                                          {"\xE9t\xE9", 1233116233},
                                                          {"\xFF\xFF\xFF\xFF", 1255255255}};
    for (const auto& [userName, key] : cases)
        EXPECT_EQ(UserKey(userName), key) << userName;
}

// Three- and four-byte passwords are plain integers; five bytes give the
// scientific form, so the regional separator and rounding show in the text.
TEST(EncodePassword, WritesTheScaledExpansion) {
    EXPECT_EQ(EncodePassword("abc", "."), "40592629663");
    EXPECT_EQ(EncodePassword("abc", ","), "40592629663");
    EXPECT_EQ(EncodePassword("abcd", "."), "40592629666700");
    EXPECT_EQ(EncodePassword("abcde", "."), "4.05926296667037E16");
    EXPECT_EQ(EncodePassword("abcde", ","), "4,05926296667037E16");
    EXPECT_EQ(EncodePassword("\xFF\xFF\xFF\xFF\xFF", "."), "4.64444444444444E16");
}

// Five-byte passwords whose products agree in 15 digits share one text.
TEST(EncodePassword, FiveBytePasswordsCanShareATextAfterRounding) {
    EXPECT_EQ(EncodePassword("abcdd", "."), EncodePassword("abcde", "."));
    EXPECT_NE(EncodePassword("abcdf", "."), EncodePassword("abcde", "."));
}

// ---------------------------------------------------------------- Check digits

// The digits of n, then the first digit of their sum and of first x last.
TEST(CheckDigits, AddAppendsSumAndProductDigits) {
    const std::pair<std::int32_t, std::int32_t> cases[] = {
        {1234, 123414}, {30, 3030}, {987, 98726}, {5, 552},
        {0, 0},         {10, 1010}, {99, 9918},   {MaxSealable, 2147483631}};
    for (const auto& [n, expected] : cases)
        EXPECT_EQ(AddCheckDigit(n), expected) << n;
}

// Above 21474836 the result would leave 32 bits, and negatives have no digits to add.
TEST(CheckDigits, AddRefusesNumbersWithoutACheckedForm) {
    for (const std::int32_t n : {MaxSealable + 1, INT32_MAX, -1, INT32_MIN})
        EXPECT_THROW(AddCheckDigit(n), std::out_of_range) << n;
}

// Removing drops the last two digits; below 100 there are none to drop.
TEST(CheckDigits, RemoveDropsTheLastTwoDigits) {
    EXPECT_EQ(RemCheckDigit(123414), 1234);
    EXPECT_EQ(RemCheckDigit(100), 1);
    EXPECT_EQ(RemCheckDigit(INT32_MAX), 21474836);
    EXPECT_THROW(RemCheckDigit(99), std::out_of_range);
    EXPECT_THROW(RemCheckDigit(-123414), std::out_of_range);
}

// Only numbers of at least 100 whose last two digits are right pass.
TEST(CheckDigits, CheckPassesExactlyTheCheckedForms) {
    const std::pair<std::int32_t, bool> cases[] = {
        {123414, true},     {552, true},        {3030, true}, {98726, true}, {2147483631, true},
        {123415, false},    {123404, false},    {99, false},  {0, false},    {-123414, false},
        {INT32_MIN, false}, {INT32_MAX, false}, {100, false}, {1010, true}};
    for (const auto& [n, passes] : cases)
        EXPECT_EQ(CheckDigit(n), passes) << n;
}

// ------------------------------------------------------------------- Sealing

namespace {

const std::string UserNames[] = {
    "A", "Ab", "abc", "Pilot", "\xE9", "\xC0\xFF", "\xE9t\xE9 d'\xE9t\xE9", "TwentyCharacterName!"};

std::vector<std::int32_t> SampleBests() {
    std::vector<std::int32_t> bests;
    for (std::int32_t b = 0; b <= 1000; ++b)
        bests.push_back(b);
    for (std::int32_t b = 1001; b < MaxSealable; b += 15013)
        bests.push_back(b);
    for (std::int32_t p = 10; p <= 10000000; p *= 10) {
        bests.push_back(p - 1);
        bests.push_back(p + 1);
    }
    bests.push_back(21474836);
    bests.push_back(21474835);
    bests.push_back(21474800);
    return bests;
}

} // namespace

// Every best from 1 to 21474836 comes back from its sealed text for every
// kind of user name; a sealed 0 reads as 0. The text is a non-negative integer.
TEST(Sealing, RoundTripsAcrossTheWholeRange) {
    const std::vector<std::int32_t> bests = SampleBests();
    for (const std::string& user : UserNames) {
        for (const std::int32_t mask : {Score1Mask, Score2Mask}) {
            for (const std::int32_t best : bests) {
                const std::string text = SealScore(best, mask, user);
                std::int32_t sealed = -1;
                ASSERT_TRUE(TryParseInt32(text, sealed)) << text;
                ASSERT_GE(sealed, 0) << text;
                ASSERT_EQ(UnsealScore(text, mask, user), best) << user << " " << best;
            }
        }
    }
}

// 21474837 and above have no sealed form: sealing refuses instead of wrapping.
TEST(Sealing, RefusesABestAboveTheLargestSealable) {
    EXPECT_THROW(SealScore(MaxSealable + 1, Score1Mask, "Pilot"), std::out_of_range);
    EXPECT_EQ(UnsealScore(SealScore(MaxSealable, Score1Mask, "Pilot"), Score1Mask, "Pilot"),
              MaxSealable);
}

namespace {

const std::string Sealed = SealScore(4321, Score1Mask, "Pilot");

std::string Edited(std::size_t digit) {
    std::string text = Sealed;
    text[digit] = static_cast<char>('0' + (text[digit] - '0' + 5) % 10);
    return text;
}

} // namespace

// An edited, moved, damaged or non-integer text reads as 0; only a name that
// shares the first three bytes, or harmless blanks and signs, read the best.
TEST(Sealing, TamperedTextReadsAsZero) {
    struct Case {
        const char* what;
        std::string text;
        std::int32_t mask;
        std::string readAs;
        std::int32_t expected;
    };
    const Case cases[] = {{"intact", Sealed, Score1Mask, "Pilot", 4321},
                          {"leading blanks", "  " + Sealed, Score1Mask, "Pilot", 4321},
                          {"plus sign", "+" + Sealed, Score1Mask, "Pilot", 4321},
                          {"same first three bytes", Sealed, Score1Mask, "Pilgrim", 4321},
                          {"other user", Sealed, Score1Mask, "Maverick", 0},
                          {"other letter case", Sealed, Score1Mask, "PILOT", 0},
                          {"other game's mask", Sealed, Score2Mask, "Pilot", 0},
                          {"first digit edited", Edited(0), Score1Mask, "Pilot", 0},
                          {"middle digit edited", Edited(5), Score1Mask, "Pilot", 0},
                          {"last digit edited", Edited(Sealed.size() - 1), Score1Mask, "Pilot", 0},
                          {"digit dropped", Sealed.substr(1), Score1Mask, "Pilot", 0},
                          {"empty", "", Score1Mask, "Pilot", 0},
                          {"not an integer", Sealed + "x", Score1Mask, "Pilot", 0},
                          {"trailing blank", Sealed + " ", Score1Mask, "Pilot", 0},
                          {"letters", "vacant", Score1Mask, "Pilot", 0},
                          {"beyond 32 bits", Sealed + "000", Score1Mask, "Pilot", 0},
                          {"negated", "-" + Sealed, Score1Mask, "Pilot", 0}};
    for (const Case& c : cases)
        EXPECT_EQ(UnsealScore(c.text, c.mask, c.readAs), c.expected) << c.what;
}

// Over many edits of one digit, a tampered text almost never unseals to a
// score: the two check digits leave about one edit in a hundred to chance.
TEST(Sealing, SingleDigitEditsRarelySurvive) {
    int survived = 0;
    int edits = 0;
    for (std::int32_t best = 1000; best < 1200; ++best) {
        const std::string text = SealScore(best, Score2Mask, "Pilot");
        for (std::size_t i = 0; i < text.size(); ++i) {
            for (char d = '0'; d <= '9'; ++d) {
                if (d == text[i])
                    continue;
                std::string edited = text;
                edited[i] = d;
                ++edits;
                if (UnsealScore(edited, Score2Mask, "Pilot") != 0)
                    ++survived;
            }
        }
    }
    EXPECT_LT(survived * 50, edits) << survived << " of " << edits;
}
