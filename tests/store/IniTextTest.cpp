// SPDX-License-Identifier: GPL-3.0-or-later
#include "store/IniText.h"

#include <gtest/gtest.h>
#include <string>

using namespace store;

// Bytes a header line cannot carry become %XX; everything else, Latin-1
// letters and inner blanks included, is written as it is.
TEST(IniText, EscapesOnlyWhatAHeaderCannotCarry) {
    const std::pair<std::string, std::string> cases[] = {
        {"Pilot", "Pilot"},   {"]", "%5D"},
        {"[x]", "%5Bx%5D"},   {"a%b", "a%25b"},
        {" lead", "%20lead"}, {"trail  ", "trail%20%20"},
        {"  ", "%20%20"},     {"a b", "a b"},
        {";x", "%3Bx"},       {"#x", "%23x"},
        {"x;#", "x;#"},       {"a\r\nb", "a%0D%0Ab"},
        {"\t", "%09"},        {std::string("n\0l", 3), "n%00l"},
        {"\x7F", "%7F"},      {"\xE9t\xE9", "\xE9t\xE9"},
        {"a=b", "a=b"},
    };
    for (const auto& [name, escaped] : cases)
        EXPECT_EQ(IniText::EscapeSectionName(name), escaped) << name;
}

// Case folding covers ASCII and the Latin-1 capitals 0xC0-0xDE, but not the
// multiplication and division signs (0xD7, 0xF7) nor 0xDF/0xFF.
TEST(IniText, MatchesNamesWithoutRegardToLatin1Case) {
    EXPECT_TRUE(IniText::SameName("Pilot", "pILOT"));
    EXPECT_TRUE(IniText::SameName("\xC9T\xC9", "\xE9t\xE9"));
    EXPECT_TRUE(IniText::SameName("\xC0\xDE", "\xE0\xFE"));
    EXPECT_FALSE(IniText::SameName("\xD7", "\xF7"));
    EXPECT_FALSE(IniText::SameName("\xDF", "\xFF"));
    EXPECT_FALSE(IniText::SameName("@", "`"));
    EXPECT_FALSE(IniText::SameName("[", "{"));
    EXPECT_FALSE(IniText::SameName("ab", "abc"));
}
