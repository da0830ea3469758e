// SPDX-License-Identifier: GPL-3.0-or-later
#include "StorageCalls.h"

#include <future>
#include <memory>
#include <utility>

namespace {

// Calls start with a done callback and waits for what it is given.
template <class Value, class Start> Value waitFor(Start start) {
    // Lives on this stack frame and is captured by reference below, so the frame has to stay until
    // the callback has run; the blocking get() keeps it there.
    std::promise<Value> promise;
    auto future = promise.get_future();
    start([&promise](Value value, std::exception_ptr error) {
        // An error wins over the value, which is then dropped; get() rethrows it on the caller's
        // thread.
        if (error) {
            promise.set_exception(error);
        } else {
            promise.set_value(std::move(value));
        }
    });
    // Has no timeout of its own: a start that never calls back blocks here forever.
    return future.get();
}

} // namespace

std::vector<scores::RecordOutcome>
recordSync(scores::Storage& storage, const std::vector<const scores::SubmissionRequest*>& batch,
           std::int64_t unixMs) {
    // The batch only points at its requests, so they are copied into a vector the call can share.
    // Pointers must not be null; one listed twice becomes two submissions.
    auto copy = std::make_shared<std::vector<scores::SubmissionRequest>>();
    for (const auto* request : batch) {
        copy->push_back(*request);
    }
    // Capturing by reference and moving from copy work because waitFor runs this lambda once,
    // before it returns.
    return waitFor<std::vector<scores::RecordOutcome>>([&](auto done) {
        // The deadline is a point in time, 4.5 seconds from this call.
        storage.recordAsync(std::move(copy), unixMs, scores::Storage::Clock::now() + SyncBound,
                            std::move(done));
    });
}

scores::Leaderboard leaderboardSync(scores::Storage& storage, scores::BoardQuery query) {
    return waitFor<scores::Leaderboard>([&](auto done) {
        storage.leaderboardAsync(query, scores::Storage::Clock::now() + SyncBound, std::move(done));
    });
}

std::vector<scores::ReplayOutcome> storeReplaysSync(scores::Storage& storage,
                                                    std::vector<scores::ReplayUpload> uploads,
                                                    std::int64_t unixMs) {
    auto shared = std::make_shared<const std::vector<scores::ReplayUpload>>(std::move(uploads));
    return waitFor<std::vector<scores::ReplayOutcome>>([&](auto done) {
        storage.storeReplaysAsync(std::move(shared), unixMs,
                                  scores::Storage::Clock::now() + SyncBound, std::move(done));
    });
}

// A digest with no stored replay gives an empty optional, not an exception.
std::optional<scores::StoredReplay> replaySync(scores::Storage& storage, std::string digest) {
    return waitFor<std::optional<scores::StoredReplay>>([&](auto done) {
        storage.replayAsync(std::move(digest), scores::Storage::Clock::now() + SyncBound,
                            std::move(done));
    });
}
