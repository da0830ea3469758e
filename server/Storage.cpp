// SPDX-License-Identifier: GPL-3.0-or-later
#include "server/Storage.h"

#include "common/AsciiText.h"
#include "server/PgStorage.h"
#include "server/SqliteStorage.h"

#include <algorithm>
#include <cctype>

namespace scores {

namespace {

// scheme:// with a scheme as RFC 3986 spells it.
std::optional<std::string_view> uriScheme(std::string_view text) {
    // The scheme must be non-empty and start with a letter. Text without "://" leaves at the first
    // test, so front() is never called on an empty view.
    const auto end = text.find("://");
    if (end == std::string_view::npos || end == 0 ||
        std::isalpha(static_cast<unsigned char>(text.front())) == 0) {
        return std::nullopt;
    }
    const std::string_view scheme = text.substr(0, end);
    const bool plain = std::all_of(scheme.begin(), scheme.end(), [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '+' || c == '-' || c == '.';
    });
    return plain ? std::optional(scheme) : std::nullopt;
}

// With no '/' the second find gives npos, which is above any position, so "dbname=scores" passes.
// "./a=b.db" fails because its '/' comes first, while a bare "a=b.db" counts as a keyword string.
bool isKeywordString(std::string_view text) {
    const auto eq = text.find('=');
    return eq != std::string_view::npos && eq < text.find('/');
}

// A directory or a missing one is for SQLite to report when it opens it.
bool plausibleFile(std::string_view text) {
    // The cast keeps bytes from 0x80 up from turning negative where char is signed, which would
    // make non-ASCII file names look like control characters.
    return !text.empty() && std::none_of(text.begin(), text.end(), [](char c) {
        return static_cast<unsigned char>(c) < 0x20 || c == 0x7f;
    });
}

} // namespace

std::optional<Engine> engineFor(std::string_view db) {
    if (const auto scheme = uriScheme(db)) {
        if (*scheme == "postgresql" || *scheme == "postgres") {
            return Engine::Postgres;
        }
        return std::nullopt;
    }
    if (isKeywordString(db)) {
        return Engine::Postgres;
    }
    return plausibleFile(db) ? std::optional(Engine::Sqlite) : std::nullopt;
}

std::unique_ptr<Storage> openStorage(const std::string& where, StorageLimits limits) {
    const auto engine = engineFor(where);
    if (!engine) {
        throw DbError("neither a file path, nor a PostgreSQL URI or key=value string");
    }
    if (*engine == Engine::Postgres) {
        return std::make_unique<PgStorage>(where, limits);
    }
    return std::make_unique<SqliteStorage>(where, limits);
}

namespace {

constexpr std::string_view Hidden = "***";

// Both the URI and the key=value form ask here, with an exact, case-sensitive match. A further
// secret parameter has to be added here to be masked in either.
bool isSecretKey(std::string_view key) {
    return key == "password" || key == "sslpassword";
}

std::string percentDecoded(std::string_view text) {
    return *common::ascii::percentDecoded(text, common::ascii::PercentText::Uri);
}

// A dbname may itself be a connection string that libpq expands.
std::string shownDbname(std::string_view value) {
    // The decoded text serves the test and the recursion; a plain name goes back as it was
    // written, escapes included. The recursion ends because a nested string is shorter than the
    // one that holds it.
    const std::string decoded = percentDecoded(value);
    if (decoded.find('=') != std::string::npos || decoded.find("://") != std::string::npos) {
        return withoutSecrets(decoded);
    }
    return std::string(value);
}

std::string uriWithoutSecrets(std::string_view uri) {
    const auto scheme = uri.find("://");
    const auto authorityStart = scheme + 3;
    // Without a path, query or fragment the search gives npos, and min() turns that into the end
    // of the text.
    const auto authorityEnd = std::min(uri.find_first_of("/?#", authorityStart), uri.size());
    std::string out(uri.substr(0, authorityStart));
    const std::string_view authority = uri.substr(authorityStart, authorityEnd - authorityStart);
    // The last '@' ends the user info, so a password with a bare '@' is masked whole: "u:p@q@h"
    // gives "u:***@h".
    if (const auto at = authority.rfind('@'); at != std::string_view::npos) {
        const std::string_view userinfo = authority.substr(0, at);
        // The first colon ends the user name, as the password may hold more of them. User info
        // without a colon is a name alone and is kept.
        const auto colon = userinfo.find(':');
        out += colon == std::string_view::npos
                   ? std::string(userinfo)
                   : std::string(userinfo.substr(0, colon + 1)) + std::string(Hidden);
        out += authority.substr(at);
    } else {
        out += authority;
    }
    std::string_view rest = uri.substr(authorityEnd);
    const auto query = rest.find('?');
    const std::string_view path = rest.substr(0, query);
    // An empty path or a lone "/" names no database and is copied as it is.
    if (path.size() > 1) {
        out += "/" + shownDbname(path.substr(1));
    } else {
        out += path;
    }
    if (query == std::string_view::npos) {
        return out;
    }
    std::string_view params = rest.substr(query + 1);
    std::string fragment;
    if (const auto hash = params.find('#'); hash != std::string_view::npos) {
        fragment = std::string(params.substr(hash));
        params = params.substr(0, hash);
    }
    out += '?';
    bool first = true;
    // Runs at least once and stops after the parameter that has no '&' behind it. Empty parameters
    // are kept, so "a=1&&b=2" keeps both its ampersands.
    while (true) {
        const auto amp = params.find('&');
        const std::string_view param = params.substr(0, amp);
        if (!first) {
            out += '&';
        }
        first = false;
        const auto eq = param.find('=');
        // The key is decoded for the comparison only: "pass%77ord=x" is recognised as a password
        // and shown as "pass%77ord=***", with the key spelled as it came.
        const std::string key = percentDecoded(param.substr(0, eq));
        if (eq != std::string_view::npos && isSecretKey(key)) {
            out += std::string(param.substr(0, eq + 1)) + std::string(Hidden);
        } else if (eq != std::string_view::npos && key == "dbname") {
            out += std::string(param.substr(0, eq + 1)) + shownDbname(param.substr(eq + 1));
        } else {
            out += param;
        }
        if (amp == std::string_view::npos) {
            break;
        }
        params = params.substr(amp + 1);
    }
    return out + fragment;
}

// Reads a key=value string as libpq does, copying what it reads.
class KeywordScanner {
public:
    explicit KeywordScanner(std::string_view text) : text_(text) {}

    bool done() const { return i_ >= text_.size(); }
    bool at(char c) const { return i_ < text_.size() && text_[i_] == c; }
    // Copies blanks to out.
    void blanks(std::string& out) {
        while (blank()) {
            out += text_[i_++];
        }
    }
    // Copies one character to out.
    void copy(std::string& out) { out += text_[i_++]; }
    // Stops before '=', a blank or the end, and takes none of them. The key is empty when the text
    // stands at '='.
    std::string key() {
        const std::size_t start = i_;
        while (!done() && !at('=') && !blank()) {
            ++i_;
        }
        return std::string(text_.substr(start, i_ - start));
    }
    // A value, single-quoted or up to a blank, with backslash escapes: as
    // written (raw) and as meant.
    std::pair<std::string, std::string> value() {
        // For the quoted text 'a\'b' raw keeps the quotes and the backslash, while value is a'b.
        // Callers test value and print raw.
        std::string raw;
        std::string value;
        const bool quoted = at('\'');
        if (quoted) {
            raw += text_[i_++];
        }
        while (!done() && (quoted ? !at('\'') : !blank())) {
            // The character after a backslash is taken without a look at what it is, so an escaped
            // quote or blank does not end the value. A backslash at the very end stands for
            // itself.
            if (at('\\') && i_ + 1 < text_.size()) {
                raw += text_[i_++];
            }
            value += text_[i_];
            raw += text_[i_++];
        }
        // A quote that is never closed runs to the end of the text, so all of that belongs to the
        // value.
        if (quoted && !done()) {
            raw += text_[i_++];
        }
        return {raw, value};
    }

private:
    bool blank() const {
        return i_ < text_.size() && std::isspace(static_cast<unsigned char>(text_[i_])) != 0;
    }

    std::string_view text_;
    std::size_t i_ = 0;
};

// key = value pairs separated by blanks; a value may be single-quoted with
// backslash escapes, as libpq reads them.
std::string keywordsWithoutSecrets(std::string_view text) {
    // The text is rebuilt piece by piece with its blanks kept: "host=h password='a b' user=u"
    // becomes "host=h password=*** user=u". The quotes go with the raw value.
    std::string out;
    KeywordScanner scan(text);
    while (!scan.done()) {
        scan.blanks(out);
        const std::string key = scan.key();
        out += key;
        scan.blanks(out);
        // A word without '=' has already been copied, and the loop goes on with the next one. Each
        // round moves forward: an empty key before the end means that '=' is next, and that is
        // consumed below.
        if (!scan.at('=')) {
            continue;
        }
        scan.copy(out);
        scan.blanks(out);
        const auto [raw, value] = scan.value();
        if (isSecretKey(key)) {
            out += Hidden;
        } else if (key == "dbname" && (value.find('=') != std::string::npos ||
                                       value.find("://") != std::string::npos)) {
            // The inner string is put in quotes again but not escaped again, so the result is for
            // reading and not for connecting.
            out += "'" + withoutSecrets(value) + "'";
        } else {
            out += raw;
        }
    }
    return out;
}

} // namespace

std::string withoutSecrets(std::string_view db) {
    // Any scheme: a URI that is refused is still shown in the refusal.
    if (uriScheme(db)) {
        return uriWithoutSecrets(db);
    }
    if (isKeywordString(db)) {
        return keywordsWithoutSecrets(db);
    }
    return std::string(db);
}

} // namespace scores
