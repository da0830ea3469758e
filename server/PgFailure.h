// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>
#include <string_view>

namespace scores {

// What a failed PostgreSQL statement means for its batch, from its SQLSTATE.
enum class FailureKind {
    Retry,       // a deadlock or serialisation failure: run it again
    Busy,        // a row stayed locked: try again a little later
    Unavailable, // nothing stored, and the database cannot take it now
    Broken,      // the connection is no good: made again
    Error,       // anything else
};

struct Failure {
    FailureKind kind;
    std::string message;
};

// The SQLSTATE of the batch's deadline statement (division by zero).
inline constexpr std::string_view DeadlineSqlState = "22012";

// sqlstate: the five characters, or empty when the server sent none; message:
// the server's, on one line. The message says why when the kind alone does not.
Failure failureOf(std::string_view sqlstate, std::string message);

// Throws the DbError that a failure stands for: DbRetry, DbBusy, DbUnavailable
// (Broken included: the caller drops the connection first) or DbError.
[[noreturn]] void raise(const Failure& failure);

} // namespace scores
