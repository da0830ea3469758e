// SPDX-License-Identifier: GPL-3.0-or-later
#include "GameClient.h"
#include "server/PassKey.h"
#include "server/Router.h"
#include "server/StorageBatcher.h"

#include <boost/asio/io_context.hpp>
#include <chrono>
#include <deque>
#include <gtest/gtest.h>
#include <optional>
#include <stdexcept>

namespace {

namespace http = boost::beast::http;
using namespace std::chrono_literals;

// A storage that does what the test tells it for each call.
class ScriptedStorage : public scores::Storage {
public:
    enum class Act { Accept, ThrowNow, FailLater, NeverAnswer, Unavailable, Busy };
    // Each recordAsync call takes one entry from the front; once the queue is empty, calls are
    // accepted. A test therefore scripts only the calls it cares about.
    std::deque<Act> acts;
    int calls = 0;
    // The callbacks of NeverAnswer calls, kept so that a test can still invoke one later, as a
    // delayed success or a late failure.
    std::vector<RecordDone> unanswered;

    // Apart from ThrowNow and NeverAnswer, each act calls done before this function returns, so
    // the batcher gets its answer while it is still inside its own call to the storage.
    void recordAsync(Batch batch, std::int64_t, Clock::time_point, RecordDone done) override {
        ++calls;
        const Act act = acts.empty() ? Act::Accept : acts.front();
        if (!acts.empty()) {
            acts.pop_front();
        }
        switch (act) {
        case Act::Accept: {
            // One outcome for each entry of the batch, each accepted and given a session token of
            // its own.
            std::vector<scores::RecordOutcome> outcomes(batch->size());
            for (auto& outcome : outcomes) {
                outcome.accepted = true;
                outcome.newSession = scores::makeSessionToken();
            }
            done(std::move(outcomes), nullptr);
            return;
        }
        case Act::ThrowNow:
            throw std::logic_error("not a DbError, thrown at once");
        case Act::FailLater:
            done({}, std::make_exception_ptr(std::out_of_range("not a DbError, passed back")));
            return;
        case Act::NeverAnswer:
            unanswered.push_back(std::move(done));
            return;
        case Act::Unavailable:
            done({}, std::make_exception_ptr(scores::DbUnavailable("down")));
            return;
        case Act::Busy:
            done({}, std::make_exception_ptr(scores::DbBusy("a row is locked elsewhere")));
            return;
        }
    }
    // A board that tells which query read it.
    std::vector<scores::BoardQuery> boardQueries;
    void leaderboardAsync(scores::BoardQuery query, Clock::time_point, BoardDone done) override {
        boardQueries.push_back(query);
        scores::Leaderboard board;
        board[0].push_back({});
        // The query is written into the board itself, the limit as the rank and verifiedOnly as
        // the flag, so a reply shows which read it came from.
        board[0][0].rank = query.limit;
        board[0][0].verified = query.verifiedOnly;
        done(std::move(board), nullptr);
    }
    void storeReplaysAsync(Uploads uploads, std::int64_t, Clock::time_point,
                           ReplaysDone done) override {
        done(std::vector<scores::ReplayOutcome>(uploads->size(), scores::ReplayOutcome::Stored),
             nullptr);
    }
    void replayAsync(std::string, Clock::time_point, ReplayDone done) override {
        done(std::nullopt, nullptr);
    }
    // Set by a test before its first request; it decides what the batcher is told about where the
    // storage does its work.
    bool ownThreadAnswer = false;
    bool ownThread() const override { return ownThreadAnswer; }
};

class BatcherTest : public ::testing::Test {
protected:
    // Hands the router a player's form; the loop is not run.
    void send(const std::string& user, scores::Reply reply) {
        scores::Request request{http::verb::post, std::string(scoresend::SubmitPath), 11};
        request.set(http::field::content_type, "application/x-www-form-urlencoded");
        request.body() = GameClient::body(user, "abc", user, 10, 0);
        // Sets the Content-Length from the body, so it has to follow the assignment of the body.
        request.prepare_payload();
        router.handle(request, "192.0.2.1", std::move(reply));
    }

    void runFor(std::chrono::milliseconds time) {
        // An io_context that ran out of work stays stopped, and without the restart the next
        // run_for would return at once without handling anything.
        io.restart();
        io.run_for(time);
    }

    // Sends one form and turns the loop in slices of 10 ms until the reply is there or the time is
    // up. A timeout gives an empty optional, which is why callers assert the result before reading
    // it.
    std::optional<scores::Response> submit(const std::string& user,
                                           std::chrono::milliseconds within = 2s) {
        std::optional<scores::Response> reply;
        send(user, [&](scores::Response response) { reply = std::move(response); });
        const auto until = std::chrono::steady_clock::now() + within;
        while (!reply && std::chrono::steady_clock::now() < until) {
            runFor(10ms);
        }
        return reply;
    }

    // Members are constructed in the order of declaration, so the storage and the loop must stand
    // before the batcher and the verifier, and those two before the router that is built from
    // them.
    ScriptedStorage storage;
    boost::asio::io_context io;
    scores::StorageBatcher batcher{io, storage};
    scores::ReplayVerifier verifier{io, {.workers = 1}};
    scores::Router router{
        batcher, verifier, {scoresend::DefaultScore1SendMask, scoresend::DefaultScore2SendMask}};
};

TEST_F(BatcherTest, AFailureThatIsNoDbErrorFailsItsBatchAloneAndTheNextBatchIsStored) {
    // Whatever goes wrong with one batch, thrown at once or passed back, its
    // players get a 500 and the next batch goes through as usual.
    storage.acts = {ScriptedStorage::Act::ThrowNow, ScriptedStorage::Act::Accept,
                    ScriptedStorage::Act::FailLater, ScriptedStorage::Act::Accept};
    // ann's call throws inside recordAsync, while cid's failure arrives through the callback; both
    // must end in a 500.
    const auto thrown = submit("ann");
    ASSERT_TRUE(thrown);
    EXPECT_EQ(thrown->result(), http::status::internal_server_error);
    const auto next = submit("bob");
    ASSERT_TRUE(next);
    EXPECT_EQ(next->result(), http::status::ok) << next->body();
    const auto passed = submit("cid");
    ASSERT_TRUE(passed);
    EXPECT_EQ(passed->result(), http::status::internal_server_error);
    const auto last = submit("dan");
    ASSERT_TRUE(last);
    EXPECT_EQ(last->result(), http::status::ok) << last->body();
    // Four players and four calls: neither failed batch was sent a second time.
    EXPECT_EQ(storage.calls, 4);
}

TEST_F(BatcherTest, ABusyBatchIsSentAgainAfterAPauseAndStoredWithinItsBound) {
    // A lock held by another connection for a moment costs the players a
    // little time, not a 503.
    storage.acts = {ScriptedStorage::Act::Busy, ScriptedStorage::Act::Busy,
                    ScriptedStorage::Act::Accept};
    const auto reply = submit("ann");
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->result(), http::status::ok) << reply->body();
    // Two Busy answers and the Accept after them make three calls for the single form, all within
    // the 2 s that submit waits.
    EXPECT_EQ(storage.calls, 3);
}

class BatcherOrderTest : public BatcherTest, public ::testing::WithParamInterface<bool> {};

TEST_P(BatcherOrderTest, AStorageOnItsOwnThreadGetsTheNextBatchBeforeTheLastOnesRepliesAreWritten) {
    // Such a storage works on the next batch while the loop writes the last
    // one's replies; one on the loop's thread would only hold those replies up.
    const bool ownThread = GetParam();
    storage.ownThreadAnswer = ownThread;
    storage.acts = {ScriptedStorage::Act::NeverAnswer, ScriptedStorage::Act::NeverAnswer};
    std::optional<scores::Response> first;
    int callsWhenFirstReplied = 0;
    // The number of calls is noted at the moment ann's reply is written, because the final count
    // is 2 in both cases and would not show the order.
    send("ann", [&](scores::Response response) {
        first = std::move(response);
        callsWhenFirstReplied = storage.calls;
    });
    // Lets ann's batch reach the storage before bob's form is sent, so that the two cannot be
    // gathered into one batch.
    runFor(50ms);
    send("bob", [](scores::Response) {});
    runFor(50ms);
    ASSERT_EQ(storage.calls, 1) << "bob waits while ann's batch is with the storage";

    std::vector<scores::RecordOutcome> outcomes(1);
    outcomes[0].accepted = true;
    outcomes[0].newSession = scores::makeSessionToken();
    // Completes ann's batch by hand. Its callback is the front one, since bob's batch has not been
    // handed over yet.
    storage.unanswered.front()(std::move(outcomes), nullptr);
    runFor(50ms);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->result(), http::status::ok) << first->body();
    // With its own thread the storage already has bob's batch, call 2, when ann's reply is
    // written; on the loop's thread the reply comes first and the count is still 1.
    EXPECT_EQ(callsWhenFirstReplied, ownThread ? 2 : 1);
    EXPECT_EQ(storage.calls, 2) << "bob's batch goes either way";
}

INSTANTIATE_TEST_SUITE_P(Storages, BatcherOrderTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? "OnItsOwnThread" : "OnTheLoopsThread";
                         });

TEST_F(BatcherTest, AStorageThatNeverAnswersGets503WithRetryAfterWithinTheBoundAndTheNextGoesOn) {
    // The loop bounds every request it handed to the storage: a database that
    // never answers costs its players a 503 after ReplyBound, and the batch
    // after it is sent as soon as that one is given up.
    storage.acts = {ScriptedStorage::Act::NeverAnswer, ScriptedStorage::Act::Unavailable,
                    ScriptedStorage::Act::Accept};
    const auto started = std::chrono::steady_clock::now();
    // The wait has to be longer than ReplyBound, or submit would return empty before the 503
    // arrives.
    const auto hung = submit("ann", 8s);
    const auto took = std::chrono::steady_clock::now() - started;
    ASSERT_TRUE(hung);
    EXPECT_EQ(hung->result(), http::status::service_unavailable);
    EXPECT_EQ(std::string(hung->at(http::field::retry_after)), "60");
    EXPECT_GE(took, scores::StorageBatcher::ReplyBound - 100ms);
    EXPECT_LT(took, scores::StorageBatcher::ReplyBound + 1s);

    const auto promptStart = std::chrono::steady_clock::now();
    const auto down = submit("bob");
    ASSERT_TRUE(down);
    EXPECT_EQ(down->result(), http::status::service_unavailable);
    // An Unavailable answer is passed on at once instead of waiting for the bound. It is not tried
    // again either: a second call would have taken the Accept meant for cid and given bob a 200.
    EXPECT_LT(std::chrono::steady_clock::now() - promptStart, 500ms);
    EXPECT_EQ(down->body(),
              "The score database cannot be reached just now; please try again in a minute\n");

    // A late answer for the abandoned batch changes nothing.
    storage.unanswered.front()({}, std::make_exception_ptr(scores::DbUnavailable("late")));
    const auto back = submit("cid");
    ASSERT_TRUE(back);
    EXPECT_EQ(back->result(), http::status::ok);
}

TEST_F(BatcherTest, OnceEveryRequestIsAnsweredTheLoopHasNoWorkLeftSoAStoppingServerExitsAtOnce) {
    // The bound on each request is a timer; it must not keep a stopping
    // server's loop alive once there is nothing left to answer.
    const auto reply = submit("ann");
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->result(), http::status::ok);
    io.restart();
    const auto started = std::chrono::steady_clock::now();
    // run() returns only when no work is left, so a request's timer that was still pending would
    // show up as extra time here.
    io.run();
    EXPECT_LT(std::chrono::steady_clock::now() - started, 100ms);
}

TEST_F(BatcherTest, BoardReadsWaitingTogetherShareOneReadPerQueryAndEachGetsItsOwnBoard) {
    // The first and third queries are equal, so four requests need three reads, made in the order
    // in which each query first appeared.
    const scores::BoardQuery queries[] = {{20, false}, {20, true}, {20, false}, {5, false}};
    std::vector<std::string> bodies(std::size(queries));
    for (std::size_t i = 0; i < std::size(queries); ++i) {
        // The loop does not run between these calls, so all four requests are waiting together
        // when runFor starts it.
        batcher.readBoard(
            queries[i], 11,
            [](const scores::BoardQuery&, const scores::Leaderboard& board) {
                scores::Response response;
                response.body() =
                    std::to_string(board[0].at(0).rank) + (board[0].at(0).verified ? "v" : "-");
                return response;
            },
            [&bodies, i](scores::Response response) { bodies[i] = response.body(); });
    }
    runFor(100ms);
    // The third request shares the first one's read and still gets its own reply, "20-". The index
    // i is captured by value, so each body lands in its own slot whatever the order of the
    // replies.
    EXPECT_EQ(bodies, (std::vector<std::string>{"20-", "20v", "20-", "5-"}));
    EXPECT_EQ(storage.boardQueries,
              (std::vector<scores::BoardQuery>{{20, false}, {20, true}, {5, false}}));
}

} // namespace
