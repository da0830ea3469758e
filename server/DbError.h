// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <stdexcept>

namespace scores {

// A failed database call; what() names the call and the engine's message.
class DbError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Another connection holds the write lock. Nothing was stored; the same
// batch may be tried again.
class DbBusy : public DbError {
public:
    using DbError::DbError;
};

// A deadlock or serialisation failure with another connection: nothing was
// stored, and the same batch is likely to pass when run again at once.
class DbRetry : public DbError {
public:
    using DbError::DbError;
};

// The database cannot be reached, or did not answer within its bound. Nothing
// of the request was or will be stored; the caller answers 503 and the
// storage reconnects on its own.
class DbUnavailable : public DbError {
public:
    using DbError::DbError;
};

// The batch went to the database whole and its end was not seen in time (a
// slow commit, a connection lost during it): it may have been committed or
// not. Sending the same submissions again is safe, since one identical to a
// recent one is not stored twice (StorageLimits::repeatWindow).
class DbOutcomeUnknown : public DbError {
public:
    using DbError::DbError;
};

} // namespace scores
