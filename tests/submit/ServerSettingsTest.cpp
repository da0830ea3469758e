// SPDX-License-Identifier: GPL-3.0-or-later
#include "submit/ServerSettings.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>

using scoresend::ServerSettings;

namespace {

class ServerSettingsTest : public testing::Test {
protected:
    void SetUp() override {
        dir_ = std::filesystem::temp_directory_path() /
               ("skarrow-settings-" + std::to_string(::getpid()) + "-" +
                testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(dir_);
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }

    std::filesystem::path Write(const std::string& text) {
        const auto path = dir_ / "settings.ini";
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }

    std::filesystem::path dir_;
};

} // namespace

TEST_F(ServerSettingsTest, UsesTheBuiltInDefaultsWithoutAFile) {
    // No settings.ini: localhost, port 80, the masks the score page expects.
    const ServerSettings s = ServerSettings::load(dir_ / "settings.ini");
    EXPECT_EQ(s.host, "localhost");
    EXPECT_EQ(s.port, 80);
    EXPECT_EQ(s.score1SendMask, scoresend::DefaultScore1SendMask);
    EXPECT_EQ(s.score2SendMask, scoresend::DefaultScore2SendMask);
    EXPECT_EQ(s.hostHeader(), "localhost");
}

TEST_F(ServerSettingsTest, ReadsHostPortAndMasksFromTheScoreServerSection) {
    // [ScoreServer] Host=name:port, masks in signed decimal; other sections
    // and letter case of names do not matter.
    const auto path = Write("[Other]\r\nHost=wrong\r\n[scoreserver]\r\n"
                            "host = scores.example.org:8080\r\n"
                            "Score1SendMask=-123456\r\nScore2SendMask=+42\r\n");
    const ServerSettings s = ServerSettings::load(path);
    EXPECT_EQ(s.host, "scores.example.org");
    EXPECT_EQ(s.port, 8080);
    EXPECT_EQ(s.score1SendMask, -123456);
    EXPECT_EQ(s.score2SendMask, 42);
    EXPECT_EQ(s.hostHeader(), "scores.example.org:8080");
}

TEST_F(ServerSettingsTest, PutsThePortInTheHostHeaderOnlyWhenItIsNot80) {
    // "name" and "name:80" both give port 80 and a Host header without it.
    for (const char* host : {"scores.example.org", "scores.example.org:80"}) {
        const ServerSettings s =
            ServerSettings::load(Write(std::string("[ScoreServer]\r\nHost=") + host));
        EXPECT_EQ(s.port, 80) << host;
        EXPECT_EQ(s.hostHeader(), "scores.example.org") << host;
    }
    ServerSettings s;
    s.host = "127.0.0.1";
    s.port = 65535;
    EXPECT_EQ(s.hostHeader(), "127.0.0.1:65535");
}

TEST_F(ServerSettingsTest, TakesAnIPv6AddressInBrackets) {
    // The address is resolved without its brackets; the Host header keeps them.
    struct Case {
        const char* setting;
        const char* host;
        std::uint16_t port;
        const char* header;
    };
    const Case cases[] = {{"[::1]", "::1", 80, "[::1]"},
                          {"[::1]:8080", "::1", 8080, "[::1]:8080"},
                          {"[fe80::1:2]:80", "fe80::1:2", 80, "[fe80::1:2]"},
                          {"[::ffff:127.0.0.1]:9", "::ffff:127.0.0.1", 9, "[::ffff:127.0.0.1]:9"}};
    for (const Case& c : cases) {
        const ServerSettings s =
            ServerSettings::load(Write(std::string("[ScoreServer]\r\nHost=") + c.setting));
        EXPECT_EQ(s.host, c.host) << c.setting;
        EXPECT_EQ(s.port, c.port) << c.setting;
        EXPECT_EQ(s.hostHeader(), c.header) << c.setting;
    }
}

TEST_F(ServerSettingsTest, AMalformedHostNamesTheFileAndTheValueAndGivesNoAddress) {
    // A Host that is not a host[:port] leaves no address to send to (not the
    // default localhost:80); the problem names settings.ini's path and the
    // value as written, Latin-1 shown as such; the masks still count.
    const char* badHosts[] = {"",          ":8080",    "name:",        "name:0",    "name:65536",
                              "name:80x",  "name:+80", "name:-1",      "two words", "a:1:2",
                              "[::1",      "[]:80",    "[::1]x",       "[::1]:",    "[host]:80",
                              "[1.2.3.4]", "[1:::2]",  "h\xE9st:8\xE9"};
    for (const char* host : badHosts) {
        const auto path =
            Write(std::string("[ScoreServer]\r\nHost=") + host + "\r\nScore1SendMask=7\r\n");
        const ServerSettings s = ServerSettings::load(path);
        const std::string shown =
            std::string(host) == "h\xE9st:8\xE9" ? "h\xC3\xA9st:8\xC3\xA9" : host;
        const std::string problem = "The score server's Host in " + path.string() +
                                    " is not a host name or host:port: \"" + shown + "\"";
        EXPECT_EQ(s.hostProblem, problem) << '"' << host << '"';
        EXPECT_EQ(s.host, "") << '"' << host << '"';
        EXPECT_EQ(s.port, 0) << '"' << host << '"';
        EXPECT_EQ(s.score1SendMask, 7) << '"' << host << '"';
        try {
            s.requireHost();
            ADD_FAILURE() << "no error for \"" << host << '"';
        } catch (const scoresend::SettingsError& e) {
            EXPECT_EQ(e.what(), problem);
        }
    }
}

TEST_F(ServerSettingsTest, AGoodOrMissingHostHasNoProblem) {
    // Only a Host that is present and malformed is one; requireHost passes otherwise.
    for (const std::string& text :
         {std::string(), std::string("[ScoreServer]\r\nHost=example.org\r\n"),
          std::string("[ScoreServer]\r\nScore1SendMask=7\r\n")}) {
        const ServerSettings s =
            ServerSettings::load(text.empty() ? dir_ / "settings.ini" : Write(text));
        EXPECT_EQ(s.hostProblem, "") << text;
        EXPECT_NO_THROW(s.requireHost()) << text;
    }
}

TEST_F(ServerSettingsTest, FallsBackToTheDefaultForEachBadMask) {
    // A mask that is not a 32-bit decimal counts as missing; Host still counts.
    const char* badMasks[] = {"", "12abc", "0x10", "2147483648", "-2147483649", "1.5", "- 3"};
    for (const char* mask : badMasks) {
        const auto path =
            Write(std::string("[ScoreServer]\r\nHost=example.org\r\nScore1SendMask=") + mask +
                  "\r\nScore2SendMask=" + mask + "\r\n");
        const ServerSettings s = ServerSettings::load(path);
        EXPECT_EQ(s.host, "example.org") << '"' << mask << '"';
        EXPECT_EQ(s.score1SendMask, scoresend::DefaultScore1SendMask) << '"' << mask << '"';
        EXPECT_EQ(s.score2SendMask, scoresend::DefaultScore2SendMask) << '"' << mask << '"';
    }
}
