// SPDX-License-Identifier: GPL-3.0-or-later
#include "server/PgFailure.h"

#include "server/DbError.h"

#include <utility>

namespace scores {

namespace {

constexpr std::string_view StatementTimeout = "57014";

// SQLSTATE codes, or classes of them (their first characters), and what they mean.
constexpr std::pair<std::string_view, FailureKind> FailureCodes[] = {
    {"40P01", FailureKind::Retry},
    {"40001", FailureKind::Retry},
    {"55P03", FailureKind::Busy},
    // A standby, a database set read-only or a full disk: writes are refused
    // for a while, as when the database is down.
    {"25006", FailureKind::Unavailable},
    {"53100", FailureKind::Unavailable},
    // The deadline statement, or statement_timeout.
    {DeadlineSqlState, FailureKind::Unavailable},
    {StatementTimeout, FailureKind::Unavailable},
    {"08", FailureKind::Broken},
    {"57P", FailureKind::Broken},
};

FailureKind kindOf(std::string_view sqlstate) {
    for (const auto& [prefix, kind] : FailureCodes) {
        if (sqlstate.starts_with(prefix)) {
            return kind;
        }
    }
    return FailureKind::Error;
}

} // namespace

Failure failureOf(std::string_view sqlstate, std::string message) {
    Failure failure{kindOf(sqlstate), std::move(message)};
    if (sqlstate == DeadlineSqlState || sqlstate == StatementTimeout) {
        failure.message = "the database answered after the batch's deadline: " + failure.message;
    } else if (failure.kind == FailureKind::Unavailable) {
        failure.message = "the database refuses writes: " + failure.message;
    }
    return failure;
}

void raise(const Failure& failure) {
    switch (failure.kind) {
    case FailureKind::Retry:
        throw DbRetry(failure.message);
    case FailureKind::Busy:
        throw DbBusy(failure.message);
    case FailureKind::Unavailable:
    case FailureKind::Broken:
        throw DbUnavailable(failure.message);
    case FailureKind::Error:
        break;
    }
    throw DbError(failure.message);
}

} // namespace scores
