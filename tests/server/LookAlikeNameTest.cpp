// SPDX-License-Identifier: GPL-3.0-or-later
// Names that differ only in what a browser hides: the game lets a player create
// every one of them, so each is taken, and each shows differently.
#include "GameClient.h"
#include "RawConnection.h"
#include "TestServer.h"

#include <gtest/gtest.h>
#include <set>
#include <string>

namespace {

struct LookAlike {
    const char* what;
    std::string user;
    // The user cell of the HTML board, and the JSON string.
    std::string html;
    std::string json;
};

const LookAlike LookAlikes[] = {
    {"Plain", "alice", "alice", "\"alice\""},
    {"TrailingBlank", "alice ", "alice\u2423", "\"alice \""},
    {"LeadingBlank", " alice", "\u2423alice", "\" alice\""},
    {"TwoBlanksInside", "al  ice", "al \u2423ice", "\"al  ice\""},
    {"OneBlankInside", "al ice", "al ice", "\"al ice\""},
    {"NoBreakSpace", "alice\xA0", "alice\u2039A0\u203A", "\"alice\\u00a0\""},
    {"SoftHyphen", "al\xADice", "al\u2039AD\u203Aice", "\"al\\u00adice\""},
    {"Tab", "alice\t", "alice\u203909\u203A", "\"alice\\u0009\""},
    {"C1Control", "al\x85ice", "al\u203985\u203Aice", "\"al\\u0085ice\""},
    {"Delete", "alice\x7F", "alice\u20397F\u203A", "\"alice\\u007f\""},
};

TEST(LookAlikeNames, EachIsRegisteredAndShowsDifferentlyOnTheBoardAndInTheJson) {
    // A blank at either end or after another, a no-break space, a soft hyphen
    // or a control byte would make a name look like another: the board marks
    // them, the JSON escapes the invisible ones, and no two names look alike.
    TestServer server;
    GameClient game(server.port());
    for (const auto& name : LookAlikes) {
        const auto reply = game.submit(name.user, "abc", name.what, 100, 0);
        EXPECT_NE(reply.find("Your scores are in."), std::string::npos)
            << name.what << ": " << reply;
    }
    const std::string page = exchange(server.port(), "GET / HTTP/1.0\r\n\r\n").body();
    const std::string json = exchange(server.port(), "GET /scores.json HTTP/1.0\r\n\r\n").body();
    std::set<std::string> shown;
    for (const auto& name : LookAlikes) {
        SCOPED_TRACE(name.what);
        EXPECT_NE(page.find("<td class=\"user\">" + name.html + "</td>"), std::string::npos);
        EXPECT_NE(json.find("\"user\":" + name.json + ","), std::string::npos);
        shown.insert(name.html);
    }
    EXPECT_EQ(shown.size(), std::size(LookAlikes));
}

} // namespace
