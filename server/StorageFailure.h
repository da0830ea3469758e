// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "server/DbLog.h"
#include "server/Replies.h"

#include <cstddef>
#include <exception>
#include <string>
#include <string_view>

namespace scores {

// What a failure of the storage means for the client: 503 with Retry-After
// when the database is busy, cannot be reached now or the outcome is not
// known (DbBusy, DbUnavailable, DbOutcomeUnknown), 500 otherwise.
struct StorageFailure {
    enum class Kind { Busy, Unsure, Unavailable, Failed };
    Kind kind = Kind::Failed;
    std::string message;

    static StorageFailure of(std::exception_ptr error);

    // Logs the failure of count requests as `what` ("leaderboard not read"),
    // repeats counted; a busy database is retried on its own and is no news.
    void log(RepeatLog& log, std::string_view what, std::size_t count) const;
    // The reply to one request that it failed; the connection closes after it.
    Response reply(unsigned version) const;
};

} // namespace scores
