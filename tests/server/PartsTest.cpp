#include "server/FormDecoding.h"
#include "server/Latin1.h"
#include "server/RankIndex.h"
#include "server/ServerOptions.h"
#include "submit/FormPost.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <map>
#include <optional>
#include <random>
#include <sstream>
#include <tuple>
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
        const auto decoded = scores::decodeForm("v=" + submit::FormEncode(value));
        ASSERT_TRUE(decoded);
        ASSERT_EQ(decoded->size(), 1u);
        ASSERT_EQ((*decoded)[0].value, value);
    }
}

TEST(Latin1, FoldsAsciiAndLatin1CapitalsOnly) {
    // A-Z and the Latin-1 capitals 0xC0-0xDE (not the sign 0xD7) fold to small
    // letters; everything else, 0xDF and 0xFF included, stays.
    EXPECT_EQ(scores::latin1::foldCase("AZaz@[`{09"), "azaz@[`{09");
    EXPECT_EQ(scores::latin1::foldCase("\xC0\xC9\xD6\xD7\xD8\xDE"), "\xE0\xE9\xF6\xD7\xF8\xFE");
    EXPECT_EQ(scores::latin1::foldCase("\xDF\xE0\xF7\xFF\xBF"), "\xDF\xE0\xF7\xFF\xBF");
}

TEST(Latin1, JsonEscapesQuotesBackslashesAndControlBytes) {
    // JSON strings must not hold raw control characters; C1 bytes are escaped too.
    EXPECT_EQ(scores::latin1::toJson("a\"b\\c\x01\x1F\x7F\x85\xA0\xFF"),
              "\"a\\\"b\\\\c\\u0001\\u001f\\u007f\\u0085\xC2\xA0\xC3\xBF\"");
}

TEST(Latin1, HtmlReplacesControlBytesAndConvertsTheRest) {
    // Control bytes would be invisible or remapped by browsers: they show as U+FFFD.
    EXPECT_EQ(scores::latin1::toHtml("\x09\x85\xA9<"), "\xEF\xBF\xBD\xEF\xBF\xBD\xC2\xA9&lt;");
}

TEST(RankIndex, AgreesWithSortingEveryBestAfterRandomUpdates) {
    // A rank is 1 + the number of players with a higher best, and the top of the
    // board is best down, earlier date first, however the bests have moved;
    // a best of 0 takes a player off. Enough players to split and empty blocks.
    std::mt19937 random(11);
    scores::RankIndex index;
    std::map<std::int64_t, std::pair<std::int32_t, std::int64_t>> bests; // player -> best, at
    for (std::int64_t step = 0; step < 20'000; ++step) {
        const std::int64_t player = random() % 3000;
        const auto best = static_cast<std::int32_t>(step < 10'000 ? random() % 200 : random() % 3);
        index.set(player, best, step);
        bests[player] = {best, step};

        const auto probe = static_cast<std::int32_t>(random() % 202);
        std::int64_t higher = 0;
        std::int64_t players = 0;
        for (const auto& [id, entry] : bests) {
            higher += entry.first > probe ? 1 : 0;
            players += entry.first > 0 ? 1 : 0;
        }
        ASSERT_EQ(index.rankOf(probe), higher + 1) << step;
        ASSERT_EQ(index.players(), players) << step;

        if (step % 1000 == 999) {
            std::vector<std::tuple<std::int32_t, std::int64_t, std::int64_t>> sorted;
            for (const auto& [id, entry] : bests) {
                if (entry.first > 0) {
                    sorted.emplace_back(-entry.first, entry.second, id);
                }
            }
            std::sort(sorted.begin(), sorted.end());
            const auto top = index.top(50);
            ASSERT_EQ(top.size(), std::min<std::size_t>(50, sorted.size()));
            for (std::size_t i = 0; i < top.size(); ++i) {
                ASSERT_EQ(top[i].player, std::get<2>(sorted[i])) << step << " " << i;
                ASSERT_EQ(top[i].best, -std::get<0>(sorted[i]));
            }
        }
    }
}

struct OptionsCase {
    const char* what;
    std::vector<std::string_view> args;
    std::string listen; // empty: a UsageError is expected
    std::string db = "/opt/skarrow/scores.db";
};

// Names the case in test output instead of dumping its bytes.
void PrintTo(const OptionsCase& c, std::ostream* os) {
    *os << c.what;
}

class ServerOptionsTest : public ::testing::TestWithParam<OptionsCase> {};

TEST_P(ServerOptionsTest, ParsesOrRefuses) {
    // --listen takes a numeric ADDRESS:PORT (IPv6 in brackets), both options
    // take "--opt value" or "--opt=value", and anything else is a usage error.
    if (GetParam().listen.empty()) {
        EXPECT_THROW(scores::ServerOptions::parse(GetParam().args, "/opt/skarrow"),
                     scores::UsageError);
        return;
    }
    const auto options = scores::ServerOptions::parse(GetParam().args, "/opt/skarrow");
    std::ostringstream listen;
    listen << options.listen;
    EXPECT_EQ(listen.str(), GetParam().listen);
    EXPECT_EQ(options.db, GetParam().db);
}

INSTANTIATE_TEST_SUITE_P(
    CommandLines, ServerOptionsTest,
    ::testing::Values(OptionsCase{"Defaults", {}, "127.0.0.1:80"},
                      OptionsCase{"Listen", {"--listen", "0.0.0.0:8080"}, "0.0.0.0:8080"},
                      OptionsCase{"ListenIpv6", {"--listen=[::1]:0"}, "[::1]:0"},
                      OptionsCase{"Db", {"--db", "/tmp/x.db"}, "127.0.0.1:80", "/tmp/x.db"},
                      OptionsCase{"HostName", {"--listen", "localhost:80"}, ""},
                      OptionsCase{"NoPort", {"--listen", "127.0.0.1"}, ""},
                      OptionsCase{"PortTooLarge", {"--listen", "127.0.0.1:65536"}, ""},
                      OptionsCase{"MissingValue", {"--db"}, ""},
                      OptionsCase{"UnknownOption", {"--port", "80"}, ""},
                      OptionsCase{"ZeroTimeout", {"--idle-timeout", "0"}, ""}),
    [](const auto& info) { return std::string(info.param.what); });

} // namespace
