// SPDX-License-Identifier: GPL-3.0-or-later
#include "server/LeaderboardPage.h"

#include "common/Latin1.h"
#include "server/ReplayDownload.h"

#include <array>
#include <ctime>

namespace scores {

namespace {

// Indexed by the zero-based game number, as are the taglines, so both arrays must keep the same
// order. Too few initializers would still compile and leave an empty title.
constexpr std::array<std::string_view, GameCount> GameTitles = {"Game 1", "Game 2"};
// The games' own descriptions, as the Ready Room shows them.
constexpr std::array<std::string_view, GameCount> GameTaglines = {
    "Avoid the blocks", "Avoid the blocks, collect the soldiers"};

// Copied unescaped into the page's style element. The class names here must match those written by
// appendTable and leaderboardHtml; a rename on one side silently loses the styling.
constexpr std::string_view Style = R"css(
:root { color-scheme: light; }
* { box-sizing: border-box; }
body { margin: 0; background: #eef1f4; color: #1d232b;
       font: 15px/1.45 "DejaVu Sans", "Segoe UI", Helvetica, Arial, sans-serif; }
header { background: #1f2a36; color: #f4f6f8; padding: 20px 32px; }
header h1 { margin: 0; font-size: 26px; letter-spacing: 0.04em; }
header p { margin: 4px 0 0; color: #b7c3cf; font-size: 14px; }
main { display: grid; grid-template-columns: repeat(auto-fit, minmax(560px, 1fr)); gap: 24px;
       max-width: 1400px; margin: 0 auto; padding: 24px 32px; }
section { background: #fff; border-radius: 8px; padding: 16px 20px 10px;
          box-shadow: 0 1px 3px rgba(20, 30, 40, 0.12); }
h2 { margin: 0; font-size: 19px; }
.tagline { margin: 2px 0 12px; color: #5d6b78; font-size: 13px; }
table { width: 100%; border-collapse: collapse; }
th { text-align: left; font-size: 12px; text-transform: uppercase; letter-spacing: 0.05em;
     color: #5d6b78; border-bottom: 2px solid #d5dce3; padding: 6px 10px; white-space: nowrap; }
td { padding: 6px 10px; border-bottom: 1px solid #e7ebef; overflow-wrap: break-word; }
tbody tr:nth-child(even) { background: #f7f9fb; }
.rank { width: 3.5em; text-align: right; color: #5d6b78; }
.user { width: 24%; }
.score { text-align: right; font-variant-numeric: tabular-nums; white-space: nowrap; }
td.score { font-weight: bold; }
.date { color: #5d6b78; font-size: 13px; white-space: nowrap; }
tr.first td.rank { color: #b07d00; font-weight: bold; }
td.empty { text-align: center; color: #8894a0; padding: 18px; }
footer { max-width: 1400px; margin: 0 auto; padding: 0 32px 24px; color: #6b7784;
         font-size: 13px; }
footer a { color: #2c6cb0; }
header a { color: #9cc7f0; }
.lists { margin-top: 6px; }
.mark { width: 2.2em; padding-left: 0; padding-right: 0; text-align: center; }
a.verified { padding: 0 5px; border-radius: 9px; background: #1f8a4c;
             color: #fff; font-size: 12px; font-weight: bold; text-decoration: none; }
a.verified:hover { background: #16693a; }
)css";

// Drops the milliseconds by integer division, then breaks the seconds down as UTC: 1700000000999
// becomes 1700000000, which is 2023-11-14 22:13:20. gmtime_r fills the local struct, so no static
// buffer is shared between callers.
std::string formatUtc(std::int64_t unixMs, const char* format) {
    const std::time_t seconds = static_cast<std::time_t>(unixMs / 1000);
    std::tm parts{};
    gmtime_r(&seconds, &parts);
    // The longer of the two formats in use gives 20 characters for a four-digit year, plus the
    // terminator. strftime leaves the contents unspecified when the result does not fit, so a
    // longer format needs a larger buffer.
    char text[32] = {};
    std::strftime(text, sizeof text, format, &parts);
    return text;
}

// A check mark that says what it means on hover, and downloads the replay.
constexpr std::string_view MarkTitle =
    "Verified: this page re-ran the replay of this run and it makes this score. "
    "Click to download the replay.";

// Appends one game's section to the page. Rows keep the order of the entries and show the rank
// stored in each, so sorting and ranking must be done beforehand. The verifiedOnly flag filters
// nothing; it only picks the wording for an empty table.
void appendTable(std::string& page, int game, const std::vector<LeaderboardEntry>& entries,
                 bool verifiedOnly) {
    // Games count from zero in the code and from one for readers, so game 0 gets the id "game1".
    const auto number = std::to_string(game + 1);
    page += "<section>\n<h2>";
    page += GameTitles[game];
    page += "</h2>\n<p class=\"tagline\">";
    page += GameTaglines[game];
    page += "</p>\n<table id=\"game" + number + "\">\n";
    page +=
        "<thead><tr><th class=\"rank\">Rank</th><th class=\"user\">User</th>"
        "<th>Real name</th><th class=\"score\">Score</th>"
        "<th class=\"mark\" title=\"Verified: the replay re-runs to the score\">\xE2\x9C\x93</th>"
        "<th class=\"date\">Date (UTC)</th>"
        "</tr></thead>\n<tbody>\n";
    // The colspan must equal the number of header columns, so adding a column means changing both
    // messages too.
    if (entries.empty()) {
        page += verifiedOnly
                    ? "<tr><td class=\"empty\" colspan=\"6\">No verified scores yet</td></tr>\n"
                    : "<tr><td class=\"empty\" colspan=\"6\">No scores yet</td></tr>\n";
    }
    for (const auto& entry : entries) {
        // Goes by the rank, not the position, so every entry that carries rank 1 is highlighted.
        page += entry.rank == 1 ? "<tr class=\"first\">" : "<tr>";
        page += "<td class=\"rank\">" + std::to_string(entry.rank) + "</td>";
        // Names are free text, so a character such as < must be turned into an entity before it
        // enters the markup.
        page += "<td class=\"user\">" + common::latin1::toHtml(entry.user) + "</td>";
        page += "<td class=\"name\">" + common::latin1::toHtml(entry.realName) + "</td>";
        page += "<td class=\"score\">" + std::to_string(entry.score) + "</td><td class=\"mark\">";
        // The digest is read only for a verified entry. Otherwise the cell stays empty but is
        // still written, which keeps the date under its own heading.
        if (entry.verified) {
            // The title text sits inside a double-quoted attribute without escaping, so MarkTitle
            // must not contain a double quote.
            page += "<a class=\"verified\" href=\"" + replayAddress(entry.replayDigest) +
                    "\" title=\"" + std::string(MarkTitle) +
                    "\" aria-label=\"verified; download the replay\">\xE2\x9C\x93</a>";
        }
        page += "</td>";
        page += "<td class=\"date\">" + pageDate(entry.at) + "</td></tr>\n";
    }
    page += "</tbody>\n</table>\n</section>\n";
}

} // namespace

// The text names no time zone; the table heading and the footer add "UTC" themselves.
std::string pageDate(std::int64_t unixMs) {
    return formatUtc(unixMs, "%Y-%m-%d %H:%M");
}

// The Z is a literal in the format and holds true because formatUtc breaks the time down as UTC.
std::string isoDate(std::int64_t unixMs) {
    return formatUtc(unixMs, "%Y-%m-%dT%H:%M:%SZ");
}

// Builds the whole document in one string. The view changes only wording and links, so the caller
// must pass a board that already holds the list the view describes.
std::string leaderboardHtml(const Leaderboard& board, std::int64_t generatedAt, BoardView view) {
    std::string page = "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
                       "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
                       "<title>Skarrow \xE2\x80\x93 Best Scores</title>\n<style>";
    page += Style;
    page += "</style>\n</head>\n<body>\n<header>\n<h1>Skarrow</h1>\n<p>";
    page += view.verifiedOnly ? "Verified best scores, top "
                              : "Best scores of every player who submitted, top ";
    // The size is only printed here; appendTable writes every entry it is given, so the board must
    // already be cut to this length.
    page += std::to_string(LeaderboardSize) + " of each game</p>\n";
    // This flag also decides the footer link: a verified-only view points to the JSON with the
    // query only when it is set, and to plain /scores.json otherwise.
    if (view.linksOther) {
        page += view.verifiedOnly
                    ? "<p class=\"lists\"><a href=\"/\">Show every best score</a></p>\n"
                    : "<p class=\"lists\"><a href=\"/?" + std::string(VerifiedQuery) +
                          "\">Show verified scores only</a> (\xE2\x9C\x93: the replay re-runs "
                          "to the score)</p>\n";
    }
    page += "</header>\n<main>\n";
    for (int g = 0; g < GameCount; ++g) {
        appendTable(page, g, board[g], view.verifiedOnly);
    }
    // The JSON of the list shown.
    const std::string json = view.verifiedOnly && view.linksOther
                                 ? "/scores.json?" + std::string(VerifiedQuery)
                                 : std::string("/scores.json");
    page += "</main>\n<footer>Updated " + pageDate(generatedAt) + " UTC \xC2\xB7 <a href=\"" +
            json + "\">scores.json</a></footer>\n</body>\n</html>\n";
    return page;
}

// Writes the JSON by hand, with every game present in index order; a game without scores gets an
// empty entries array.
std::string leaderboardJson(const Leaderboard& board, std::int64_t generatedAt) {
    std::string json = "{\"generated\":\"" + isoDate(generatedAt) + "\",\"games\":[";
    for (int g = 0; g < GameCount; ++g) {
        json += g > 0 ? ",{\"game\":" : "{\"game\":";
        json += std::to_string(g + 1) + ",\"entries\":[";
        // Restarts for each game, so the comma goes before every entry but the first and none
        // trails the last.
        bool first = true;
        for (const auto& entry : board[g]) {
            json += first ? "{" : ",{";
            first = false;
            json += "\"rank\":" + std::to_string(entry.rank);
            // toJson supplies the surrounding quotes for the names, whereas the dates and the
            // replay address get theirs here.
            json += ",\"user\":" + common::latin1::toJson(entry.user);
            json += ",\"realName\":" + common::latin1::toJson(entry.realName);
            json += ",\"score\":" + std::to_string(entry.score);
            json += ",\"date\":\"" + isoDate(entry.at) + "\"";
            // The replay key exists only when verified is true, so a reader of the JSON must not
            // expect it in every entry. Both branches also close the entry's brace.
            json += entry.verified ? ",\"verified\":true,\"replay\":\"" +
                                         replayAddress(entry.replayDigest) + "\"}"
                                   : ",\"verified\":false}";
        }
        json += "]}";
    }
    json += "]}\n";
    return json;
}

} // namespace scores
