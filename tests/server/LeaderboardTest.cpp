// SPDX-License-Identifier: GPL-3.0-or-later
#include "GameClient.h"
#include "RawConnection.h"
#include "TestServer.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>
#include <gtest/gtest.h>
#include <regex>
#include <vector>

namespace {

namespace http = boost::beast::http;

struct Row {
    std::string rank;
    std::string user;
    std::string realName;
    std::string score;
};

// The rows of one game's table as the page writes them (cells still escaped).
std::vector<Row> tableRows(const std::string& page, int game) {
    const auto start = page.find("<table id=\"game" + std::to_string(game) + "\">");
    const auto end = page.find("</table>", start);
    const std::string table = page.substr(start, end - start);
    const std::regex row("<td class=\"rank\">([^<]*)</td><td class=\"user\">([^<]*)</td>"
                         "<td class=\"name\">([^<]*)</td><td class=\"score\">([^<]*)</td>");
    std::vector<Row> rows;
    for (auto it = std::sregex_iterator(table.begin(), table.end(), row);
         it != std::sregex_iterator(); ++it) {
        rows.push_back({(*it)[1], (*it)[2], (*it)[3], (*it)[4]});
    }
    return rows;
}

QJsonDocument parseJson(const std::string& text) {
    QJsonParseError error{};
    auto document = QJsonDocument::fromJson(
        QByteArray(text.data(), static_cast<qsizetype>(text.size())), &error);
    EXPECT_EQ(error.error, QJsonParseError::NoError) << error.errorString().toStdString();
    return document;
}

bool isValidUtf8(const std::string& text) {
    const QByteArray bytes(text.data(), static_cast<qsizetype>(text.size()));
    return QString::fromUtf8(bytes).toUtf8() == bytes;
}

class LeaderboardTest : public ::testing::Test {
protected:
    std::string get(const std::string& path) {
        const auto reply = exchange(server.port(), "GET " + path + " HTTP/1.0\r\n\r\n");
        EXPECT_EQ(reply.result(), http::status::ok);
        return reply.body();
    }

    TestServer server;
    GameClient game{server.port()};
};

// User 20 bytes and real name with markup, quotes, a tab and Latin-1 letters.
const std::string TrickyUser = "<i>&\"Zo\xEB'";
const std::string TrickyName = "Ren\xE9\x65 <script>alert(1)</script> & \"D\xFCrer\"\t";

TEST_F(LeaderboardTest, NamesAreEscapedAndConvertedToUtf8OnThePage) {
    // Every name on the page is HTML-escaped, and Latin-1 bytes become UTF-8.
    game.submit(TrickyUser, "abc", TrickyName, 300, 40);
    const std::string page = get("/");
    ASSERT_TRUE(isValidUtf8(page));
    EXPECT_EQ(page.find("<script>alert"), std::string::npos);
    EXPECT_EQ(page.find("<i>&"), std::string::npos);

    const auto rows = tableRows(page, 1);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].user, "&lt;i&gt;&amp;&quot;Zo\xC3\xAB&#39;");
    EXPECT_EQ(rows[0].realName, "Ren\xC3\xA9"
                                "e &lt;script&gt;alert(1)&lt;/script&gt; &amp; "
                                "&quot;D\xC3\xBCrer&quot;\u203909\u203A");
}

TEST_F(LeaderboardTest, TheJsonIsValidUtf8AndGivesTheNamesBack) {
    // /scores.json holds the same names as Latin-1 read into Unicode, control
    // characters escaped so that it parses.
    game.submit(TrickyUser, "abc", TrickyName, 300, 40);
    const std::string json = get("/scores.json");
    ASSERT_TRUE(isValidUtf8(json));
    const auto games = parseJson(json).object()["games"].toArray();
    ASSERT_EQ(games.size(), 2);
    for (int g = 0; g < 2; ++g) {
        const auto entries = games[g].toObject()["entries"].toArray();
        ASSERT_EQ(entries.size(), 1);
        const auto entry = entries[0].toObject();
        EXPECT_EQ(games[g].toObject()["game"].toInt(), g + 1);
        EXPECT_EQ(entry["user"].toString(), QString::fromLatin1(TrickyUser.c_str()));
        EXPECT_EQ(entry["realName"].toString(), QString::fromLatin1(TrickyName.c_str()));
        EXPECT_EQ(entry["score"].toInt(), g == 0 ? 300 : 40);
        EXPECT_EQ(entry["rank"].toInt(), 1);
        EXPECT_TRUE(std::regex_match(entry["date"].toString().toStdString(),
                                     std::regex(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ)")));
    }
}

TEST_F(LeaderboardTest, EachGameShowsItsTopTwentyInOrderWithTiesSharingARank) {
    // Best score down, the earlier best first on a tie, equal scores on the same
    // rank; only 20 rows per game; players without a score in a game are not listed.
    for (int i = 0; i < 22; ++i) {
        // Scores 100, 100, 300, 300, ... so that every pair ties.
        game.submit("p" + std::to_string(i), "abc", "P " + std::to_string(i), 100 + 200 * (i / 2),
                    i == 5 ? 77 : 0);
    }
    const std::string page = get("/");
    const auto rows = tableRows(page, 1);
    ASSERT_EQ(rows.size(), 20u);
    for (std::size_t r = 0; r < rows.size(); ++r) {
        // p21 and p20 share the top score; p20 came first.
        const int player = 21 - static_cast<int>(r ^ 1);
        EXPECT_EQ(rows[r].user, "p" + std::to_string(player)) << r;
        EXPECT_EQ(rows[r].score, std::to_string(100 + 200 * (player / 2))) << r;
        EXPECT_EQ(rows[r].rank, std::to_string(r / 2 * 2 + 1)) << r;
    }
    const auto game2 = tableRows(page, 2);
    ASSERT_EQ(game2.size(), 1u);
    EXPECT_EQ(game2[0].user, "p5");

    const auto json = parseJson(get("/scores.json"));
    const auto entries = json.object()["games"].toArray()[0].toObject()["entries"].toArray();
    ASSERT_EQ(entries.size(), 20);
    EXPECT_EQ(entries[19].toObject()["user"].toString(), "p3");
    EXPECT_EQ(entries[19].toObject()["rank"].toInt(), 19);
}

TEST_F(LeaderboardTest, ARowShowsTheFirstSpellingOfTheUserAndTheRealNameOfTheBest) {
    // The user name keeps the spelling it was registered with; the real name and
    // date are those of the submission that set the best.
    game.submit("Ann", "abc", "Ann Old", 500, 0);
    game.submit("ANN", "abc", "Ann New", 900, 0);
    game.submit("ann", "abc", "Ann Lower", 100, 0);
    const auto rows = tableRows(get("/"), 1);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].user, "Ann");
    EXPECT_EQ(rows[0].realName, "Ann New");
    EXPECT_EQ(rows[0].score, "900");
}

TEST_F(LeaderboardTest, AnEmptyBoardSaysSo) {
    // Before any submission both tables say that there are no scores yet.
    const std::string page = get("/");
    EXPECT_TRUE(tableRows(page, 1).empty());
    std::size_t empties = 0;
    for (auto at = page.find("No scores yet"); at != std::string::npos;
         at = page.find("No scores yet", at + 1)) {
        ++empties;
    }
    EXPECT_EQ(empties, 2u);
    const auto games = parseJson(get("/scores.json")).object()["games"].toArray();
    EXPECT_TRUE(games[0].toObject()["entries"].toArray().isEmpty());
    EXPECT_TRUE(games[1].toObject()["entries"].toArray().isEmpty());
}

} // namespace
