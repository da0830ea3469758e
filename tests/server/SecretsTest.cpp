// SPDX-License-Identifier: GPL-3.0-or-later
#include "server/DbLog.h"
#include "server/Storage.h"

#include <gtest/gtest.h>
#include <sstream>

namespace {

struct SecretCase {
    const char* what;
    std::string db;
    std::string shown;
};

void PrintTo(const SecretCase& c, std::ostream* os) {
    *os << c.what;
}

class SecretsTest : public ::testing::TestWithParam<SecretCase> {};

TEST_P(SecretsTest, EveryPasswordFormLibpqReadsIsHiddenAndTheRestKept) {
    // One function hides the passwords of every form of database name that
    // libpq accepts, for every line of the log that names the database.
    const auto& c = GetParam();
    const std::string shown = scores::withoutSecrets(c.db);
    EXPECT_EQ(shown, c.shown);
    EXPECT_EQ(shown.find("S3cret"), std::string::npos) << shown;
}

const SecretCase SecretCases[] = {
    {"UriUserInfo", "postgresql://ann:S3cretPW@db.example:5432/scores",
     "postgresql://ann:***@db.example:5432/scores"},
    {"UriUserWithoutPassword", "postgresql://ann@db.example/scores",
     "postgresql://ann@db.example/scores"},
    {"UriQueryPassword", "postgresql:///scores?host=/run/pg&password=S3cretPW",
     "postgresql:///scores?host=/run/pg&password=***"},
    {"UriQueryPasswordFirst", "postgres://h/scores?password=S3cretPW&user=ann",
     "postgres://h/scores?password=***&user=ann"},
    {"UriPercentEncodedKey", "postgresql://h/s?pass%77ord=S3cretPW",
     "postgresql://h/s?pass%77ord=***"},
    // A '%' without two hex digits after it is a character like any other.
    {"UriStrayPercentInKeys", "postgresql://h/s?a%zz=1&b%=2&password=S3cretPW&c%4",
     "postgresql://h/s?a%zz=1&b%=2&password=***&c%4"},
    {"UriPercentEncodedKeyEitherCase", "postgresql://h/s?passw%6Frd=S3cretPW&sslpassw%6frd=K",
     "postgresql://h/s?passw%6Frd=***&sslpassw%6frd=***"},
    {"UriSslPassword", "postgresql://h/s?sslpassword=S3cretKey&sslmode=require",
     "postgresql://h/s?sslpassword=***&sslmode=require"},
    {"UriBothForms", "postgresql://ann:S3cret1@h/s?password=S3cret2",
     "postgresql://ann:***@h/s?password=***"},
    {"UriDbnameHoldingAConnectionString", "postgresql:///?dbname=host%3Dh%20password%3DS3cretPW",
     "postgresql:///?dbname=host=h password=***"},
    {"UriWithFragment", "postgresql://h/s?password=S3cretPW#x", "postgresql://h/s?password=***#x"},
    {"KeywordPlain", "host=h dbname=scores password=S3cretPW user=ann",
     "host=h dbname=scores password=*** user=ann"},
    {"KeywordQuoted", "host=h password='S3cret PW with \\' quote' user=ann",
     "host=h password=*** user=ann"},
    {"KeywordBlanksAroundEquals", "host = h password = S3cretPW", "host = h password = ***"},
    {"KeywordSslPassword", "sslpassword=S3cretKey host=h", "sslpassword=*** host=h"},
    {"KeywordDbnameUri", "dbname='postgresql://ann:S3cretPW@h/s'",
     "dbname='postgresql://ann:***@h/s'"},
    {"SqliteFile", "/var/lib/skarrow/scores.db", "/var/lib/skarrow/scores.db"},
};

INSTANTIATE_TEST_SUITE_P(Forms, SecretsTest, ::testing::ValuesIn(SecretCases),
                         [](const auto& info) { return std::string(info.param.what); });

TEST(RepeatLog, AFailureRepeatedThousandsOfTimesIsOneLineWithACountAndNoBlankLine) {
    // A database that is down fails every request: the log gets the first
    // failure, then one line per period with how many were not shown, and one
    // line when it is over.
    std::ostringstream out;
    scores::RepeatLog log(out, std::chrono::hours(1));
    for (int i = 0; i < 5000; ++i) {
        log.report("connect", "cannot connect to postgresql://h/s: could not connect\n");
    }
    log.report("other", "something else\n\n");
    log.resolved("connected again");
    EXPECT_EQ(out.str(), "skarrow-scores: cannot connect to postgresql://h/s: could not connect\n"
                         "skarrow-scores: the message before came 4999 more times\n"
                         "skarrow-scores: something else\n"
                         "skarrow-scores: connected again after 5001 failure(s)\n");
    std::ostringstream periodic;
    scores::RepeatLog often(periodic, std::chrono::milliseconds(0));
    often.report("connect", "down");
    often.report("connect", "down");
    EXPECT_EQ(periodic.str(), "skarrow-scores: down\nskarrow-scores: down\n");
}

} // namespace
