// SPDX-License-Identifier: GPL-3.0-or-later
#include "ChildServer.h"
#include "GameClient.h"
#include "RawConnection.h"
#include "TestServer.h"
#include "skarrow/Version.h"

#include <boost/asio/ip/tcp.hpp>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

struct Run {
    int status = -1;
    std::string output;
};

// Runs skarrow-scores with args (stdout and stderr together) until it exits;
// prefix goes before the program, such as a command that runs it as another user.
Run runProgram(const std::string& args, const std::string& prefix = "") {
    Run run;
    const std::string command = prefix + std::string(SKARROW_SCORES_EXE) + " " + args + " 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    char chunk[1024];
    std::size_t n = 0;
    while ((n = fread(chunk, 1, sizeof chunk, pipe)) > 0) {
        run.output.append(chunk, n);
    }
    const int status = pclose(pipe);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

struct ProgramCase {
    const char* what;
    std::string args;
    int status;
    std::string says;
};

// Names the case in test output instead of dumping its bytes.
void PrintTo(const ProgramCase& c, std::ostream* os) {
    *os << c.what;
}

class CommandLineTest : public ::testing::TestWithParam<ProgramCase> {};

TEST_P(CommandLineTest, ExitsWithItsStatusAndSaysWhy) {
    // --help explains the options; a command line it cannot use, or an address
    // it cannot listen on, ends the program with a one-line reason.
    const auto run = runProgram(GetParam().args);
    EXPECT_EQ(run.status, GetParam().status) << run.output;
    EXPECT_NE(run.output.find(GetParam().says), std::string::npos) << run.output;
}

INSTANTIATE_TEST_SUITE_P(
    Runs, CommandLineTest,
    ::testing::Values(
        ProgramCase{"Help", "--help", 0, "--listen ADDRESS:PORT  address and port to listen on"},
        ProgramCase{"HelpNamesTheDatabase", "--help", 0,
                    "--db FILE|URI          the score database: a SQLite file"},
        ProgramCase{"HelpNamesTheIdleTimeout", "--help", 0,
                    "--idle-timeout SECONDS how long a client may take"},
        ProgramCase{"BadIdleTimeout", "--idle-timeout 0", 2,
                    "--idle-timeout needs a number of seconds, not \"0\""},
        ProgramCase{"BadListen", "--listen nowhere", 2,
                    "--listen needs ADDRESS:PORT with a numeric address"},
        ProgramCase{"UnknownOption", "--verbose", 2, "unknown option \"--verbose\""},
        ProgramCase{"DatabaseInMissingDirectory",
                    "--listen 127.0.0.1:0 --db /nonexistent-dir/scores.db", 1,
                    "Cannot open /nonexistent-dir/scores.db"},
        ProgramCase{"DatabaseIsADirectory", "--listen 127.0.0.1:0 --db /", 1,
                    "skarrow-scores: cannot use the database /: "},
        // The reason comes from libpq; the password in the URI is never shown.
        ProgramCase{"UnreachablePostgres",
                    "--listen 127.0.0.1:0 --db postgresql://player:secret@127.0.0.1:1/scores", 1,
                    "skarrow-scores: cannot use the database "
                    "postgresql://player:***@127.0.0.1:1/scores: "},
        ProgramCase{"DatabaseOfAnotherScheme", "--db mysql://ann:pw@h/scores", 2,
                    "--db needs a SQLite file path, a postgresql:// URI or a libpq key=value "
                    "string, not \"mysql://ann:***@h/scores\""},
        ProgramCase{"Version", "--version", 0,
                    std::string("skarrow-scores ") + skarrow::Version + "\n"},
        ProgramCase{"HelpNamesTheHeadTimeout", "--help", 0,
                    "--head-timeout SECONDS how long a client may take over the "
                    "header"},
        ProgramCase{"HelpNamesTheConnectionCap", "--help", 0,
                    "connections served at once (default 512)"},
        ProgramCase{"HelpSaysHowToStop", "--help", 0, "SIGTERM or SIGINT stops the server"},
        ProgramCase{"BadMaxConnections", "--max-connections 0", 2,
                    "--max-connections needs a number from 1 to 1000000, not \"0\""},
        ProgramCase{"BadHeadTimeout", "--head-timeout soon", 2,
                    "--head-timeout needs a number of seconds, not \"soon\""},
        // Checked before the database, which here could not be opened either.
        ProgramCase{"SettingsIsADirectory",
                    "--listen 127.0.0.1:0 --db /nonexistent-dir/scores.db "
                    "--settings /",
                    1,
                    "skarrow-scores: cannot read the settings file /: it is a "
                    "directory\n"}),
    [](const auto& info) { return std::string(info.param.what); });

TEST(CommandLine, AnAddressInUseIsReported) {
    // A port that another program holds ends the start with the reason.
    TempDir dir;
    TestServer holder;
    const auto run = runProgram("--listen 127.0.0.1:" + std::to_string(holder.port()) + " --db " +
                                (dir.path() / "scores.db").string());
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.output.find("cannot listen on 127.0.0.1:" + std::to_string(holder.port()) +
                              ": Address already in use"),
              std::string::npos)
        << run.output;
}

TEST(CommandLine, AKeyValueStringIsPostgresAndLeavesNoFileBehindNorItsPassword) {
    // libpq's key=value form goes to PostgreSQL (here a port where nobody
    // listens), never to a SQLite file named after it in the working
    // directory, and its password is masked in the reason.
    TempDir dir;
    const auto run = runProgram("--listen 127.0.0.1:0 --db 'host=127.0.0.1 port=1 user=x "
                                "password=hunter2 dbname=x'",
                                "cd " + dir.path().string() + " && ");
    EXPECT_EQ(run.status, 1) << run.output;
    EXPECT_NE(run.output.find("skarrow-scores: cannot use the database host=127.0.0.1 port=1 "
                              "user=x password=*** dbname=x: "),
              std::string::npos)
        << run.output;
    EXPECT_EQ(run.output.find("hunter2"), std::string::npos) << run.output;
    EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}

TEST(CommandLine, ADatabaseFileThatIsNotADatabaseEndsTheStartWithAReason) {
    // A file SQLite cannot use is reported in one line with status 1, not an abort.
    TempDir dir;
    const auto db = dir.path() / "scores.db";
    std::ofstream(db) << std::string(4096, 'x');
    const auto run = runProgram("--listen 127.0.0.1:0 --db " + db.string());
    EXPECT_EQ(run.status, 1) << run.output;
    EXPECT_NE(run.output.find("skarrow-scores: cannot use the database " + db.string() + ": "),
              std::string::npos)
        << run.output;
}

TEST(CommandLine, ASettingsFileThatCannotBeReadEndsTheStartWithAReason) {
    // A settings file the server may not read would mean the built-in masks and
    // every submission refused; the start ends instead, with the reason.
    TempDir dir;
    chmod(dir.path().c_str(), 0755);
    const auto settings = dir.path() / "settings.ini";
    std::ofstream(settings) << "[ScoreServer]\r\nScore1SendMask=12345\r\n";
    chmod(settings.c_str(), 0);
    // root reads any file: run the server as nobody then, where nobody may run it.
    const std::string asNobody =
        geteuid() == 0 ? "setpriv --reuid=65534 --regid=65534 --clear-groups " : "";
    if (runProgram("--version", asNobody).status != 0) {
        GTEST_SKIP() << "nobody may not run " << SKARROW_SCORES_EXE;
    }
    const auto run = runProgram("--listen 127.0.0.1:0 --db " + (dir.path() / "scores.db").string() +
                                    " --settings " + settings.string(),
                                asNobody);
    EXPECT_EQ(run.status, 1) << run.output;
    EXPECT_NE(run.output.find("skarrow-scores: cannot read the settings file " + settings.string() +
                              ": Permission denied\n"),
              std::string::npos)
        << run.output;
}

TEST(CommandLine, ASettingsPathThatLoopsEndsTheStartWithAReason) {
    // Any settings path that is there but cannot be opened (here a symbolic
    // link to itself, which no user can read) ends the start with the reason.
    TempDir dir;
    const auto settings = dir.path() / "settings.ini";
    std::filesystem::create_symlink(settings, settings);
    const auto run = runProgram("--listen 127.0.0.1:0 --db " + (dir.path() / "scores.db").string() +
                                " --settings " + settings.string());
    EXPECT_EQ(run.status, 1) << run.output;
    EXPECT_NE(run.output.find("skarrow-scores: cannot read the settings file " + settings.string() +
                              ": Too many levels of symbolic links\n"),
              std::string::npos)
        << run.output;
}

class StopSignalTest : public ::testing::TestWithParam<int> {};

TEST_P(StopSignalTest, ARequestStillArrivingIsClosedAndAReceivedOneIsAnsweredAndStored) {
    // On SIGTERM or SIGINT the server stops accepting, closes idle connections
    // and those whose request has not all arrived, answers a received request
    // once its submission is committed, and exits with status 0.
    TempDir dir;
    const auto db = dir.path() / "scores.db";
    ChildServer server(db);
    auto lock = std::make_optional<DbWriteLock>(db);
    RawConnection received(server.port());
    received.send(formRequest(GameClient::body("ann", "abc", "Ann", 100, 7)));
    const std::string post = formRequest(GameClient::body("bob", "abc", "Bob", 100, 7));
    RawConnection arriving(server.port());
    arriving.send(post.substr(0, post.size() / 2));
    // Connections are accepted in turn: this reply shows the others' are too.
    RawConnection idle(server.port());
    idle.send("GET /scores.json HTTP/1.1\r\nHost: x\r\n\r\n");
    EXPECT_EQ(idle.readReply().result(), boost::beast::http::status::ok);

    server.signal(GetParam());
    EXPECT_TRUE(idle.closedByServer());
    EXPECT_TRUE(arriving.closedByServer());
    lock.reset();
    const auto reply = received.readReply();
    EXPECT_EQ(reply.result(), boost::beast::http::status::ok);
    EXPECT_NE(reply.body().find("Thank you, Ann!"), std::string::npos) << reply.body();
    EXPECT_FALSE(reply.keep_alive());
    EXPECT_THROW(RawConnection{server.port()}, boost::system::system_error);
    EXPECT_EQ(server.wait(), 0) << server.log();
    EXPECT_EQ(queryDb(db, "SELECT COUNT(*) FROM submissions"), "1");
}

INSTANTIATE_TEST_SUITE_P(Signals, StopSignalTest, ::testing::Values(SIGTERM, SIGINT),
                         [](const auto& info) {
                             return std::string(info.param == SIGTERM ? "Sigterm" : "Sigint");
                         });

TEST(StopSignal, ASecondSignalStopsAtOnceWithoutWaitingForTheRequestUnderWay) {
    // A second SIGTERM does not wait for a slow client: the server ends at once
    // with status 1 and says what it left unanswered.
    TempDir dir;
    ChildServer server(dir.path() / "scores.db");
    // A submission that waits for the database's lock.
    DbWriteLock lock(dir.path() / "scores.db");
    RawConnection underWay(server.port());
    underWay.send(formRequest(GameClient::body("ann", "abc", "Ann", 100, 7)));
    RawConnection idle(server.port());
    idle.send("GET /scores.json HTTP/1.1\r\nHost: x\r\n\r\n");
    EXPECT_EQ(idle.readReply().result(), boost::beast::http::status::ok);
    server.signal(SIGTERM);
    EXPECT_TRUE(idle.closedByServer());
    server.signal(SIGTERM);
    EXPECT_EQ(server.wait(5000), 1);
    EXPECT_NE(server.log().find("stopped before the requests under way were answered"),
              std::string::npos)
        << server.log();
}

TEST(StopSignal, AServerWithNothingUnderWayExitsAtOnceWithZero) {
    // With no request arriving, SIGTERM ends the server without waiting for any time-out.
    TempDir dir;
    ChildServer server(dir.path() / "scores.db");
    server.signal(SIGTERM);
    EXPECT_EQ(server.wait(5000), 0) << server.log();
}

TEST(CommandLine, TheTransportMasksComeFromSettingsIni) {
    // The server reads Score1SendMask and Score2SendMask from [ScoreServer] in
    // its settings.ini, as the game does: scores masked with those are taken,
    // scores masked with the built-in defaults no longer are.
    TempDir dir;
    const auto settings = dir.path() / "settings.ini";
    std::ofstream(settings) << "[ScoreServer]\r\nHost=localhost:8080\r\nScore1SendMask=12345\r\n"
                               "Score2SendMask=-678\r\n";
    ChildServer server(dir.path() / "scores.db", settings);

    const std::string form = "user=ann&pass=" + GameClient::hash("abc") +
                             "&name=Ann&score1=" + std::to_string(100 ^ 12345) +
                             "&score2=" + std::to_string(7 ^ -678);
    const auto taken = exchange(server.port(), formRequest(form));
    EXPECT_EQ(taken.body(), "Thank you, Ann! Your scores are in.\nGame 1: best 100, rank 1 of 1.\n"
                            "Game 2: best 7, rank 1 of 1.");

    const auto refused =
        exchange(server.port(), formRequest(GameClient::body("bob", "abc", "Bob", 100, 7)));
    EXPECT_EQ(refused.result(), boost::beast::http::status::bad_request);
}

} // namespace
