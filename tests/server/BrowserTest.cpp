// SPDX-License-Identifier: GPL-3.0-or-later
#include "GameClient.h"
#include "RawConnection.h"
#include "ReplayFlights.h"
#include "TestServer.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Loads the leaderboard page of a TestServer in a headless Chromium process and checks the DOM the
// browser ends up with, then has it save a screenshot. Both tests submit scores first, dump the
// DOM through chromium() and pick table cells out of it with regular expressions. Expected names
// pass through domText(), because the test data is Latin-1 while the dump is UTF-8. The browser
// runs of a test share one temporary profile and one server. Without an executable at this path
// both tests skip.
const std::filesystem::path Chromium = "/usr/bin/chromium";

// Debian's chromium, headless, with everything that would reach the network off.
std::string chromium(const std::filesystem::path& profile, const std::string& what,
                     const std::string& url) {
    // popen hands this line to a shell, which splits it at blanks: `what` may therefore carry
    // several options, while the profile path and the URL must each stay one word. `timeout` ends
    // a browser that hangs, so a test cannot block for longer than two minutes per run.
    const std::string command = "timeout 120 " + Chromium.string() +
                                " --headless --no-sandbox --disable-gpu --disable-quic"
                                " --no-first-run --disable-background-networking"
                                " --disable-component-update --disable-sync --user-data-dir=" +
                                profile.string() + " " + what + " " + url + " 2>/dev/null";
    std::string output;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char chunk[4096];
        std::size_t n = 0;
        while ((n = fread(chunk, 1, sizeof chunk, pipe)) > 0) {
            output.append(chunk, n);
        }
        // The exit status is dropped, so a failed run shows only in what it left behind: a short
        // or empty dump, or no screenshot.
        pclose(pipe);
    }
    return output;
}

// Text as the browser serialises it in the DOM: only &, < and > stay escaped.
std::string domText(std::string latin1) {
    std::string out;
    for (const char ch : latin1) {
        // Plain char may be signed, in which case 0xE9 would be negative and never reach the 0x80
        // branch.
        const auto c = static_cast<unsigned char>(ch);
        if (ch == '&') {
            out += "&amp;";
        } else if (ch == '<') {
            out += "&lt;";
        } else if (ch == '>') {
            out += "&gt;";
        } else if (c >= 0x80) {
            // A Latin-1 byte equals its Unicode code point, so two UTF-8 bytes are enough: 0xE9
            // gives 0xC0 | 3 = 0xC3, then 0x80 | 0x29 = 0xA9.
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += ch;
        }
    }
    return out;
}

struct Player {
    std::string user;
    std::string realName;
    int best1;
};

TEST(Browser, HeadlessChromiumShowsTheLeaderboardRowsInOrderAndTakesAScreenshot) {
    // The leaderboard page, loaded in a real browser after a few submissions,
    // holds one row per player in score order with every name shown as typed.
    if (!std::filesystem::exists(Chromium)) {
        GTEST_SKIP() << "no " << Chromium << "; install Debian's chromium package";
    }
    TestServer server;
    GameClient game(server.port());
    // Listed in the order the page must show, highest best1 first, so index i belongs to rank i +
    // 1. The e after \xE9 is written \x65 because a hex escape takes in every hex digit that
    // follows it, and a plain e is one.
    const std::vector<Player> players = {
        {"Ren\xE9\x65", "Ren\xE9\x65 Fa\xE7on", 18450},
        {"<b>bold</b>", "Tom & \"Jerry\"", 12030},
        {"ace", "Ann O'Neil", 9900},
        {"\xD8ystein", "\xD8ystein M\xFCller", 4410},
        {"zed", "Z <script>alert(1)</script>", 870},
    };
    // Submitted in another order, so that the page has to sort them.
    for (const int i : {3, 0, 4, 2, 1}) {
        game.submit(players[i].user, "pw" + std::to_string(i), players[i].realName,
                    players[i].best1, players[i].best1 / 10);
    }

    TempDir profile;
    const std::string url = "http://127.0.0.1:" + std::to_string(server.port()) + "/";
    const std::string dom = chromium(profile.path(), "--dump-dom", url);
    // Starting at this table makes the first "</table>" found below its own end. If the id is
    // missing, substr throws and the test fails there.
    const auto table = dom.substr(dom.find("id=\"game1\""));
    // The lazy groups end at the first closing tag that lets the rest match, which keeps each name
    // within its cell. The cells must follow one another with nothing between them.
    const std::regex row(R"(<td class="rank">(\d+)</td><td class="user">(.*?)</td>)"
                         R"(<td class="name">(.*?)</td><td class="score">(\d+)</td>)");
    // Each smatch holds iterators into `table`, not copies, so `table` must stay alive and
    // unchanged while the rows are read.
    std::vector<std::smatch> rows;
    for (auto it = std::sregex_iterator(table.begin(), table.begin() + table.find("</table>"), row);
         it != std::sregex_iterator(); ++it) {
        rows.push_back(*it);
    }
    // Has to stop the test on a mismatch, since the loop indexes rows by the size of players.
    ASSERT_EQ(rows.size(), players.size()) << dom;
    for (std::size_t i = 0; i < players.size(); ++i) {
        EXPECT_EQ(rows[i][1], std::to_string(i + 1));
        EXPECT_EQ(rows[i][2], domText(players[i].user));
        EXPECT_EQ(rows[i][3], domText(players[i].realName));
        EXPECT_EQ(rows[i][4], std::to_string(players[i].best1));
    }
    // The last player's name contains this text; escaped it reads &lt;script&gt;, so a raw hit
    // would mean the name had become an element.
    EXPECT_EQ(dom.find("<script>alert"), std::string::npos);

    const auto screenshot = std::filesystem::path(SKARROW_BUILD_DIR) / "leaderboard.png";
    // A picture left by an earlier run would otherwise satisfy the exists check.
    std::filesystem::remove(screenshot);
    chromium(profile.path(), "--screenshot=" + screenshot.string() + " --window-size=1000,800",
             url);
    ASSERT_TRUE(std::filesystem::exists(screenshot));
    std::ifstream png(screenshot, std::ios::binary);
    // A file shorter than eight bytes leaves NULs here, and the comparison fails.
    std::string signature(8, '\0');
    png.read(signature.data(), 8);
    EXPECT_EQ(signature, "\x89PNG\r\n\x1A\n");
}

TEST(Browser, AVerifiedBestShowsItsMarkWithWhatItMeansAndItsReplay) {
    if (!std::filesystem::exists(Chromium)) {
        GTEST_SKIP() << "no " << Chromium << "; install Debian's chromium package";
    }
    TestServer server;
    const Flight run = fly(core::replay::Game::One, "Ren\xE9\x65", 40'000);
    const auto post = [&](const std::string& user, int best1) {
        return sessionOf(::exchange(
            server.port(), formRequest(GameClient::body(user, "pw", user + " Real", best1, 0))));
    };
    // One score above the replayed run and one below put the verified row in the middle, so a mark
    // attached to the first or last row is noticed.
    post("ace", run.score + 500);
    const std::string session = post("Ren\xE9\x65", run.score);
    post("zed", run.score / 2);
    // The session from this player's own submission goes along with the replay, so the scores must
    // be posted first.
    const auto verdict = ::exchange(server.port(), replayRequest(run.file, session));
    ASSERT_EQ(verdict.result(), boost::beast::http::status::ok) << verdict.body();

    TempDir profile;
    const std::string url = "http://127.0.0.1:" + std::to_string(server.port()) + "/";
    const std::string dom = chromium(profile.path(), "--dump-dom", url);
    // The pattern itself contains )" and would end a plain raw string early, hence the re
    // delimiter. Groups 1 to 4 are user, score, replay path and title.
    const std::regex mark(R"re(<td class="user">(.*?)</td><td class="name">.*?</td>)re"
                          R"re(<td class="score">(\d+)</td><td class="mark">)re"
                          R"re(<a class="verified" href="(/replays/[0-9a-f]{64}\.skreplay)")re"
                          R"re( title="(Verified:[^"]*)")re");
    std::smatch found;
    ASSERT_TRUE(std::regex_search(dom, found, mark)) << dom;
    EXPECT_EQ(found[1], domText("Ren\xE9\x65"));
    EXPECT_EQ(found[2], std::to_string(run.score));
    EXPECT_NE(found[4].str().find("re-ran the replay"), std::string::npos);
    // One mark only, and the link to the verified list.
    EXPECT_EQ(dom.find("class=\"verified\"", found.position(0) + found.length(0)),
              std::string::npos);
    EXPECT_NE(dom.find("href=\"/?verified=1\""), std::string::npos);
    // The mark's link is the replay, byte for byte.
    RawConnection download(server.port());
    // The captured href starts with a slash and serves as the request target unchanged.
    download.send("GET " + found[3].str() + " HTTP/1.0\r\n\r\n");
    EXPECT_EQ(download.readReply().body(), run.file);

    // Where the end-to-end runs leave theirs, to be looked at.
    const auto folder = std::filesystem::path(SKARROW_BUILD_DIR) / "screenshots";
    std::filesystem::create_directories(folder);
    const auto screenshot = folder / "leaderboard-verified.png";
    std::filesystem::remove(screenshot);
    chromium(profile.path(), "--screenshot=" + screenshot.string() + " --window-size=1300,700",
             url);
    ASSERT_TRUE(std::filesystem::exists(screenshot));
}

} // namespace
