// SPDX-License-Identifier: GPL-3.0-or-later
#include "server/Router.h"

#include "common/EpochMs.h"
#include "server/LeaderboardPage.h"

#include <algorithm>
#include <boost/beast/http/field.hpp>
#include <boost/beast/http/verb.hpp>
#include <chrono>
#include <iostream>
#include <string>
#include <utility>

namespace scores {

namespace {

constexpr std::string_view ServerName = "skarrow-scores";
// The game shows the reply bytes as Latin-1 text, the names included.
constexpr std::string_view PlainText = "text/plain; charset=ISO-8859-1";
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

Response reply(unsigned version, bool keepAlive, http::status status, std::string_view contentType,
               std::string body) {
    Response response{status, version};
    response.set(http::field::server, beastView(ServerName));
    response.set(http::field::content_type, beastView(contentType));
    response.set(http::field::cache_control, "no-store");
    response.keep_alive(keepAlive);
    response.body() = std::move(body);
    response.prepare_payload();
    return response;
}

Response methodNotAllowed(const Request& request, std::string_view allow) {
    auto response = Router::refusal(http::status::method_not_allowed,
                                    "Method not allowed here; use " + std::string(allow),
                                    request.version(), request.keep_alive());
    response.set(http::field::allow, beastView(allow));
    return response;
}

// What a failure of the storage means for the client.
struct FailureKind {
    std::string_view logAs; // empty: not logged
    std::string_view reply;
    bool retryLater; // 503 with Retry-After, else 500
};

constexpr FailureKind Busy{{}, "The score database is busy; please try again in a minute", true};
constexpr FailureKind Unsure{" unsure",
                             "The score database did not answer in time, so your submission may "
                             "have been stored; sending it again is safe",
                             true};
constexpr FailureKind Unavailable{
    " unavailable", "The score database cannot be reached just now; please try again in a minute",
    true};
constexpr FailureKind Failed{" failed", "The score database failed; please try again later", false};

std::pair<FailureKind, std::string> classifyFailure(std::exception_ptr error) {
    try {
        std::rethrow_exception(error);
    } catch (const DbBusy& e) {
        return {Busy, e.what()};
    } catch (const DbOutcomeUnknown& e) {
        return {Unsure, e.what()};
    } catch (const DbUnavailable& e) {
        return {Unavailable, e.what()};
    } catch (const std::exception& e) {
        return {Failed, e.what()};
    } catch (...) {
        return {Failed, "an unknown exception"};
    }
}

std::string standingLine(int game, const Standing& standing) {
    std::string line = "Game " + std::to_string(game + 1) + ": ";
    if (standing.best == 0) {
        return line + "no score yet.";
    }
    return line + "best " + std::to_string(standing.best) + ", rank " +
           std::to_string(standing.rank) + " of " + std::to_string(standing.players) + ".";
}

} // namespace

std::string clientKey(const boost::asio::ip::address& address) {
    if (address.is_v6() && address.to_v6().is_v4_mapped()) {
        return boost::asio::ip::make_address_v4(boost::asio::ip::v4_mapped, address.to_v6())
            .to_string();
    }
    if (address.is_v4()) {
        return address.to_string();
    }
    auto bytes = address.to_v6().to_bytes();
    std::fill(bytes.begin() + 8, bytes.end(), 0);
    return boost::asio::ip::address_v6(bytes).to_string() + "/64";
}

Router::Router(Storage& db, TransportMasks masks)
    : db_(db), masks_(masks), log_(std::make_unique<RepeatLog>(std::cerr)) {}

Response Router::refusal(http::status status, std::string_view reason, unsigned version,
                         bool keepAlive) {
    Response response{status, version};
    response.set(http::field::server, beastView(ServerName));
    response.set(http::field::content_type, beastView(PlainText));
    response.keep_alive(keepAlive);
    response.body() = std::string(reason) + "\n";
    response.prepare_payload();
    return response;
}

Response Router::failure(std::exception_ptr error, unsigned version, std::string_view what,
                         std::size_t count) {
    const auto [kind, message] = classifyFailure(error);
    // A busy database is retried on its own and is no news for the log.
    if (!kind.logAs.empty()) {
        log_->report(std::string(what) + std::string(kind.logAs),
                     std::string(what) + (count > 1 ? " (" + std::to_string(count) + ")" : "") +
                         ": " + message);
    }
    auto response = refusal(kind.retryLater ? http::status::service_unavailable
                                            : http::status::internal_server_error,
                            kind.reply, version, false);
    if (kind.retryLater) {
        response.set(http::field::retry_after, "60");
    }
    return response;
}

std::vector<Response> Router::failed(const std::vector<const PendingSubmission*>& pending,
                                     std::exception_ptr error) {
    std::vector<Response> responses;
    for (std::size_t i = 0; i < pending.size(); ++i) {
        // Logged once for the batch.
        responses.push_back(
            i == 0 ? failure(error, pending[i]->version, "submission(s) not stored", pending.size())
                   : Response(responses.front()));
        responses.back().version(pending[i]->version);
    }
    return responses;
}

Response Router::failed(const PendingBoard& pending, std::exception_ptr error) {
    return failure(error, pending.version, "leaderboard not read", 1);
}

std::variant<Response, PendingSubmission, PendingBoard> Router::prepare(const Request& request,
                                                                        std::string_view client) {
    const std::string_view path = pathOf(stdView(request.target()));
    const auto method = request.method();
    const bool read = method == http::verb::get || method == http::verb::head;
    if (path == SubmitPath) {
        if (method != http::verb::post) {
            return methodNotAllowed(request, "POST");
        }
        return submission(request, client);
    }
    if (path == "/" || path == "/scores.json") {
        if (!read) {
            return methodNotAllowed(request, "GET, HEAD");
        }
        PendingBoard pending;
        pending.version = request.version();
        pending.keepAlive = request.keep_alive();
        pending.json = path != "/";
        pending.head = method == http::verb::head;
        return pending;
    }
    return refusal(http::status::not_found, "Not found", request.version(), request.keep_alive());
}

std::variant<Response, PendingSubmission, PendingBoard>
Router::submission(const Request& request, std::string_view client) {
    auto refuse = [&](std::string_view reason) {
        return refusal(http::status::bad_request, reason, request.version(), request.keep_alive());
    };
    if (!isFormPost(request)) {
        return refuse("Expected a form of type " + std::string(FormType));
    }
    auto parsed = Submission::fromForm(request.body(), masks_);
    if (const auto* refused = std::get_if<Refusal>(&parsed)) {
        return refuse(refused->reason);
    }
    PendingSubmission pending;
    pending.request.submission = std::move(std::get<Submission>(parsed));
    pending.request.sessionToken = sessionFrom(request);
    pending.request.client = client;
    pending.version = request.version();
    pending.keepAlive = request.keep_alive();
    return pending;
}

std::vector<Response> Router::replies(const std::vector<const PendingSubmission*>& pending,
                                      const std::vector<RecordOutcome>& outcomes) const {
    std::vector<Response> responses;
    for (std::size_t i = 0; i < pending.size(); ++i) {
        const auto& submission = pending[i]->request.submission;
        const auto& outcome = outcomes[i];
        const unsigned version = pending[i]->version;
        const bool keepAlive = pending[i]->keepAlive;
        if (outcome.registrationRefused) {
            auto response = refusal(http::status::too_many_requests,
                                    "Too many new user names from your address; please try again "
                                    "in an hour",
                                    version, keepAlive);
            response.set(http::field::retry_after, "3600");
            responses.push_back(std::move(response));
            continue;
        }
        if (!outcome.accepted) {
            responses.push_back(
                reply(version, keepAlive, http::status::ok, PlainText,
                      "The password does not match the one first used for the user name \"" +
                          submission.user + "\", so your scores were not recorded."));
            continue;
        }
        std::string text = outcome.returning ? "Welcome back, " : "Thank you, ";
        text += submission.realName;
        text += "! Your scores are in.";
        for (int g = 0; g < GameCount; ++g) {
            text += '\n';
            text += standingLine(g, outcome.standings[g]);
        }
        auto response = reply(version, keepAlive, http::status::ok, PlainText, std::move(text));
        if (!outcome.newSession.empty()) {
            response.set(http::field::set_cookie, std::string(SessionCookie) + "=" +
                                                      outcome.newSession +
                                                      "; Path=/; HttpOnly; SameSite=Lax");
        }
        responses.push_back(std::move(response));
    }
    return responses;
}

Response Router::board(const PendingBoard& pending, const Leaderboard& board) const {
    const auto now = common::epochMs();
    auto response = pending.json
                        ? reply(pending.version, pending.keepAlive, http::status::ok,
                                "application/json; charset=utf-8", leaderboardJson(board, now))
                        : reply(pending.version, pending.keepAlive, http::status::ok,
                                "text/html; charset=utf-8", leaderboardHtml(board, now));
    if (pending.head) {
        response.body().clear(); // Content-Length stays that of the GET reply
    }
    return response;
}

} // namespace scores
