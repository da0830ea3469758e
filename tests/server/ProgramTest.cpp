#include "ChildServer.h"
#include "GameClient.h"
#include "RawConnection.h"
#include "TestServer.h"

#include <boost/asio/ip/tcp.hpp>
#include <cstdio>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <sys/wait.h>

namespace {

struct Run {
    int status = -1;
    std::string output;
};

// Runs skarrow-scores with args (stdout and stderr together) until it exits.
Run runProgram(const std::string& args) {
    Run run;
    const std::string command = std::string(SKARROW_SCORES_EXE) + " " + args + " 2>&1";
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
    ::testing::Values(ProgramCase{"Help", "--help", 0,
                                  "--listen ADDRESS:PORT  address and port to listen on"},
                      ProgramCase{"HelpNamesTheDatabase", "--help", 0,
                                  "--db FILE              the SQLite score database"},
                      ProgramCase{"HelpNamesTheIdleTimeout", "--help", 0,
                                  "--idle-timeout SECONDS how long a client may take"},
                      ProgramCase{"BadIdleTimeout", "--idle-timeout 0", 2,
                                  "--idle-timeout needs a number of seconds, not \"0\""},
                      ProgramCase{"BadListen", "--listen nowhere", 2,
                                  "--listen needs ADDRESS:PORT with a numeric address"},
                      ProgramCase{"UnknownOption", "--verbose", 2, "unknown option \"--verbose\""},
                      ProgramCase{"DatabaseInMissingDirectory",
                                  "--listen 127.0.0.1:0 --db /nonexistent-dir/scores.db", 1,
                                  "Cannot open /nonexistent-dir/scores.db"}),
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
