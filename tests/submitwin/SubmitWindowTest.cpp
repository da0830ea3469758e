// SPDX-License-Identifier: GPL-3.0-or-later
// Boost.Asio 1.74 must come before any namespace named submit is declared.
// clang-format off
#include "submit/LoopbackServer.h"
// clang-format on

#include "app/uWelcome.h"
#include "store/Codecs.h"
#include "store/StoreConstants.h"
#include "submit/FormBody.h"
#include "submit/ServerSettings.h"
#include "submit/uSubmit.h"
#include "support/AppFixture.h"
#include "support/StalledResolver.h"
#include "support/WindowAccess.h"

#include <QGuiApplication>
#include <QTimer>
#include <crypt.h>
#include <fstream>
#include <memory>
#include <unistd.h>

using testing_support::AppFixture;
using testing_support::readyRoom;
using testing_support::submitWindow;

namespace {

const std::string User = "Pil\xE9t";

// The system's crypt(3), an oracle independent of the game's own hash.
std::string SystemCrypt(const char* key, const char* salt) {
    const auto data = std::make_unique<crypt_data>();
    const char* hash = crypt_r(key, salt, data.get());
    return hash != nullptr ? hash : "";
}

std::string expectedRequest(std::uint16_t port, const std::string& body) {
    return "POST /skar/page.php HTTP/1.0\r\n"
           "Connection: keep-alive\r\n"
           "Content-Type: application/x-www-form-urlencoded\r\n"
           "Content-Length: " +
           std::to_string(body.size()) +
           "\r\n"
           "Host: 127.0.0.1:" +
           std::to_string(port) +
           "\r\n"
           "Accept: text/html, */*\r\n"
           "Referer: SKAR GAME\r\n"
           "User-Agent: SKAR GAME\r\n"
           "\r\n" +
           body;
}

} // namespace

class SubmitWindowTest : public AppFixture {
protected:
    SubmitWindowTest() {
        random.setFallback(0);
        fmWelcome->scores().WriteString(User, "Pass", store::EncodePassword("abc"));
        fmWelcome->scores().WriteString(User, "Score1",
                                        store::SealScore(1234, store::Score1Mask, User));
        // Damaged: reads as 0 and goes out masked like a real 0.
        fmWelcome->scores().WriteString(User, "Score2", "12345");
        typeUser(User);
        typePass("abc");
        fmWelcome->show();
        readyRoom().sbSubmit()->click();
    }
    void pointAt(std::uint16_t port) {
        std::ofstream(dir.path() / "settings.ini")
            << "[ScoreServer]\r\nHost=127.0.0.1:" << port << "\r\n";
    }
    void typeName(const std::string& name) { submitWindow().edtName()->setBytes(name); }
};

TEST_F(SubmitWindowTest, SharesTheReadyRoomsPhotographAndLogo) {
    // The backdrop is decoded, keyed and scaled once, for both windows.
    EXPECT_TRUE(submitWindow().imgBack()->samePicture(*readyRoom().imgBack()));
    EXPECT_TRUE(submitWindow().imgLogoS()->samePicture(*readyRoom().imgLogoS()));
    EXPECT_FALSE(submitWindow().imgBack()->isEmpty());
    EXPECT_FALSE(submitWindow().imgLogoS()->isEmpty());
}

TEST_F(SubmitWindowTest, AnEmptyRealNameIsRefusedAndNothingIsSent) {
    // The name check comes first: no read, no hash, no post.
    LoopbackServer server({});
    pointAt(server.port());
    dialogs.expectError("Please enter your real name");
    submitWindow().sbSubmit()->click();
    EXPECT_TRUE(server.requests().empty());
    EXPECT_TRUE(submitWindow().Memo()->toPlainText().isEmpty());
}

TEST_F(SubmitWindowTest, TheFormGoesOutByteForByteAndTheReplyIsShownAsReceived) {
    // Both bests unsealed afresh and masked, the hash under "Zq", every value
    // form-encoded; the memo holds the body; the reply body is the box's text.
    LoopbackServer server({{"HTTP/1.1 200 OK\r\nContent-Length: 16\r\n\r\n<b>Thanks\xE9</b>\r\n"}});
    pointAt(server.port());
    typeName("Ann & Bob=1+2% x");
    dialogs.expectInformation(QString::fromLatin1("<b>Thanks\xE9</b>\r\n"));
    submitWindow().sbSubmit()->click();

    const std::string hash = SystemCrypt("abc", "Zq");
    ASSERT_EQ(hash.size(), 13u);
    const std::string body = "user=Pil%E9t&pass=" + scoresend::FormEncode(hash) +
                             "&name=Ann+%26+Bob%3D1%2B2%25+x&score1=" +
                             std::to_string(1234 ^ scoresend::DefaultScore1SendMask) +
                             "&score2=" + std::to_string(scoresend::DefaultScore2SendMask);
    ASSERT_EQ(1u, server.requests().size());
    EXPECT_EQ(expectedRequest(server.port(), body), server.requests()[0]);
    EXPECT_EQ(body, submitWindow().Memo()->toPlainText().toLatin1().toStdString());
}

TEST_F(SubmitWindowTest, AFailedPostShowsTheStatusLineAndLeavesTheWindowAsItWas) {
    // A refusal reaches the error box; no information box; fields unchanged.
    LoopbackServer server({{"HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n"}});
    pointAt(server.port());
    typeName("Ann");
    dialogs.expectError("HTTP/1.1 404 Not Found", "Skarrow");
    submitWindow().sbSubmit()->click();
    EXPECT_TRUE(fmSubmit->isVisible());
    EXPECT_EQ("Ann", submitWindow().edtName()->bytes());
    EXPECT_EQ(User, readyRoom().edtUser()->bytes());
    EXPECT_EQ("abc", readyRoom().edtPass()->bytes());
}

TEST_F(SubmitWindowTest, AStatusLineInLatin1IsShownAsLatin1) {
    // The reason phrase's 8-bit bytes reach the error box as the characters
    // they stand for, not as replacement characters.
    LoopbackServer server(
        {{"HTTP/1.1 503 Indisponible \xE0 pr\xE9sent\r\nContent-Length: 0\r\n\r\n"}});
    pointAt(server.port());
    typeName("Ann");
    dialogs.expectError(QString::fromLatin1("HTTP/1.1 503 Indisponible \xE0 pr\xE9sent"),
                        "Skarrow");
    submitWindow().sbSubmit()->click();
    EXPECT_EQ(1u, server.requests().size());
}

TEST_F(SubmitWindowTest, AMalformedHostIsShownWithItsFileAndNothingIsSent) {
    // A Host in settings.ini that is no host[:port] fails the click with a box
    // naming the file and the value; nothing is hashed or posted, and the
    // window stays as it was.
    const auto settings = dir.path() / "settings.ini";
    for (const std::string host : {"two words", "127.0.0.1:99999", "[::1", "sc\xF6res:80x"}) {
        std::ofstream(settings, std::ios::binary) << "[ScoreServer]\r\nHost=" << host << "\r\n";
        typeName("Ann");
        dialogs.expectError(
            "The score server's Host in " +
                QString::fromStdString(std::filesystem::absolute(settings).string()) +
                " is not a host name or host:port: \"" +
                QString::fromLatin1(host.data(), static_cast<qsizetype>(host.size())) + "\"",
            "Skarrow");
        submitWindow().sbSubmit()->click();
        EXPECT_TRUE(submitWindow().Memo()->toPlainText().isEmpty()) << host;
        EXPECT_TRUE(fmSubmit->isVisible()) << host;
        EXPECT_EQ("Ann", submitWindow().edtName()->bytes()) << host;
    }
}

TEST_F(SubmitWindowTest, WhileAPostIsUnderWayTheWindowLivesAndSubmitAndCloseDoNothing) {
    // The exchange runs beside the event loop: events are handled while the
    // page has not answered, the pointer shows the wait, and Submit, Close
    // and a close request neither post again nor leave. The answer then
    // comes as usual and the pointer is itself again.
    using namespace std::chrono_literals;
    LoopbackServer server({{"", true, "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok", 1, 700ms}});
    pointAt(server.port());
    typeName("Ann");
    bool handled = false;
    QTimer::singleShot(200ms, [&] {
        handled = true;
        EXPECT_TRUE(dialogs.shown().empty()) << "the answer came before the check";
        ASSERT_NE(nullptr, QGuiApplication::overrideCursor());
        EXPECT_EQ(Qt::WaitCursor, QGuiApplication::overrideCursor()->shape());
        const std::uint32_t frame = submitWindow().logoFrame();
        clock.advance(100);
        EXPECT_NE(frame, submitWindow().logoFrame()) << "the logo stopped";
        submitWindow().sbSubmit()->click();
        submitWindow().sbClose()->click();
        fmSubmit->close();
        EXPECT_TRUE(fmSubmit->isVisible());
        EXPECT_FALSE(fmWelcome->isVisible());
    });
    dialogs.expectInformation(QStringLiteral("ok"));
    submitWindow().sbSubmit()->click();
    EXPECT_TRUE(handled) << "no event was handled during the post";
    EXPECT_EQ(1u, server.requests().size());
    EXPECT_EQ(nullptr, QGuiApplication::overrideCursor());
    // Once the post is over, Close leaves again.
    submitWindow().sbClose()->click();
    EXPECT_FALSE(fmSubmit->isVisible());
    EXPECT_TRUE(fmWelcome->isVisible());
}

TEST_F(SubmitWindowTest, AFailedPostGivesThePointerAndTheButtonsBack) {
    // After an error leaves the click, the next Submit posts again.
    LoopbackServer server({{"HTTP/1.1 500 Broke\r\nContent-Length: 0\r\n\r\n"},
                           {"HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok"}});
    pointAt(server.port());
    typeName("Ann");
    dialogs.expectError("HTTP/1.1 500 Broke", "Skarrow");
    submitWindow().sbSubmit()->click();
    EXPECT_EQ(nullptr, QGuiApplication::overrideCursor());
    dialogs.expectInformation(QStringLiteral("ok"));
    submitWindow().sbSubmit()->click();
    EXPECT_EQ(2u, server.requests().size());
}

TEST_F(SubmitWindowTest, ANameNeverResolvedHoldsTwoLookUpsAtMostAndTheNextSubmitFailsAtOnce) {
    // Each Submit against a name server that never answers leaves its look-up
    // behind at the connect deadline; once two wait, Submit shows the reason
    // in the error box without starting a third, and the window stays.
    const auto resolver = std::make_shared<testing_support::StalledResolver>();
    scoresend::HttpLimits limits;
    limits.connectTimeout = std::chrono::milliseconds(100);
    submitWindow().postWith(std::make_unique<scoresend::HttpClient>(limits, resolver));
    std::ofstream(dir.path() / "settings.ini") << "[ScoreServer]\r\nHost=scores.example:8080\r\n";
    typeName("Ann");
    for (int submit = 0; submit < 2; ++submit) {
        dialogs.expectError("Could not connect to scores.example: Connection timed out", "Skarrow");
        submitWindow().sbSubmit()->click();
    }
    for (int submit = 0; submit < 3; ++submit) {
        dialogs.expectError("Could not resolve scores.example: an earlier lookup has not answered",
                            "Skarrow");
        submitWindow().sbSubmit()->click();
    }
    EXPECT_EQ(2, resolver->asked());
    EXPECT_TRUE(fmSubmit->isVisible());
    EXPECT_EQ(nullptr, QGuiApplication::overrideCursor());
    resolver->release();
}

struct UnreadableCase {
    const char* name;
    std::string reason;
    void (*make)(const std::filesystem::path& settings);
};

class UnreadableSettingsTest : public SubmitWindowTest,
                               public testing::WithParamInterface<UnreadableCase> {};

TEST_P(UnreadableSettingsTest, IsShownWithItsFileAndReasonAndNothingIsSent) {
    // A settings.ini that is there but cannot be read does not quietly mean
    // the default server: the box names the file and why, as for a malformed
    // Host, and nothing is hashed or posted.
    if (GetParam().reason == "Permission denied" && ::geteuid() == 0)
        GTEST_SKIP() << "root reads every file";
    const auto settings = dir.path() / "settings.ini";
    GetParam().make(settings);
    typeName("Ann");
    dialogs.expectError(QStringLiteral("The score server's settings in ") +
                            QString::fromStdString(settings.string()) +
                            QStringLiteral(" cannot be read: ") +
                            QString::fromStdString(GetParam().reason),
                        "Skarrow");
    submitWindow().sbSubmit()->click();
    EXPECT_TRUE(submitWindow().Memo()->toPlainText().isEmpty());
    EXPECT_TRUE(fmSubmit->isVisible());
}

INSTANTIATE_TEST_SUITE_P(
    Files, UnreadableSettingsTest,
    testing::Values(UnreadableCase{"ADirectory", "Is a directory",
                                   [](const std::filesystem::path& settings) {
                                       std::filesystem::create_directory(settings);
                                   }},
                    UnreadableCase{"NoReadPermission", "Permission denied",
                                   [](const std::filesystem::path& settings) {
                                       std::ofstream(settings) << "[ScoreServer]\r\nHost=x\r\n";
                                       std::filesystem::permissions(settings,
                                                                    std::filesystem::perms::none);
                                   }}),
    [](const testing::TestParamInfo<UnreadableCase>& info) {
        return std::string(info.param.name);
    });
