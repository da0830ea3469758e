// SPDX-License-Identifier: GPL-3.0-or-later
// The replay route's pure parts: what a request is taken as, the reason
// line, the download's names.
#include "server/ReplayRequest.h"

#include "server/ReplayDownload.h"

#include <boost/beast/http/field.hpp>
#include <gtest/gtest.h>

namespace {

using scores::ReplayPost;
using scores::ReplayRefusal;
namespace http = boost::beast::http;

scores::Request request(http::verb method, std::string_view type, std::string_view cookie,
                        std::string body) {
    scores::Request r{method, "/skar/replay", 11};
    if (!type.empty()) {
        r.set(http::field::content_type, std::string(type));
    }
    if (!cookie.empty()) {
        r.set(http::field::cookie, std::string(cookie));
    }
    r.body() = std::move(body);
    return r;
}

TEST(ReplayRequest, TakesAPostOfAReplayWithASessionAndRefusesTheRest) {
    struct Case {
        const char* name;
        scores::Request request;
        http::status status; // ok: taken
        std::string session;
    };
    const std::string file(1000, 'S');
    const std::string biggest(scoresend::MaxReplayBytes, 'S');
    const std::vector<Case> cases = {
        {"plain", request(http::verb::post, scoresend::ReplayType, "skarrow_session=abc", file),
         http::status::ok, "abc"},
        {"type in capitals, with a parameter, among other cookies",
         request(http::verb::post, "Application/X-Skarrow-Replay ; v=1",
                 "a=1; skarrow_session=t0k-_; b=2", file),
         http::status::ok, "t0k-_"},
        {"at the bound",
         request(http::verb::post, scoresend::ReplayType, "skarrow_session=x", biggest),
         http::status::ok, "x"},
        {"GET", request(http::verb::get, scoresend::ReplayType, "skarrow_session=x", ""),
         http::status::method_not_allowed, ""},
        {"PUT", request(http::verb::put, scoresend::ReplayType, "skarrow_session=x", file),
         http::status::method_not_allowed, ""},
        {"a form",
         request(http::verb::post, "application/x-www-form-urlencoded", "skarrow_session=x", file),
         http::status::unsupported_media_type, ""},
        {"no type", request(http::verb::post, "", "skarrow_session=x", file),
         http::status::unsupported_media_type, ""},
        {"a type that starts alike",
         request(http::verb::post, "application/x-skarrow-replayx", "skarrow_session=x", file),
         http::status::unsupported_media_type, ""},
        {"past the bound",
         request(http::verb::post, scoresend::ReplayType, "skarrow_session=x", biggest + "S"),
         http::status::payload_too_large, ""},
        {"no cookie", request(http::verb::post, scoresend::ReplayType, "", file),
         http::status::unauthorized, ""},
        {"another cookie", request(http::verb::post, scoresend::ReplayType, "session=x", file),
         http::status::unauthorized, ""},
        {"an empty session",
         request(http::verb::post, scoresend::ReplayType, "skarrow_session=", file),
         http::status::unauthorized, ""},
    };
    for (const Case& c : cases) {
        const auto read = scores::readReplayPost(c.request);
        if (c.status == http::status::ok) {
            ASSERT_TRUE(std::holds_alternative<ReplayPost>(read)) << c.name;
            EXPECT_EQ(std::get<ReplayPost>(read).file, c.request.body()) << c.name;
            EXPECT_EQ(std::get<ReplayPost>(read).sessionToken, c.session) << c.name;
        } else {
            ASSERT_TRUE(std::holds_alternative<ReplayRefusal>(read)) << c.name;
            EXPECT_EQ(std::get<ReplayRefusal>(read).status, c.status) << c.name;
        }
    }
}

TEST(ReplayRequest, AReasonLineIsShortPrintableAscii) {
    const auto max = scoresend::MaxReasonBytes;
    EXPECT_EQ(scores::reasonLine("the final score differs"), "the final score differs");
    EXPECT_EQ(scores::reasonLine("Zo\xEB\n\x1B[2J\x7F"), "Zo\\xEB\\x0A\\x1B[2J\\x7F");
    const std::string exact(max, 'a');
    EXPECT_EQ(scores::reasonLine(exact), exact);
    EXPECT_EQ(scores::reasonLine(exact + "b"), std::string(max - 3, 'a') + "...");
    // An escape is never cut in two.
    const std::string line = scores::reasonLine(std::string(max - 5, 'a') + "\xFF\xFF");
    EXPECT_EQ(line, std::string(max - 5, 'a') + "...");
}

TEST(ReplayDownload, NamesAFileInAsciiAndInFull) {
    const scores::StoredReplay zoe{"", "Zo\xEB \"x\"/..", 2, 4410};
    EXPECT_EQ(scores::downloadName(zoe, true), "skarrow-game2-Zo___x__..-4410.skreplay");
    EXPECT_EQ(scores::contentDisposition(zoe),
              "attachment; filename=\"skarrow-game2-Zo___x__..-4410.skreplay\"; "
              "filename*=UTF-8''skarrow-game2-Zo%C3%AB%20%22x%22%2F..-4410.skreplay");
}

TEST(ReplayDownload, AnAddressNamesADigestExactly) {
    const std::string digest = scores::replayDigest("abc");
    // The SHA-256 of "abc" (FIPS 180-2).
    EXPECT_EQ(digest, "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    EXPECT_EQ(scores::digestOf(scores::replayAddress(digest)), digest);
    for (const std::string& path :
         {"/replays/" + digest, "/replays/" + digest + ".skreplay/",
          "/replays/" + digest.substr(2) + "00" + ".skrepla",
          "/replays/BA" + digest.substr(2) + ".skreplay", "/replays/" + digest + "0.skreplay",
          "/replay/" + digest + ".skreplay"}) {
        EXPECT_FALSE(scores::digestOf(path)) << path;
    }
}

} // namespace
