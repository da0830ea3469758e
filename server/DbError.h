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

} // namespace scores
