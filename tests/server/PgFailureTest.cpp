// SPDX-License-Identifier: GPL-3.0-or-later
#include "server/PgFailure.h"

#include "server/DbError.h"

#include <gtest/gtest.h>
#include <typeinfo>

namespace {

using scores::FailureKind;

enum class Thrown { Retry, Busy, Unavailable, Error };

Thrown thrownBy(const scores::Failure& failure) {
    try {
        scores::raise(failure);
    } catch (const scores::DbRetry&) {
        return Thrown::Retry;
    } catch (const scores::DbBusy&) {
        return Thrown::Busy;
    } catch (const scores::DbUnavailable&) {
        return Thrown::Unavailable;
    } catch (const scores::DbError& error) {
        EXPECT_EQ(typeid(error), typeid(scores::DbError));
        EXPECT_EQ(std::string(error.what()), failure.message);
        return Thrown::Error;
    }
    ADD_FAILURE() << "raise returned";
    return Thrown::Error;
}

struct Case {
    const char* sqlstate;
    FailureKind kind;
    Thrown thrown;
    const char* message; // what the server's "boom" becomes
};

constexpr const char* Refused = "the database refuses writes: boom";
constexpr const char* Late = "the database answered after the batch's deadline: boom";

TEST(PgFailure, EachSqlStateMeansWhatItDoesForTheBatch) {
    const Case cases[] = {
        // Deadlock and serialisation failure: run again at once.
        {"40P01", FailureKind::Retry, Thrown::Retry, "boom"},
        {"40001", FailureKind::Retry, Thrown::Retry, "boom"},
        // Another class 40 code is no reason to run again.
        {"40002", FailureKind::Error, Thrown::Error, "boom"},
        {"55P03", FailureKind::Busy, Thrown::Busy, "boom"},
        // Read-only (a standby, default_transaction_read_only) and a full disk: an outage.
        {"25006", FailureKind::Unavailable, Thrown::Unavailable, Refused},
        {"53100", FailureKind::Unavailable, Thrown::Unavailable, Refused},
        {"53200", FailureKind::Error, Thrown::Error, "boom"},
        // The deadline statement's division by zero, and statement_timeout.
        {"22012", FailureKind::Unavailable, Thrown::Unavailable, Late},
        {"57014", FailureKind::Unavailable, Thrown::Unavailable, Late},
        {"22013", FailureKind::Error, Thrown::Error, "boom"},
        // Class 08 and the shutdowns of 57P: the connection is made again.
        {"08006", FailureKind::Broken, Thrown::Unavailable, "boom"},
        {"08P01", FailureKind::Broken, Thrown::Unavailable, "boom"},
        {"57P01", FailureKind::Broken, Thrown::Unavailable, "boom"},
        {"57P03", FailureKind::Broken, Thrown::Unavailable, "boom"},
        {"57000", FailureKind::Error, Thrown::Error, "boom"},
        {"23505", FailureKind::Error, Thrown::Error, "boom"},
        // No SQLSTATE at all (libpq's own failure).
        {"", FailureKind::Error, Thrown::Error, "boom"},
    };
    for (const Case& c : cases) {
        const scores::Failure failure = scores::failureOf(c.sqlstate, "boom");
        EXPECT_EQ(failure.kind, c.kind) << c.sqlstate;
        EXPECT_EQ(failure.message, c.message) << c.sqlstate;
        EXPECT_EQ(thrownBy(failure), c.thrown) << c.sqlstate;
    }
}

} // namespace
