// SPDX-License-Identifier: GPL-3.0-or-later
#include "server/FormDecoding.h"

#include "common/Latin1.h"
#include "submit/FormBody.h"

#include <gtest/gtest.h>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace {

struct DecodeCase {
    const char* body;
    std::optional<std::vector<std::pair<std::string, std::string>>> fields;
};

// Names the case in test output instead of dumping its bytes.
void PrintTo(const DecodeCase& c, std::ostream* os) {
    *os << '"' << c.body << '"';
}

class FormDecodingTest : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(FormDecodingTest, DecodesEveryPiece) {
    // '+' is a blank and %XX a byte in names and values alike; empty pieces are
    // skipped; a '%' without two hex digits makes the whole form unreadable.
    const auto decoded = scores::decodeForm(GetParam().body);
    ASSERT_EQ(decoded.has_value(), GetParam().fields.has_value());
    if (!decoded) {
        return;
    }
    std::vector<std::pair<std::string, std::string>> pairs;
    for (const auto& field : *decoded) {
        pairs.emplace_back(field.name, field.value);
    }
    EXPECT_EQ(pairs, *GetParam().fields);
}

using Pairs = std::vector<std::pair<std::string, std::string>>;

INSTANTIATE_TEST_SUITE_P(
    Bodies, FormDecodingTest,
    ::testing::Values(DecodeCase{"a=b+c", Pairs{{"a", "b c"}}},
                      DecodeCase{"n%61me=%41%e9%2b", Pairs{{"name", "A\xE9+"}}},
                      DecodeCase{"a=1&&b=&c", Pairs{{"a", "1"}, {"b", ""}, {"c", ""}}},
                      DecodeCase{"a=1=2", Pairs{{"a", "1=2"}}},
                      DecodeCase{"a=%00", Pairs{{"a", std::string(1, '\0')}}},
                      DecodeCase{"", Pairs{}}, DecodeCase{"a=%", std::nullopt},
                      DecodeCase{"a=%4", std::nullopt}, DecodeCase{"a=%4g", std::nullopt},
                      DecodeCase{"%zz=1", std::nullopt}));

TEST(FormDecoding, GivesBackEveryByteStringTheGameEncodes) {
    // Whatever bytes the player types, the page decodes exactly what the game's
    // form encoding sent.
    std::mt19937 random(7);
    for (int round = 0; round < 2000; ++round) {
        std::string value(random() % 60, '\0');
        for (char& c : value) {
            c = static_cast<char>(random() % 256);
        }
        const auto decoded = scores::decodeForm("v=" + scoresend::FormEncode(value));
        ASSERT_TRUE(decoded);
        ASSERT_EQ(decoded->size(), 1u);
        ASSERT_EQ((*decoded)[0].value, value);
    }
}

TEST(Latin1, FoldsAsciiAndLatin1CapitalsOnly) {
    // A-Z and the Latin-1 capitals 0xC0-0xDE (not the sign 0xD7) fold to small
    // letters; everything else, 0xDF and 0xFF included, stays.
    EXPECT_EQ(common::latin1::foldCase("AZaz@[`{09"), "azaz@[`{09");
    EXPECT_EQ(common::latin1::foldCase("\xC0\xC9\xD6\xD7\xD8\xDE"), "\xE0\xE9\xF6\xD7\xF8\xFE");
    EXPECT_EQ(common::latin1::foldCase("\xDF\xE0\xF7\xFF\xBF"), "\xDF\xE0\xF7\xFF\xBF");
}

TEST(Latin1, JsonEscapesQuotesBackslashesAndInvisibleBytes) {
    // JSON strings must not hold raw control characters; C1 bytes, the no-break
    // space and the soft hyphen are escaped too, so that the text shows them.
    EXPECT_EQ(common::latin1::toJson("a\"b\\c\x01\x1F\x7F\x85\xA0\xAD\xFF"),
              "\"a\\\"b\\\\c\\u0001\\u001f\\u007f\\u0085\\u00a0\\u00ad\xC3\xBF\"");
}

TEST(Latin1, HtmlMarksInvisibleBytesAndConvertsTheRest) {
    // Bytes a browser would draw as nothing or as a blank show as their hex
    // between single guillemets; every other Latin-1 byte becomes its UTF-8.
    EXPECT_EQ(common::latin1::toHtml("\x09\x85\xA0\xAD\xA9<"),
              "\u203909\u203A\u203985\u203A\u2039A0\u203A\u2039AD\u203A\xC2\xA9&lt;");
}

} // namespace
