// SPDX-License-Identifier: GPL-3.0-or-later
#include "submit/CookieJar.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

using scoresend::CookieJar;
using scoresend::ParseCookieDate;

namespace {

constexpr const char* Host = "scores.example.org";
// Its directory, /skar, becomes the cookie's path when a line gives none or a relative one, so
// /skar/other.php matches and /other/page.php does not.
constexpr const char* Page = "/skar/page.php";

// 2026-12-16 12:00:00 UTC, the moment every line of the table arrives.
const CookieJar::Time Now = CookieJar::Time(std::chrono::seconds(1797422400));

// Lets the date table hold plain integers while the comparison runs in the jar's own time type.
CookieJar::Time Utc(std::int64_t secondsSinceEpoch) {
    return CookieJar::Time(std::chrono::seconds(secondsSinceEpoch));
}

// The defaults on the last two members let a row stop after sentBack. Braces fill members in
// order, so a row that changes just the path must still write Host before it.
struct CookieCase {
    const char* name;
    std::vector<std::string> setCookies; // received from http://Host/Page at Now
    // Empty when nothing may go back, whether the cookie was refused, has expired or does not
    // match the host and path asked for.
    std::string sentBack;                // the Cookie header of the next post to Page
    const char* host = Host;             // where that next post goes
    const char* path = Page;
};

// googletest finds this by argument-dependent lookup, so it must stay in the namespace of
// CookieCase; without it a failing row would be printed as raw bytes.
void PrintTo(const CookieCase& c, std::ostream* out) {
    *out << c.name;
}

class SetCookieLine : public testing::TestWithParam<CookieCase> {};

} // namespace

TEST_P(SetCookieLine, IsKeptAndSentBackAsAUserAgentWould) {
    // RFC 6265 as far as the game needs it: name and value, Domain with
    // host-only matching, Path, Max-Age over Expires, the same name replacing,
    // "; " between cookies.
    const CookieCase& c = GetParam();
    // Fifty cookies and 4096 header bytes: no row sets more than three short cookies, so eviction
    // plays no part in the table.
    CookieJar jar(50, 4096);
    // All lines share one page and one moment, so their order in the vector is all that tells an
    // older cookie from a newer one.
    for (const std::string& line : c.setCookies)
        jar.set(line, Host, Page, Now);
    EXPECT_EQ(jar.header(c.host, c.path, Now), c.sentBack);
}

// Each row's name becomes part of the test's name through the lambda at the end, so it must be
// unique and use letters and digits. Some rows separate a plain string match from the real rule:
// /sk begins /skar/page.php, but the next byte is "a" and not a slash, so nothing is sent;
// badexample.org ends in example.org, but no dot comes before it. In ReplacedInItsPlace, a=3 takes
// the slot of a=1 and so still precedes b=2.
INSTANTIATE_TEST_SUITE_P(
    Table, SetCookieLine,
    testing::Values(
        // Lines as real pages send them.
        CookieCase{
            "PhpSession", {"PHPSESSID=298zf09hf012fh2; path=/"}, "PHPSESSID=298zf09hf012fh2"},
        CookieCase{"HttpOnlyAndSameSiteAreHarmless",
                   {"sessionid=38afes7a8; HttpOnly; Path=/; SameSite=Lax"},
                   "sessionid=38afes7a8"},
        CookieCase{
            "FutureExpires", {"id=a3fWa; Expires=Wed, 21 Oct 2099 07:28:00 GMT"}, "id=a3fWa"},
        CookieCase{"PastExpires", {"id=a3fWa; Expires=Thu, 21 Oct 2021 07:28:00 GMT"}, ""},
        CookieCase{"Rfc850DateInThePast", {"old=1; expires=Sunday, 06-Nov-94 08:49:37 GMT"}, ""},
        CookieCase{"AsctimeDateInTheFuture", {"new=1; expires=Sun Nov  6 08:49:37 2094"}, "new=1"},
        CookieCase{"DashedDateOfOldPages",
                   {"PREF=ID=1111:FF=0:TM=1; expires=Sun, 17-Jan-2038 19:14:07 GMT; path=/"},
                   "PREF=ID=1111:FF=0:TM=1"},
        CookieCase{"UnreadableExpiresIsIgnored", {"k=v; Expires=tomorrow"}, "k=v"},
        CookieCase{
            "ImpossibleDateIsIgnored", {"k=v; Expires=Sat, 31 Feb 2015 07:28:00 GMT"}, "k=v"},
        CookieCase{"MaxAgeInTheFuture", {"k=v; Max-Age=3600"}, "k=v"},
        CookieCase{"MaxAgeZero", {"k=v; Max-Age=0"}, ""},
        CookieCase{"NegativeMaxAge", {"k=v; Max-Age=-1"}, ""},
        CookieCase{"MaxAgeWinsOverAFutureExpires",
                   {"k=v; Expires=Wed, 21 Oct 2099 07:28:00 GMT; Max-Age=0"},
                   ""},
        CookieCase{"MaxAgeWinsOverAPastExpires",
                   {"k=v; Max-Age=60; Expires=Thu, 01 Jan 1970 00:00:00 GMT"},
                   "k=v"},
        CookieCase{"MaxAgeThatIsNoNumberIsIgnored", {"k=v; Max-Age=soon"}, "k=v"},
        CookieCase{"BlanksAroundNameAndValue", {"  lang  =  en-GB  ; Path=/"}, "lang=en-GB"},
        CookieCase{"EmptyValue", {"cart=; Path=/"}, "cart="},
        CookieCase{"ValueWithEqualsSigns", {"q=a=b=c"}, "q=a=b=c"},
        CookieCase{"QuotesAreKept", {"q=\"x y\""}, "q=\"x y\""},
        CookieCase{"NoEqualsSign", {"noequals; Path=/"}, ""},
        CookieCase{"EmptyName", {"=novalue"}, ""},
        CookieCase{"ControlByteInTheValue", {std::string("k=a\x01z")}, ""},
        CookieCase{"SecureNeverGoesBackOverHttp", {"__Secure-ID=123; Secure; Path=/"}, ""},
        // Setting, replacing, deleting: what the game relies on.
        CookieCase{"SetThenReplacedByName", {"s=1", "s=2"}, "s=2"},
        CookieCase{"ReplacedInItsPlace", {"a=1", "b=2", "a=3"}, "a=3; b=2"},
        CookieCase{"SeveralJoinedWithSemicolonAndBlank", {"a=1", "b=2", "c=3"}, "a=1; b=2; c=3"},
        CookieCase{"DeletedByAnExpiredCopy",
                   {"a=1", "b=2", "a=gone; Expires=Thu, 01 Jan 1970 00:00:00 GMT"},
                   "b=2"},
        CookieCase{"SameNameOtherPathIsAnotherCookie",
                   {"s=root; Path=/", "s=skar; Path=/skar"},
                   "s=skar; s=root"},
        // Paths: the default is the page's directory.
        CookieCase{"DefaultPathCoversThePage", {"s=1"}, "s=1", Host, "/skar/other.php"},
        CookieCase{"DefaultPathLeavesOtherDirectories", {"s=1"}, "", Host, "/other/page.php"},
        CookieCase{"PathIsAPrefixAtASlash", {"s=1; Path=/sk"}, "", Host, "/skar/page.php"},
        CookieCase{"PathWithTrailingSlash", {"s=1; Path=/skar/"}, "s=1"},
        CookieCase{"RelativePathMeansTheDefault", {"s=1; Path=skar"}, "s=1", Host, "/skar/x"},
        CookieCase{"LongerPathsFirst", {"a=1; Path=/", "b=2; Path=/skar"}, "b=2; a=1"},
        // Hosts: host-only unless Domain is given.
        CookieCase{"HostOnlyStaysWithItsHost", {"s=1"}, "", "www.scores.example.org"},
        CookieCase{"HostMatchesWithoutRegardToCase", {"s=1"}, "s=1", "Scores.Example.ORG"},
        CookieCase{"DomainCoversSubdomains", {"s=1; Domain=example.org"}, "s=1", "www.example.org"},
        CookieCase{"DomainWithALeadingDot", {"s=1; Domain=.Example.org"}, "s=1"},
        CookieCase{"DomainOfAnotherSite", {"s=1; Domain=evil.example"}, ""},
        CookieCase{"DomainOfASubdomainOfTheHost", {"s=1; Domain=a.scores.example.org"}, ""},
        CookieCase{
            "DomainIsNoSuffixOfAnotherName", {"s=1; Domain=example.org"}, "", "badexample.org"},
        CookieCase{"EmptyDomainMeansHostOnly", {"s=1; Domain="}, "", "www.scores.example.org"},
        CookieCase{"TheLastDomainCounts",
                   {"s=1; Domain=evil.example; Domain=example.org"},
                   "s=1",
                   "www.example.org"},
        CookieCase{"ALaterDomainOfAnotherSiteRefusesTheCookie",
                   {"s=1; Domain=example.org; Domain=evil.example"},
                   ""}),
    [](const testing::TestParamInfo<CookieCase>& info) { return std::string(info.param.name); });

TEST(CookieJar, ForgetsACookieWhenItsMaxAgeHasPassed) {
    // Max-Age counts from the reply; at that moment the cookie is gone.
    CookieJar jar(50, 4096);
    jar.set("s=1; Max-Age=60", Host, Page, Now);
    // The cookie expires at Now + 60, and that instant already counts as expired: 59 seconds later
    // it is sent, 60 seconds later it is not.
    EXPECT_EQ(jar.header(Host, Page, Now + std::chrono::seconds(59)), "s=1");
    EXPECT_EQ(jar.header(Host, Page, Now + std::chrono::seconds(60)), "");
}

TEST(CookieJar, CookiesOfAnIpAddressMatchThatAddressAlone) {
    // An address has no subdomains: a Domain naming it is the address itself.
    CookieJar jar(50, 4096);
    jar.set("a=1", "127.0.0.1", Page, Now);
    jar.set("b=2; Domain=127.0.0.1", "127.0.0.1", Page, Now);
    jar.set("c=3; Domain=0.0.1", "127.0.0.1", Page, Now);
    EXPECT_EQ(jar.header("127.0.0.1", Page, Now), "a=1; b=2");
    EXPECT_EQ(jar.header("127.0.0.2", Page, Now), "");
}

TEST(CookieJar, TheCookiesSetLongestAgoMakeRoom) {
    // Within the count and the header's size, the oldest go first.
    CookieJar jar(2, 4096);
    // With room for two, setting c drops a, the oldest, and the remaining cookies keep their
    // order.
    jar.set("a=1", Host, Page, Now);
    jar.set("b=2", Host, Page, Now);
    jar.set("c=3", Host, Page, Now);
    EXPECT_EQ(jar.header(Host, Page, Now), "b=2; c=3");

    CookieJar small(50, 9); // "a=1; b=2" is 8 bytes
    small.set("a=1", Host, Page, Now);
    small.set("b=2", Host, Page, Now);
    // All three would need 13 bytes, "a=1; b=2; c=3", so a goes and "b=2; c=3" takes 8.
    small.set("c=3", Host, Page, Now);
    // Exactly 9 bytes, which shows that the limit itself is allowed; even one other cookie beside
    // it would exceed it, so both b and c go.
    small.set("toolong=1", Host, Page, Now); // fits alone: the others make room
    // At 13 bytes it cannot fit even in an empty jar, so it is not kept, and it must not push out
    // toolong on the way.
    small.set("muchtoolong=1", Host, Page, Now);
    EXPECT_EQ(small.header(Host, Page, Now), "toolong=1");
}

struct DateCase {
    const char* text;
    // An optional and not a special number, because 0 is a valid result: the first row of the
    // table is the epoch itself.
    std::optional<std::int64_t> utc; // seconds since 1970, none: not a date
};

class CookieDate : public testing::TestWithParam<DateCase> {};

TEST_P(CookieDate, IsReadAsRfc6265Says) {
    // The tolerant date algorithm: tokens in any order, two-digit years
    // 70-99 in the 1900s and 0-69 in the 2000s, impossible dates refused.
    const DateCase& c = GetParam();
    const auto parsed = ParseCookieDate(c.text);
    // Has to be an ASSERT: it ends the test when only one side holds a date, so parsed is never
    // dereferenced while empty.
    ASSERT_EQ(parsed.has_value(), c.utc.has_value()) << c.text;
    if (c.utc)
        EXPECT_EQ(*parsed, Utc(*c.utc)) << c.text;
}

// The accepted rows cover the comma, dashed and asctime layouts, one-digit time fields and a leap
// day; 06-Nov-94 and its asctime form must give the same second. Each refused row but the last two
// breaks one thing: 2029 has no 29 February, hour 24 and day 32 are out of range, 1600 is too
// early a year, and "21 2015" lacks a month.
INSTANTIATE_TEST_SUITE_P(Table, CookieDate,
                         testing::Values(DateCase{"Thu, 01 Jan 1970 00:00:00 GMT", 0},
                                         DateCase{"Wed, 21 Oct 2015 07:28:00 GMT", 1445412480},
                                         DateCase{"Sunday, 06-Nov-94 08:49:37 GMT", 784111777},
                                         DateCase{"Sun Nov  6 08:49:37 1994", 784111777},
                                         DateCase{"06 nov 2069 8:9:7", 3150950947},
                                         DateCase{"Tue, 29 Feb 2028 23:59:59 GMT", 1835481599},
                                         DateCase{"Thu, 29 Feb 2029 00:00:00 GMT", std::nullopt},
                                         DateCase{"Wed, 21 Oct 2015 24:00:00 GMT", std::nullopt},
                                         DateCase{"Wed, 32 Oct 2015 07:28:00 GMT", std::nullopt},
                                         DateCase{"Wed, 21 Oct 1600 07:28:00 GMT", std::nullopt},
                                         DateCase{"Wed, 21 2015 07:28:00 GMT", std::nullopt},
                                         DateCase{"tomorrow", std::nullopt},
                                         DateCase{"", std::nullopt}));
