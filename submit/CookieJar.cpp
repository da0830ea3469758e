// SPDX-License-Identifier: GPL-3.0-or-later
#include "CookieJar.h"

#include "common/AsciiText.h"

#include <algorithm>
#include <arpa/inet.h>
#include <array>
#include <limits>
#include <netinet/in.h>

namespace scoresend {

namespace {

using Seconds = std::chrono::seconds;
using common::ascii::equalsIgnoringCase;
using common::ascii::lowered;
using common::ascii::trimmed;

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// Control bytes would end up in our own request's header.
bool hasControl(std::string_view text) {
    // Latin-1 bytes from 0x80 up would be negative where char is signed and pass for control
    // bytes; the unsigned cast keeps them allowed. A tab counts as a control byte here.
    return std::any_of(text.begin(), text.end(), [](char ch) {
        const auto c = static_cast<unsigned char>(ch);
        return c < 0x20 || c == 0x7f;
    });
}

// --- Dates (RFC 6265, 5.1.1) ---

bool isDateDelimiter(char ch) {
    // ':' (0x3A) falls between two of the ranges and is no delimiter, so "08:49:37" reaches
    // timeToken() as one token.
    const auto c = static_cast<unsigned char>(ch);
    return c == 0x09 || (c >= 0x20 && c <= 0x2F) || (c >= 0x3B && c <= 0x40) ||
           (c >= 0x5B && c <= 0x60) || (c >= 0x7B && c <= 0x7E);
}

// minDigits to maxDigits digits at pos, not followed by another digit.
std::optional<int> digitsAt(std::string_view token, std::size_t& pos, std::size_t minDigits,
                            std::size_t maxDigits) {
    // On success pos moves past the digits; on failure it stays put, so a caller can try the same
    // token again with other limits. With limits 1 and 2, "06" gives 6, but "1994" gives nothing
    // because a third digit follows.
    std::size_t end = pos;
    int value = 0;
    while (end < token.size() && isDigit(token[end]) && end - pos < maxDigits) {
        value = value * 10 + (token[end] - '0');
        ++end;
    }
    if (end - pos < minDigits || (end < token.size() && isDigit(token[end])))
        return std::nullopt;
    pos = end;
    return value;
}

struct TimeOfDay {
    int hour, minute, second;
};

// Reads hour:minute:second of one or two digits each. Ranges are left to ParseCookieDate(), and
// whatever follows the seconds is ignored unless it is another digit.
std::optional<TimeOfDay> timeToken(std::string_view token) {
    std::size_t pos = 0;
    std::array<int, 3> fields{};
    for (std::size_t i = 0; i < fields.size(); ++i) {
        if (i > 0) {
            if (pos >= token.size() || token[pos] != ':')
                return std::nullopt;
            ++pos;
        }
        const auto field = digitsAt(token, pos, 1, 2);
        if (!field)
            return std::nullopt;
        fields[i] = *field;
    }
    return TimeOfDay{fields[0], fields[1], fields[2]};
}

// Gives 1 to 12, the range daysInMonth() needs for its table index. Only the first three letters
// count, so "November" is 11 as well.
std::optional<int> monthToken(std::string_view token) {
    static constexpr std::array<std::string_view, 12> Months = {
        "jan", "feb", "mar", "apr", "may", "jun", "jul", "aug", "sep", "oct", "nov", "dec"};
    if (token.size() < 3)
        return std::nullopt;
    for (std::size_t i = 0; i < Months.size(); ++i) {
        if (equalsIgnoringCase(token.substr(0, 3), Months[i]))
            return static_cast<int>(i) + 1;
    }
    return std::nullopt;
}

struct DateParts {
    std::optional<TimeOfDay> time;
    std::optional<int> day;
    std::optional<int> month;
    std::optional<int> year;
};

// A token is the first of time, day, month and year that it can be and that
// has not been found yet.
void readDateToken(DateParts& parts, std::string_view token) {
    // The order of the tests matters: "08:49:37" would also read as day 8, so time goes first, and
    // "06" is a day before it can be a year. A failed test stores an empty optional in a field
    // that was empty anyway, and leaves at on 0 for the next one.
    std::size_t at = 0;
    if (!parts.time && (parts.time = timeToken(token)))
        return;
    if (!parts.day && (parts.day = digitsAt(token, at, 1, 2)))
        return;
    if (!parts.month && (parts.month = monthToken(token)))
        return;
    if (!parts.year)
        parts.year = digitsAt(token, at, 2, 4);
}

bool leapYear(int year) {
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

int daysInMonth(int year, int month) {
    static constexpr std::array<int, 12> Days = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && leapYear(year) ? 29 : Days[static_cast<std::size_t>(month - 1)];
}

// Days since 1970-01-01 of a proleptic Gregorian date (H. Hinnant's algorithm).
std::int64_t daysFromCivil(std::int64_t year, int month, int day) {
    // Years run from March here, so January and February belong to the year before and a leap day
    // falls at the very end of its year.
    year -= month <= 2 ? 1 : 0;
    const std::int64_t era = (year >= 0 ? year : year - 399) / 400;
    const std::int64_t yearOfEra = year - era * 400;
    // Days since 1 March: the month is renumbered from March = 0 to February = 11, and the 153/5
    // formula yields the days before it. For 1 January that is (153 * 10 + 2) / 5 = 306.
    const std::int64_t dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const std::int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    // An era is 400 years, 146097 days. 1970-01-01 becomes year 1969, era 4, day 135080 of it:
    // 584388 + 135080 - 719468 = 0.
    return era * 146097 + dayOfEra - 719468;
}

// --- Hosts and paths (RFC 6265, 5.1.3 and 5.1.4) ---

bool isIpAddress(const std::string& host) {
    in_addr v4;
    in6_addr v6;
    return ::inet_pton(AF_INET, host.c_str(), &v4) == 1 ||
           ::inet_pton(AF_INET6, host.c_str(), &v6) == 1;
}

bool domainMatches(const std::string& host, const std::string& domain) {
    if (host == domain)
        return true;
    return host.size() > domain.size() && host.ends_with(domain) &&
           host[host.size() - domain.size() - 1] == '.' && !isIpAddress(host);
}

// The request path up to its last '/', without it: "/a/b" gives "/a", while "/a" gives "/". The
// result is never empty, which pathMatches() relies on.
std::string defaultPath(std::string_view requestPath) {
    if (requestPath.empty() || requestPath.front() != '/')
        return "/";
    const std::size_t last = requestPath.rfind('/');
    return last == 0 ? "/" : std::string(requestPath.substr(0, last));
}

bool pathMatches(std::string_view requestPath, const std::string& cookiePath) {
    if (requestPath == cookiePath)
        return true;
    // A prefix counts only up to a '/' boundary: "/a" covers "/a/b" but not "/ab". The index stays
    // in range because a path that starts with cookiePath and differs from it must be longer.
    // cookiePath must not be empty, as back() is called on it.
    return requestPath.starts_with(cookiePath) &&
           (cookiePath.back() == '/' || requestPath[cookiePath.size()] == '/');
}

std::size_t pairBytes(std::string_view name, std::string_view value) {
    return name.size() + 1 + value.size();
}

// Max-Age: an optional '-' and digits; its seconds, 0 for none left, if it
// is one.
std::optional<std::int64_t> maxAgeSeconds(std::string_view text) {
    const bool negative = text.starts_with('-');
    const std::string_view digits = negative ? text.substr(1) : text;
    if (digits.empty() || !std::all_of(digits.begin(), digits.end(), isDigit))
        return std::nullopt;
    // A negative age means the same as 0, expired at once; "-" alone was refused above for having
    // no digits.
    if (negative)
        return 0;
    // Past a century the exact figure no longer matters for one run.
    constexpr std::int64_t Century = 100LL * 366 * 24 * 3600;
    std::int64_t seconds = 0;
    // Capping after each digit, not at the end, keeps an arbitrarily long number from overflowing:
    // the value multiplied by ten is never above Century.
    for (const char d : digits) {
        seconds = std::min(Century, seconds * 10 + (d - '0'));
    }
    return seconds;
}

// What one Set-Cookie line says, before it meets the reply it came with
// (RFC 6265, 5.2): of each attribute the last that can be read counts.
struct SetCookieLine {
    // The views own nothing, so the text they point into must outlive this struct; set() copies
    // what it keeps.
    std::string_view name;
    std::string_view value;
    std::optional<std::int64_t> maxAge; // seconds
    std::optional<CookieJar::Time> expires;
    std::optional<std::string_view> domain; // without a leading '.'
    std::optional<std::string_view> path;   // none: the default path
    bool secure = false;
};

// An unreadable Expires or Max-Age leaves an earlier good one standing. Names not listed here are
// ignored.
void readAttribute(SetCookieLine& line, std::string_view name, std::string_view value) {
    if (equalsIgnoringCase(name, "expires")) {
        if (const auto date = ParseCookieDate(value))
            line.expires = date;
    } else if (equalsIgnoringCase(name, "max-age")) {
        if (const auto age = maxAgeSeconds(value))
            line.maxAge = age;
    } else if (equalsIgnoringCase(name, "domain")) {
        // An empty Domain is ignored, as RFC 6265 advises.
        if (!value.empty())
            line.domain = value.starts_with('.') ? value.substr(1) : value;
    } else if (equalsIgnoringCase(name, "path")) {
        // Unlike the dates, a later Path without a leading '/' cancels an earlier good one and
        // brings back the default path.
        line.path = value.starts_with('/') ? std::optional(value) : std::nullopt;
    } else if (equalsIgnoringCase(name, "secure")) {
        line.secure = true;
    }
}

// Nothing when the line sets no cookie: no '=' in its pair, no name, or a
// control byte, which would end up in our own request's header.
std::optional<SetCookieLine> parseSetCookie(std::string_view text) {
    const std::size_t semicolon = text.find(';');
    // Without a semicolon find() gives npos, and substr() then takes the whole line as the pair.
    const auto pair = common::ascii::splitNameValue(text.substr(0, semicolon));
    if (!pair.hasEquals || pair.name.empty() || hasControl(pair.name) || hasControl(pair.value))
        return std::nullopt;
    SetCookieLine line;
    line.name = pair.name;
    line.value = pair.value;
    std::string_view attributes =
        semicolon == std::string_view::npos ? std::string_view() : text.substr(semicolon + 1);
    while (!attributes.empty()) {
        const std::size_t end = attributes.find(';');
        const auto attribute = common::ascii::splitNameValue(attributes.substr(0, end));
        readAttribute(line, attribute.name, attribute.value);
        attributes =
            end == std::string_view::npos ? std::string_view() : attributes.substr(end + 1);
    }
    return line;
}

} // namespace

// Splits the text at delimiters and lets readDateToken() sort the pieces, so their order is mostly
// free. In "Sun, 06 Nov 1994 08:49:37 GMT" the words "Sun" and "GMT" fit no field and are skipped;
// the time is taken as UTC whatever zone is named.
std::optional<CookieJar::Time> ParseCookieDate(std::string_view text) {
    DateParts parts;
    std::size_t pos = 0;
    while (pos < text.size()) {
        while (pos < text.size() && isDateDelimiter(text[pos]))
            ++pos;
        std::size_t end = pos;
        while (end < text.size() && !isDateDelimiter(text[end]))
            ++end;
        // Trailing delimiters leave an empty token at the end of the text, which is not passed on.
        if (end > pos)
            readDateToken(parts, text.substr(pos, end - pos));
        pos = end;
    }
    const auto& [time, day, month, year] = parts;
    if (!time || !day || !month || !year)
        return std::nullopt;
    // Two-digit years are placed in 1970 to 2069: 94 becomes 1994 and 25 becomes 2025. A
    // three-digit year such as 194 stays as it is and fails the 1601 limit below.
    int y = *year;
    if (y >= 70 && y <= 99)
        y += 1900;
    else if (y >= 0 && y <= 69)
        y += 2000;
    if (y < 1601 || *day < 1 || *day > daysInMonth(y, *month) || time->hour > 23 ||
        time->minute > 59 || time->second > 59)
        return std::nullopt;
    // For the date above: 9075 days * 86400 + 8 * 3600 + 49 * 60 + 37 = 784111777.
    const std::int64_t seconds = daysFromCivil(y, *month, *day) * 86400 + time->hour * 3600 +
                                 time->minute * 60 + time->second;
    return CookieJar::Time(std::chrono::duration_cast<CookieJar::Time::duration>(Seconds(seconds)));
}

CookieJar::CookieJar(std::size_t maxCount, std::size_t maxBytes)
    : maxCount_(maxCount), maxBytes_(maxBytes) {}

// Takes one Set-Cookie value together with the host and path of the request it answers. A refused
// line changes nothing, so a cookie kept earlier under the same name stays.
void CookieJar::set(std::string_view setCookie, std::string_view host, std::string_view path,
                    Time now) {
    const std::optional<SetCookieLine> line = parseSetCookie(setCookie);
    // Refusing a pair above maxBytes_ here means that a single cookie always fits the byte bound
    // in keepWithinBounds().
    if (!line || line->secure || pairBytes(line->name, line->value) > maxBytes_)
        return;
    Cookie cookie;
    cookie.name = line->name;
    cookie.value = line->value;
    cookie.domain = lowered(host);
    cookie.path = line->path ? std::string(*line->path) : defaultPath(path);
    if (line->domain) {
        const std::string domain = lowered(*line->domain);
        // A host may set cookies for itself or a domain above it, not for an unrelated one; the
        // whole cookie is refused then, not just its Domain.
        if (!domainMatches(cookie.domain, domain))
            return;
        cookie.domain = domain;
        // From here on header() also sends the cookie to hosts below the domain, no longer to the
        // exact host alone.
        cookie.hostOnly = false;
    }
    // Max-Age wins over Expires.
    if (line->maxAge)
        cookie.expiry = *line->maxAge == 0 ? Time::min() : now + Seconds(*line->maxAge);
    else
        cookie.expiry = line->expires;
    // With neither Max-Age nor a readable Expires, expiry is still empty here. A Max-Age of 0
    // arrives as the earliest possible time, so that store() deletes instead of keeping.
    store(std::move(cookie), now);
}

void CookieJar::store(Cookie cookie, Time now) {
    // Name, domain and path together identify a cookie; the same name under another path is a
    // separate one.
    const auto same = std::find_if(cookies_.begin(), cookies_.end(), [&](const Cookie& kept) {
        return kept.name == cookie.name && kept.domain == cookie.domain && kept.path == cookie.path;
    });
    if (expired(cookie, now)) {
        // A page deletes a cookie by setting it again already expired.
        if (same != cookies_.end())
            cookies_.erase(same);
        return;
    }
    // A replaced cookie keeps its place in cookies_, and a new one goes to the end. That order
    // decides which are dropped first and how header() breaks ties.
    if (same != cookies_.end())
        *same = std::move(cookie);
    else
        cookies_.push_back(std::move(cookie));
    // Expired cookies go before the bounds are applied, so they cannot push out live ones.
    std::erase_if(cookies_, [now](const Cookie& kept) { return expired(kept, now); });
    keepWithinBounds();
}

void CookieJar::keepWithinBounds() {
    // Each cookie with its "; " separator, less the one the last lacks.
    std::size_t bytes = 0;
    for (const Cookie& cookie : cookies_)
        bytes += pairBytes(cookie.name, cookie.value) + 2;
    std::size_t dropped = 0;
    // Drops from the front, the longest-held places first. The sum has one separator too many,
    // hence the + 2: "a=1" and "b=2" count 10 bytes, while "a=1; b=2" is 8. Cookies of all hosts
    // are counted together, so the header for any one host stays within maxBytes_.
    while (dropped < cookies_.size() &&
           (cookies_.size() - dropped > maxCount_ || bytes > maxBytes_ + 2)) {
        bytes -= pairBytes(cookies_[dropped].name, cookies_[dropped].value) + 2;
        ++dropped;
    }
    cookies_.erase(cookies_.begin(), cookies_.begin() + static_cast<std::ptrdiff_t>(dropped));
}

// Builds the Cookie header's value, empty when nothing matches. Expired cookies are only passed
// over, since this method is const; store() removes them.
std::string CookieJar::header(std::string_view host, std::string_view path, Time now) const {
    const std::string requestHost = lowered(host);
    const std::string_view requestPath = path.empty() ? std::string_view("/") : path;
    std::vector<const Cookie*> matching;
    for (const Cookie& cookie : cookies_) {
        const bool hostMatches = cookie.hostOnly ? requestHost == cookie.domain
                                                 : domainMatches(requestHost, cookie.domain);
        if (hostMatches && pathMatches(requestPath, cookie.path) && !expired(cookie, now))
            matching.push_back(&cookie);
    }
    // Longer, more specific paths come first; the stable sort leaves equal lengths in the order of
    // cookies_.
    std::stable_sort(matching.begin(), matching.end(), [](const Cookie* a, const Cookie* b) {
        return a->path.size() > b->path.size();
    });
    std::string value;
    for (const Cookie* cookie : matching) {
        if (!value.empty())
            value += "; ";
        value += cookie->name;
        value += '=';
        value += cookie->value;
    }
    return value;
}

} // namespace scoresend
