// SPDX-License-Identifier: GPL-3.0-or-later
#include "server/Router.h"

#include "common/EpochMs.h"
#include "server/LeaderboardPage.h"

#include <boost/beast/http/field.hpp>
#include <boost/beast/http/verb.hpp>
#include <string>
#include <utility>

namespace scores {

namespace {

constexpr std::string_view FormType = "application/x-www-form-urlencoded";

// Beast 1.74 speaks boost::string_view.
std::string_view stdView(boost::beast::string_view view) {
    return {view.data(), view.size()};
}
boost::beast::string_view beastView(std::string_view view) {
    return {view.data(), view.size()};
}

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
        if (lower(a[i]) != lower(b[i])) {
            return false;
        }
    }
    return true;
}

std::string_view trim(std::string_view text) {
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos) {
        return {};
    }
    const auto last = text.find_last_not_of(" \t");
    return text.substr(first, last - first + 1);
}

bool isFormPost(const Request& request) {
    const std::string_view type = stdView(request[http::field::content_type]);
    const std::string_view media = trim(type.substr(0, type.find(';')));
    return equalsIgnoringCase(media, FormType);
}

// The session token from any Cookie header, or empty.
std::string_view sessionFrom(const Request& request) {
    for (auto it = request.find(http::field::cookie);
         it != request.end() && it->name() == http::field::cookie; ++it) {
        std::string_view pairs = stdView(it->value());
        while (!pairs.empty()) {
            const auto semicolon = pairs.find(';');
            const std::string_view pair = trim(pairs.substr(0, semicolon));
            pairs = semicolon == std::string_view::npos ? std::string_view{}
                                                        : pairs.substr(semicolon + 1);
            const auto eq = pair.find('=');
            if (eq != std::string_view::npos && pair.substr(0, eq) == SessionCookie) {
                return pair.substr(eq + 1);
            }
        }
    }
    return {};
}

std::string_view pathOf(std::string_view target) {
    return target.substr(0, target.find('?'));
}

Response methodNotAllowed(const Request& request, std::string_view allow) {
    auto response = refusal(http::status::method_not_allowed,
                            "Method not allowed here; use " + std::string(allow), request.version(),
                            request.keep_alive());
    response.set(http::field::allow, beastView(allow));
    return response;
}

std::string standingLine(int game, const Standing& standing) {
    std::string line = "Game " + std::to_string(game + 1) + ": ";
    if (standing.best == 0) {
        return line + "no score yet.";
    }
    return line + "best " + std::to_string(standing.best) + ", rank " +
           std::to_string(standing.rank) + " of " + std::to_string(standing.players) + ".";
}

Response submissionReply(const SubmissionRequest& request, const RecordOutcome& outcome,
                         unsigned version, bool keepAlive) {
    const auto& submission = request.submission;
    if (outcome.registrationRefused) {
        auto response = refusal(http::status::too_many_requests,
                                "Too many new user names from your address; please try again "
                                "in an hour",
                                version, keepAlive);
        response.set(http::field::retry_after, "3600");
        return response;
    }
    if (!outcome.accepted) {
        return pageReply(version, keepAlive, http::status::ok, PlainText,
                         "The password does not match the one first used for the user name \"" +
                             submission.user + "\", so your scores were not recorded.");
    }
    std::string text = outcome.returning ? "Welcome back, " : "Thank you, ";
    text += submission.realName;
    text += "! Your scores are in.";
    for (int g = 0; g < GameCount; ++g) {
        text += '\n';
        text += standingLine(g, outcome.standings[g]);
    }
    auto response = pageReply(version, keepAlive, http::status::ok, PlainText, std::move(text));
    if (!outcome.newSession.empty()) {
        response.set(http::field::set_cookie, std::string(SessionCookie) + "=" +
                                                  outcome.newSession +
                                                  "; Path=/; HttpOnly; SameSite=Lax");
    }
    return response;
}

} // namespace

Router::Router(StorageBatcher& batcher, TransportMasks masks, RouteLimits forms)
    : batcher_(batcher), masks_(masks), forms_(forms) {}

RouteLimits Router::limits(const Request&) const {
    // A submission is a short form, and the other routes take no body; a
    // route that takes more (an upload) gets its own limits here.
    return forms_;
}

void Router::handle(const Request& request, std::string_view client, Reply reply) {
    const std::string_view path = pathOf(stdView(request.target()));
    const auto method = request.method();
    if (path == SubmitPath) {
        if (method != http::verb::post) {
            reply(methodNotAllowed(request, "POST"));
            return;
        }
        submission(request, client, std::move(reply));
        return;
    }
    if (path == "/" || path == "/scores.json") {
        if (method != http::verb::get && method != http::verb::head) {
            reply(methodNotAllowed(request, "GET, HEAD"));
            return;
        }
        board(request, path != "/", std::move(reply));
        return;
    }
    reply(refusal(http::status::not_found, "Not found", request.version(), request.keep_alive()));
}

void Router::submission(const Request& request, std::string_view client, Reply reply) {
    const unsigned version = request.version();
    const bool keepAlive = request.keep_alive();
    auto refuse = [&](std::string_view reason) {
        reply(refusal(http::status::bad_request, reason, version, keepAlive));
    };
    if (!isFormPost(request)) {
        refuse("Expected a form of type " + std::string(FormType));
        return;
    }
    auto parsed = Submission::fromForm(request.body(), masks_);
    if (const auto* refused = std::get_if<Refusal>(&parsed)) {
        refuse(refused->reason);
        return;
    }
    SubmissionRequest checked{std::move(std::get<Submission>(parsed)),
                              std::string(sessionFrom(request)), std::string(client)};
    batcher_.record(
        std::move(checked), version,
        [version, keepAlive](const SubmissionRequest& submission, const RecordOutcome& outcome) {
            return submissionReply(submission, outcome, version, keepAlive);
        },
        std::move(reply));
}

void Router::board(const Request& request, bool json, Reply reply) {
    const unsigned version = request.version();
    const bool keepAlive = request.keep_alive();
    const bool head = request.method() == http::verb::head;
    batcher_.readBoard(
        BoardQuery{LeaderboardSize, false}, version,
        [version, keepAlive, json, head](const BoardWork::Job&, const Leaderboard& board) {
            const auto now = common::epochMs();
            auto response =
                json ? pageReply(version, keepAlive, http::status::ok,
                                 "application/json; charset=utf-8", leaderboardJson(board, now))
                     : pageReply(version, keepAlive, http::status::ok, "text/html; charset=utf-8",
                                 leaderboardHtml(board, now));
            if (head) {
                response.body().clear(); // Content-Length stays that of the GET reply
            }
            return response;
        },
        std::move(reply));
}

} // namespace scores
