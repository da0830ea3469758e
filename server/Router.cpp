// SPDX-License-Identifier: GPL-3.0-or-later
#include "server/Router.h"

#include "common/EpochMs.h"
#include "common/Latin1.h"
#include "server/LeaderboardPage.h"
#include "server/ReplayDownload.h"

#include <boost/beast/http/field.hpp>
#include <boost/beast/http/verb.hpp>
#include <string>
#include <utility>

namespace scores {

namespace {

// Picks a handler by the request's path and turns the answer of the storage or the verifier into a
// reply. Submissions, the board and downloads go to the batcher with a callback that builds the
// response; a replay upload goes to the verifier first, and on to the batcher only if its re-run
// is verified. A handler either answers through its Reply at once or hands it on. The callbacks
// hold copies of the version, the keep-alive flag and whatever else they need, and no reference to
// the request.
constexpr std::string_view FormType = "application/x-www-form-urlencoded";

bool isFormPost(const Request& request) {
    return hasMediaType(request, FormType);
}

// "/scores.json?x" gives "/scores.json". Without a '?' find() returns npos, and substr() then
// keeps the whole target.
std::string_view pathOf(std::string_view target) {
    return target.substr(0, target.find('?'));
}

// allow goes both into the sentence and into the Allow field, so it is written as that field's
// list, such as "GET, HEAD".
Response methodNotAllowed(const Request& request, std::string_view allow) {
    auto response = refusal(http::status::method_not_allowed,
                            "Method not allowed here; use " + std::string(allow), request.version(),
                            request.keep_alive());
    response.set(http::field::allow, beastView(allow));
    return response;
}

// game counts from 0 and is shown from 1: game 0 with a best of 1200, rank 3 and 40 players reads
// "Game 1: best 1200, rank 3 of 40." A best of 0 means no score, and the rank and player count are
// then not used.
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
    // The two failures are tested before the standings are read. A refused registration is a 429
    // with a time to retry after; a password that does not match is a 200 whose text says that
    // nothing was recorded.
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
        // The line break goes before each standing, so the text ends without one.
        text += '\n';
        text += standingLine(g, outcome.standings[g]);
    }
    auto response = pageReply(version, keepAlive, http::status::ok, PlainText, std::move(text));
    // Without a new session no cookie is sent, and the client keeps the one it has. The name is
    // the one sessionFrom() looks for, and Path=/ makes the cookie go with replay uploads as well,
    // which have another path than the submission.
    if (!outcome.newSession.empty()) {
        response.set(http::field::set_cookie, std::string(SessionCookie) + "=" +
                                                  outcome.newSession +
                                                  "; Path=/; HttpOnly; SameSite=Lax");
    }
    return response;
}

// The refusals of the replay route are verdicts too: VerdictField says so.
Response refusedReplay(http::status status, std::string_view reason, unsigned version,
                       bool keepAlive) {
    // The reason can come from the verifier, so reasonLine() makes it one short ASCII line, in
    // keeping with the charset that verdictReply() declares.
    return verdictReply(status, scoresend::Refused, reasonLine(reason), version, keepAlive);
}

// A plain refusal without VerdictField, since the replay was not judged: either the queue was full
// or the file waited too long for a thread.
Response tooBusy(unsigned version, bool keepAlive) {
    auto response = refusal(http::status::service_unavailable,
                            "Too many replays to check just now; please try again in a minute",
                            version, keepAlive);
    response.set(http::field::retry_after, "60");
    return response;
}

Response replayStored(const ReplayUpload& upload, ReplayOutcome outcome, unsigned version,
                      bool keepAlive) {
    const std::string game = "Game " + std::to_string(upload.game);
    switch (outcome) {
    case ReplayOutcome::Stored:
        return verdictReply(http::status::ok, scoresend::Verified,
                            game + ": verified, score " + std::to_string(upload.score), version,
                            keepAlive);
    case ReplayOutcome::NoSession:
        return refusedReplay(http::status::unauthorized,
                             "no session that posted lately: send your scores again, then the "
                             "replay",
                             version, keepAlive);
    case ReplayOutcome::OtherPlayer:
        return refusedReplay(http::status::forbidden,
                             "this replay is another player's than the one who posted", version,
                             keepAlive);
    // Leaves the switch for the 409 below it, which also gives the function a return for a value
    // that no case names.
    case ReplayOutcome::NotCurrentBest:
        break;
    }
    return refusedReplay(http::status::conflict,
                         game + ": score " + std::to_string(upload.score) +
                             " is not your best on this page",
                         version, keepAlive);
}

} // namespace

Router::Router(StorageBatcher& batcher, ReplayVerifier& verifier, TransportMasks masks,
               RouteLimits forms, bool verifiedOnly)
    : batcher_(batcher), verifier_(verifier), masks_(masks), forms_(forms),
      verifiedOnly_(verifiedOnly) {}

RouteLimits Router::limits(const Request& head) const {
    // A submission is a short form, and the other routes but the replay
    // upload take no body.
    if (pathOf(stdView(head.target())) == ReplayPath) {
        // Chosen by the path alone, so a request to ReplayPath with the wrong method gets these
        // limits too.
        return ReplayLimits;
    }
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
    if (path == ReplayPath) {
        // The method is not checked here: readReplayPost() does it, so that the 405 of this route
        // carries a verdict field like its other refusals.
        replay(request, std::move(reply));
        return;
    }
    if (path.starts_with(ReplaysFolder)) {
        // The digest is read before the method is looked at, so a path without a usable one is a
        // 404 for every method.
        auto digest = digestOf(path);
        if (!digest) {
            reply(refusal(http::status::not_found, "Not found", request.version(),
                          request.keep_alive()));
        } else if (method != http::verb::get && method != http::verb::head) {
            reply(methodNotAllowed(request, "GET, HEAD"));
        } else {
            download(request, std::move(*digest), std::move(reply));
        }
        return;
    }
    if (path == "/" || path == "/scores.json") {
        if (method != http::verb::get && method != http::verb::head) {
            reply(methodNotAllowed(request, "GET, HEAD"));
            return;
        }
        // Only two paths get here, so any path but "/" is the one that asks for JSON.
        board(request, path != "/", std::move(reply));
        return;
    }
    reply(refusal(http::status::not_found, "Not found", request.version(), request.keep_alive()));
}

void Router::submission(const Request& request, std::string_view client, Reply reply) {
    const unsigned version = request.version();
    const bool keepAlive = request.keep_alive();
    // Holds reply by reference, so it may be called only before reply is moved into the batcher's
    // call at the end.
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
    // The session and the client are views, so they are copied into strings that the queued
    // submission owns.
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
    const std::string_view target = stdView(request.target());
    const auto query = target.find('?');
    // The whole query must equal VerifiedQuery; with another parameter beside it the board is the
    // usual one.
    const bool asked = query != std::string_view::npos && target.substr(query + 1) == VerifiedQuery;
    // With verifiedOnly_ set the first flag is true whatever the query says, and the second is
    // false. Otherwise the query decides the first, and the second is true.
    const BoardView view{verifiedOnly_ || asked, !verifiedOnly_};
    batcher_.readBoard(
        BoardQuery{LeaderboardSize, view.verifiedOnly}, version,
        [version, keepAlive, json, head, view](const BoardQuery&, const Leaderboard& board) {
            // Read when the board has come back from storage, so the page's time is that of the
            // reply and not of the request's arrival.
            const auto now = common::epochMs();
            auto response =
                json ? pageReply(version, keepAlive, http::status::ok,
                                 "application/json; charset=utf-8", leaderboardJson(board, now))
                     : pageReply(version, keepAlive, http::status::ok, "text/html; charset=utf-8",
                                 leaderboardHtml(board, now, view));
            if (head) {
                response.body().clear(); // Content-Length stays that of the GET reply
            }
            return response;
        },
        std::move(reply));
}

void Router::replay(const Request& request, Reply reply) {
    const unsigned version = request.version();
    const bool keepAlive = request.keep_alive();
    auto read = readReplayPost(request);
    if (auto* refused = std::get_if<ReplayRefusal>(&read)) {
        auto response = refusedReplay(refused->status, refused->reason, version, keepAlive);
        // Of the refusals only the 405 needs the Allow field; refusedReplay() does not add it.
        if (refused->status == http::status::method_not_allowed) {
            response.set(http::field::allow, beastView(scoresend::ReplayMethod));
        }
        reply(std::move(response));
        return;
    }
    auto post = std::move(std::get<ReplayPost>(read));
    // Shared: when the queue is full the callback is dropped, and the reply still needed.
    auto pending = std::make_shared<Reply>(std::move(reply));
    // The callback holds this, so the router must outlive every replay it has handed to the
    // verifier. It is mutable because it moves the session and the reply out when it runs.
    const bool queued = verifier_.verify(
        std::move(post.file),
        [this, pending, session = std::move(post.sessionToken), version,
         keepAlive](std::optional<core::replay::Verdict> verdict, std::string file) mutable {
            if (!verdict) {
                (*pending)(tooBusy(version, keepAlive));
                return;
            }
            verified(*verdict, std::move(file), std::move(session), version, keepAlive,
                     std::move(*pending));
        });
    if (!queued) {
        (*pending)(tooBusy(version, keepAlive));
    }
}

void Router::verified(const core::replay::Verdict& verdict, std::string file, std::string session,
                      unsigned version, bool keepAlive, Reply reply) {
    // Both are needed: the header is dereferenced below, so a verdict without one is refused with
    // its reason even if it is marked verified.
    if (!verdict.verified || !verdict.header) {
        reply(
            refusedReplay(http::status::unprocessable_entity, verdict.reason, version, keepAlive));
        return;
    }
    const auto& header = *verdict.header;
    ReplayUpload upload;
    upload.sessionToken = std::move(session);
    // The player, game and score are taken from the replay's own header, after the re-run, and not
    // from anything the request claims. Folding the name gives spellings that differ only in case
    // the same key.
    upload.nameKey = common::latin1::foldCase(header.player);
    upload.game = header.game == core::replay::Game::One ? 1 : 2;
    upload.score = header.score;
    // The digest must be taken before the next line moves the file away.
    upload.digest = replayDigest(file);
    upload.file = std::move(file);
    batcher_.storeReplay(
        std::move(upload), version,
        [version, keepAlive](const ReplayUpload& stored, const ReplayOutcome& outcome) {
            return replayStored(stored, outcome, version, keepAlive);
        },
        std::move(reply));
}

void Router::download(const Request& request, std::string digest, Reply reply) {
    const unsigned version = request.version();
    const bool keepAlive = request.keep_alive();
    const bool head = request.method() == http::verb::head;
    batcher_.readReplay(
        std::move(digest), version,
        [version, keepAlive, head](const std::string& digest,
                                   const std::optional<StoredReplay>& stored) {
            if (!stored) {
                return refusal(http::status::not_found, "No such replay", version, keepAlive);
            }
            return replayReply(*stored, digest, version, keepAlive, head);
        },
        std::move(reply));
}

} // namespace scores
