// SPDX-License-Identifier: GPL-3.0-or-later
// Boost.Asio 1.74 must come before any namespace named submit is declared.
// clang-format off
#include "submit/LoopbackServer.h"
// clang-format on

#include "app/StartUp.h"
#include "app/uWelcome.h"
#include "common/ReplayUpload.h"
#include "core/Replay.h"
#include "store/Codecs.h"
#include "store/ReplayShelf.h"
#include "store/StoreConstants.h"
#include "submit/FormBody.h"
#include "submit/ServerSettings.h"
#include "submit/uSubmit.h"
#include "support/AppFixture.h"
#include "support/StalledResolver.h"
#include "support/WindowAccess.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QTimer>
#include <crypt.h>
#include <fstream>
#include <functional>
#include <memory>
#include <thread>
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

std::string expectedRequest(std::uint16_t port, const std::string& body,
                            const std::string& cookie = {},
                            const std::string& path = "/skar/page.php",
                            const std::string& type = "application/x-www-form-urlencoded") {
    return "POST " + path + " HTTP/1.0\r\n" +
           "Connection: keep-alive\r\n"
           "Content-Type: " +
           type +
           "\r\n"
           "Content-Length: " +
           std::to_string(body.size()) +
           "\r\n"
           "Host: 127.0.0.1:" +
           std::to_string(port) +
           "\r\n"
           "Accept: text/html, */*\r\n"
           "Referer: SKAR GAME\r\n"
           "User-Agent: SKAR GAME\r\n" +
           (cookie.empty() ? "" : "Cookie: " + cookie + "\r\n") + "\r\n" + body;
}

// A kept replay's file as the score page gets it. Its run is not a real one:
// the loopback page does not re-run it, and the game reads only its header.
std::string replayFile(int game, std::int32_t score) {
    core::replay::Replay replay;
    replay.header.game = static_cast<core::replay::Game>(game);
    replay.header.program = "1.0";
    replay.header.player = User;
    replay.header.score = score;
    const std::vector<std::uint8_t> bytes = core::replay::writeReplay(replay);
    return {bytes.begin(), bytes.end()};
}

std::string replayRequest(std::uint16_t port, const std::string& file,
                          const std::string& cookie = "skarsession=abc") {
    return expectedRequest(port, file, cookie, std::string(scoresend::ReplayPath),
                           std::string(scoresend::ReplayType));
}

// The form post's reply, which opens a session.
const LoopbackServer::Reply PostOk{
    "HTTP/1.1 200 OK\r\nSet-Cookie: skarsession=abc\r\nContent-Length: 6\r\n\r\nThanks"};
const LoopbackServer::Reply Verified{
    "HTTP/1.1 200 OK\r\nSkarrow-Verdict: verified\r\nContent-Length: 9\r\n\r\nverified\n"};

LoopbackServer::Reply refusal(const std::string& reason) {
    return {"HTTP/1.1 422 Unprocessable Content\r\nSkarrow-Verdict: refused\r\nContent-Length: " +
            std::to_string(reason.size()) + "\r\n\r\n" + reason};
}

// Runs the event loop until done(), for at most a generous while.
bool waitFor(const std::function<bool()>& done) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!done() && std::chrono::steady_clock::now() < until) {
        QCoreApplication::processEvents();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return done();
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
    // A better best of game as a flight keeps it: its score, then its run.
    void keepBest(int game, std::int32_t score, const std::string& file) {
        const std::vector<std::uint8_t> bytes(file.begin(), file.end());
        store::ReplayShelf(fmWelcome->scores())
            .KeepBest(
                game, User, game == 1 ? "Score1" : "Score2",
                store::SealScore(score, game == 1 ? store::Score1Mask : store::Score2Mask, User),
                bytes);
    }
    // The label's whole text once every replay sent has its answer.
    std::string settledReplays() {
        EXPECT_TRUE(waitFor([] { return !submitWindow().sendingReplays(); }))
            << "the replays are still being sent";
        return submitWindow().replaysLine().toStdString();
    }
    std::string formBody(const std::string& name, std::int32_t score1, std::int32_t score2) {
        return "user=Pil%E9t&pass=" + scoresend::FormEncode(SystemCrypt("abc", "Zq")) +
               "&name=" + scoresend::FormEncode(name) +
               "&score1=" + std::to_string(score1 ^ scoresend::DefaultScore1SendMask) +
               "&score2=" + std::to_string(score2 ^ scoresend::DefaultScore2SendMask);
    }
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

namespace {

const std::string Dot = " \xC2\xB7 ";
const std::string Sending = "sending\xE2\x80\xA6";

} // namespace

TEST_F(SubmitWindowTest, SendsEachKeptBestWhileTheReplyIsOpenAndShowsWhatBecameOfIt) {
    // The post goes out as ever; then, while its reply is on screen, each
    // kept best on its own request with the session cookie alone, and the
    // label under the note tells each game's verdict on one line.
    keepBest(1, 1234, replayFile(1, 1234));
    keepBest(2, 500, replayFile(2, 500));
    LoopbackServer server({PostOk, Verified, refusal("the run ends at 480, not 500")});
    pointAt(server.port());
    typeName("Ann");
    const std::string both =
        "Game 1: verified" + Dot + "Game 2: refused: the run ends at 480, not 500";
    testing_support::ExpectedBox box;
    box.text = QStringLiteral("Thanks");
    box.whileOpen = [&] { EXPECT_EQ(both, settledReplays()) << "nothing was sent during the box"; };
    dialogs.expect(box);
    submitWindow().sbSubmit()->click();

    ASSERT_EQ(3u, server.requests().size());
    EXPECT_EQ(expectedRequest(server.port(), formBody("Ann", 1234, 500)), server.requests()[0]);
    EXPECT_EQ(replayRequest(server.port(), replayFile(1, 1234)), server.requests()[1]);
    EXPECT_EQ(replayRequest(server.port(), replayFile(2, 500)), server.requests()[2]);
    // One line, within the window, between the note and Close.
    const ui::Label* label = submitWindow().lblReplays();
    EXPECT_TRUE(label->isVisible());
    EXPECT_TRUE(QRect(0, 0, 225, 275).contains(label->geometry()))
        << label->x() << "," << label->y() << " " << label->width() << "x" << label->height();
    EXPECT_GE(label->y(), submitWindow().lblNB()->geometry().bottom());
    EXPECT_LE(label->geometry().bottom(), submitWindow().sbClose()->y());
    EXPECT_FALSE(label->caption().contains(QLatin1Char('\n')));
    EXPECT_TRUE(label->caption().endsWith(QChar(0x2026))) << label->caption().toStdString();
}

struct ReplayCase {
    const char* name;
    enum Kept { RunOfTheBest, None, OtherScore, TooLong } kept;
    // The page's replies after the post's; none: nothing more is sent, or
    // the page is gone.
    std::vector<LoopbackServer::Reply> replies;
    std::string label;
};

class ReplayVerdictTest : public SubmitWindowTest,
                          public testing::WithParamInterface<ReplayCase> {};

TEST_P(ReplayVerdictTest, ShowsWhatBecameOfTheKeptBestAndNeverABox) {
    // Game 1 posted 1234 and game 2 nothing: the label speaks of game 1
    // only. Only the reply box is shown, whatever became of the replay.
    const ReplayCase& c = GetParam();
    std::string file = replayFile(1, 1234);
    if (c.kept == ReplayCase::OtherScore)
        file = replayFile(1, 1233);
    if (c.kept == ReplayCase::TooLong)
        file.resize(scoresend::MaxReplayBytes + 1, '\0');
    if (c.kept != ReplayCase::None)
        keepBest(1, c.kept == ReplayCase::OtherScore ? 1233 : 1234, file);
    // The posted best stays 1234 whatever the kept run says.
    fmWelcome->scores().WriteString(User, "Score1",
                                    store::SealScore(1234, store::Score1Mask, User));
    std::vector<LoopbackServer::Reply> replies{PostOk};
    replies.insert(replies.end(), c.replies.begin(), c.replies.end());
    LoopbackServer server(replies);
    pointAt(server.port());
    typeName("Ann");
    dialogs.expectInformation(QStringLiteral("Thanks"));
    submitWindow().sbSubmit()->click();

    EXPECT_EQ("Game 1: " + c.label, settledReplays());
    EXPECT_EQ(1u, dialogs.shown().size());
    const auto& requests = server.requests();
    ASSERT_EQ(c.replies.empty() || c.kept != ReplayCase::RunOfTheBest ? 1u : 2u, requests.size());
    EXPECT_EQ(expectedRequest(server.port(), formBody("Ann", 1234, 0)), requests[0]);
    if (requests.size() == 2) {
        EXPECT_EQ(replayRequest(server.port(), file), requests[1]);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Replies, ReplayVerdictTest,
    testing::Values(
        ReplayCase{"Verified", ReplayCase::RunOfTheBest, {Verified}, "verified"},
        ReplayCase{"Refused",
                   ReplayCase::RunOfTheBest,
                   {refusal("the run ends at 1200, not 1234\r\n")},
                   "refused: the run ends at 1200, not 1234"},
        ReplayCase{"RefusedInBytesNotFitForTheLabel",
                   ReplayCase::RunOfTheBest,
                   {refusal("  bad \x1B[31mrun\xE9\xFF\tend  \nsecond line")},
                   "refused: bad ?[31mrun???end"},
        ReplayCase{"RefusedWithoutAReason",
                   ReplayCase::RunOfTheBest,
                   {refusal("")},
                   "refused: no reason given"},
        ReplayCase{"NotFound",
                   ReplayCase::RunOfTheBest,
                   {{"HTTP/1.1 404 Not Found\r\nContent-Length: 9\r\n\r\nNot Found"}},
                   "not checked by this score page"},
        ReplayCase{"APageNotOurs",
                   ReplayCase::RunOfTheBest,
                   {{"HTTP/1.1 200 OK\r\nContent-Length: 13\r\n\r\n<p>Thanks</p>"}},
                   "not checked by this score page"},
        ReplayCase{"AStatusWeDoNotKnow",
                   ReplayCase::RunOfTheBest,
                   {{"HTTP/1.1 500 Oops\r\nSkarrow-Verdict: refused\r\nContent-Length: 4\r\n\r\n"
                     "oops"}},
                   "not checked by this score page"},
        ReplayCase{"Busy",
                   ReplayCase::RunOfTheBest,
                   {{"HTTP/1.1 503 Service Unavailable\r\nRetry-After: 30\r\n"
                     "Content-Length: 0\r\n\r\n"}},
                   "not checked: the score page is busy"},
        ReplayCase{
            "ConnectionRefused", ReplayCase::RunOfTheBest, {}, "not sent: Connection refused"},
        ReplayCase{"NoReplayKept", ReplayCase::None, {}, "no replay"},
        ReplayCase{"KeptBestIsNotThePostedBest", ReplayCase::OtherScore, {}, "no replay"},
        ReplayCase{"TooLong", ReplayCase::TooLong, {}, "too long to send"}),
    [](const testing::TestParamInfo<ReplayCase>& info) { return std::string(info.param.name); });

TEST_F(SubmitWindowTest, CloseLeavesAHangingReplayBehindAndItEndsLaterWithoutHarm) {
    // The page takes the replay and never answers. Close leaves at once; the
    // window may even go before the request ends, which then touches
    // nothing of it (run under the sanitizers).
    keepBest(1, 1234, replayFile(1, 1234));
    LoopbackServer server({PostOk, {"", false}});
    pointAt(server.port());
    scoresend::HttpLimits limits;
    limits.exchangeTimeout = std::chrono::milliseconds(1500);
    auto client = std::make_shared<scoresend::HttpClient>(limits);
    const std::weak_ptr<scoresend::HttpClient> used = client;
    submitWindow().postWith(std::move(client));
    typeName("Ann");
    dialogs.expectInformation(QStringLiteral("Thanks"));
    submitWindow().sbSubmit()->click();
    EXPECT_EQ("Game 1: " + Sending, submitWindow().lblReplays()->caption().toStdString());

    submitWindow().sbClose()->click();
    EXPECT_FALSE(fmSubmit->isVisible());
    EXPECT_TRUE(fmWelcome->isVisible());
    EXPECT_TRUE(submitWindow().sendingReplays()) << "Close waited for the request";
    EXPECT_TRUE(submitWindow().lblReplays()->caption().isEmpty());

    windows.reset();
    EXPECT_FALSE(used.expired()) << "the request ended with the window";
    EXPECT_TRUE(waitFor([&] { return used.expired(); })) << "the request never ended";
    // Its answer, queued to a window that is gone, is dropped.
    QCoreApplication::processEvents();
    EXPECT_EQ(2u, server.requests().size());
}

TEST_F(SubmitWindowTest, AReplayLeftBehindByCloseIsNotShownWhenItsAnswerComes) {
    // Its verdict comes once the window is open again: the label belongs to
    // the visit that sent it, and stays empty.
    using namespace std::chrono_literals;
    keepBest(1, 1234, replayFile(1, 1234));
    LoopbackServer server({PostOk, {"", true, Verified.bytes, 1, 300ms}});
    pointAt(server.port());
    typeName("Ann");
    dialogs.expectInformation(QStringLiteral("Thanks"));
    submitWindow().sbSubmit()->click();
    submitWindow().sbClose()->click();
    readyRoom().sbSubmit()->click();
    EXPECT_TRUE(fmSubmit->isVisible());
    EXPECT_EQ("", settledReplays());
    EXPECT_TRUE(submitWindow().lblReplays()->caption().isEmpty());
    EXPECT_EQ(2u, server.requests().size());
}

TEST_F(SubmitWindowTest, ASecondSubmitWaitsForTheReplaysOfTheFirst) {
    // The first replay's reply comes late and sets a cookie; the second
    // post carries it, so it went only once that reply was read.
    using namespace std::chrono_literals;
    keepBest(1, 1234, replayFile(1, 1234));
    const std::string lateVerdict = "HTTP/1.1 200 OK\r\nSet-Cookie: seen=1\r\nSkarrow-Verdict: "
                                    "verified\r\nContent-Length: 0\r\n\r\n";
    LoopbackServer server({PostOk, {"", true, lateVerdict, 1, 700ms}, PostOk, Verified});
    pointAt(server.port());
    typeName("Ann");
    dialogs.expectInformation(QStringLiteral("Thanks"));
    submitWindow().sbSubmit()->click();
    ASSERT_TRUE(submitWindow().sendingReplays());
    dialogs.expectInformation(QStringLiteral("Thanks"));
    submitWindow().sbSubmit()->click();

    EXPECT_EQ("Game 1: verified", settledReplays());
    const auto& requests = server.requests();
    ASSERT_EQ(4u, requests.size());
    EXPECT_EQ(expectedRequest(server.port(), formBody("Ann", 1234, 0), "skarsession=abc; seen=1"),
              requests[2]);
    EXPECT_EQ(replayRequest(server.port(), replayFile(1, 1234), "skarsession=abc; seen=1"),
              requests[3]);
}

TEST_F(SubmitWindowTest, ThePostAndItsReplaysTakeTwoLookUpsAtMost) {
    // The name resolves for the post, then never again. The replays share
    // the post's resolver: game 1's look-up is left behind at the connect
    // deadline, and game 2, to the same server, is not tried. The next post
    // takes the last place; the one after fails without a look-up.
    const auto resolver = std::make_shared<testing_support::StalledResolver>(1);
    scoresend::HttpLimits limits;
    limits.connectTimeout = std::chrono::milliseconds(300);
    submitWindow().postWith(std::make_unique<scoresend::HttpClient>(limits, resolver));
    keepBest(1, 1234, replayFile(1, 1234));
    keepBest(2, 500, replayFile(2, 500));
    LoopbackServer server({PostOk});
    std::ofstream(dir.path() / "settings.ini")
        << "[ScoreServer]\r\nHost=scores.example:" << server.port() << "\r\n";
    typeName("Ann");
    dialogs.expectInformation(QStringLiteral("Thanks"));
    submitWindow().sbSubmit()->click();
    EXPECT_EQ("Game 1: not sent: Connection timed out" + Dot +
                  "Game 2: not sent: Connection timed out",
              settledReplays());
    EXPECT_EQ(2, resolver->asked());

    dialogs.expectError("Could not connect to scores.example: Connection timed out", "Skarrow");
    submitWindow().sbSubmit()->click();
    dialogs.expectError("Could not resolve scores.example: an earlier lookup has not answered",
                        "Skarrow");
    submitWindow().sbSubmit()->click();
    EXPECT_EQ(3, resolver->asked());
    EXPECT_EQ(1u, server.requests().size());
    resolver->release();
}
