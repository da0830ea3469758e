// SPDX-License-Identifier: GPL-3.0-or-later
// Boost.Asio 1.74 must come before any namespace named submit is declared.
#include "fuzz/ReplyPeer.h"
// This line keeps clang-format from sorting our headers above it.
#include "app/uWelcome.h"
#include "store/Codecs.h"
#include "store/ScoreFile.h"
#include "submit/uSubmit.h"
#include "support/AppFixture.h"
#include "support/TempDir.h"
#include "support/WindowAccess.h"

#include <filesystem>
#include <fstream>

using testing_support::AppFixture;

namespace {

using Names = std::vector<std::string>;

const QString Incomplete =
    QStringLiteral("The score server closed the connection before its reply was complete");
const QString Reset =
    QStringLiteral("The connection to the score server failed: Connection reset by peer");
const std::string Thanks = "HTTP/1.1 200 OK\r\nContent-Length: 9\r\n\r\nThank you";

struct ReplyFault {
    const char* name;
    std::string reply;
    bool reset;  // the peer ends with a reset instead of a clean close
    bool failed; // an error box (else the information box)
    QString text;
};

void PrintTo(const ReplyFault& c, std::ostream* out) {
    *out << c.name;
}

} // namespace

class ServerFaultTest : public AppFixture, public ::testing::WithParamInterface<ReplyFault> {
protected:
    ServerFaultTest() {
        random.setFallback(0);
        store::ScoreFile file(scoresIni());
        file.WriteString("Pilot", "Pass", store::EncodePassword("abc"));
        std::ofstream(dir.path() / "settings.ini")
            << "[ScoreServer]\r\nHost=127.0.0.1:" << peer.port() << "\r\n";
        typeUser("Pilot");
        typePass("abc");
        fmWelcome->show();
        testing_support::readyRoom().sbSubmit()->click();
        testing_support::submitWindow().edtName()->setBytes("Ann");
    }

    void submitAgainst(const std::string& reply, bool reset) {
        peer.serve(reply, reset);
        testing_support::submitWindow().sbSubmit()->click();
        peer.wait();
    }

    fuzz::ReplyPeer peer;
};

TEST_P(ServerFaultTest, ABrokenReplyShowsAClearBoxAndTheWindowStaysUsable) {
    // A reply cut off (by a close or a reset, anywhere in the status line,
    // header or body) is an error box that says so; a body longer than its
    // Content-Length is cut there, as HTTP frames it. Either way the Submit
    // window stays with its fields, scores.ini is untouched, and the next
    // Submit posts again.
    const ReplyFault& c = GetParam();
    const std::string before = testing_support::ReadBytes(scoresIni());
    if (c.failed)
        dialogs.expectError(c.text, "Skarrow");
    else
        dialogs.expectInformation(c.text);
    submitAgainst(c.reply, c.reset);
    EXPECT_EQ(Names{"fmSubmit"}, visibleWindows());
    EXPECT_EQ("Ann", testing_support::submitWindow().edtName()->bytes());
    EXPECT_EQ("Pilot", testing_support::readyRoom().edtUser()->bytes());
    EXPECT_EQ("abc", testing_support::readyRoom().edtPass()->bytes());
    EXPECT_EQ(before, testing_support::ReadBytes(scoresIni()));

    dialogs.expectInformation("Thank you");
    submitAgainst(Thanks, false);
    EXPECT_EQ(Names{"fmSubmit"}, visibleWindows());
}

INSTANTIATE_TEST_SUITE_P(
    Table, ServerFaultTest,
    ::testing::Values(
        ReplyFault{"ClosedBeforeAnyByte", "", false, true,
                   "The score server closed the connection without a reply"},
        ReplyFault{"ClosedInTheStatusLine", "HTTP/1.1 20", false, true, Incomplete},
        ReplyFault{"ClosedInTheHeader", "HTTP/1.1 200 OK\r\nContent-Len", false, true, Incomplete},
        ReplyFault{"ClosedInTheBody", "HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\nThank", false,
                   true, Incomplete},
        ReplyFault{"ClosedInAChunk",
                   "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n9\r\nThank", false, true,
                   Incomplete},
        ReplyFault{"ClosedBeforeTheLastChunk",
                   "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n9\r\nThank you\r\n", false,
                   true, Incomplete},
        ReplyFault{"ResetInTheHeader", "HTTP/1.1 200 OK\r\nContent-Len", true, true, Reset},
        ReplyFault{"ResetInTheBody", "HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\nThank", true,
                   true, Reset},
        ReplyFault{"BodyLongerThanContentLength",
                   "HTTP/1.1 200 OK\r\nContent-Length: 9\r\n\r\nThank you, and then some", false,
                   false, "Thank you"},
        ReplyFault{"TwoMebibytesAfterTheContentLength", Thanks + std::string(2 << 20, 'x'), false,
                   false, "Thank you"}),
    [](const auto& info) { return std::string(info.param.name); });
