// SPDX-License-Identifier: GPL-3.0-or-later
#include "server/SqliteStatement.h"

#include <sqlite3.h>

namespace scores {

// Wraps prepared SQLite statements and turns SQLite's result codes into exceptions. Preparing,
// binding and stepping pass their code to checkSqlite(), which lets the three success codes
// through and otherwise picks the exception that tells a locked database, a refused write and
// other errors apart. A statement keeps its bindings and position between calls, so a use has to
// end with reset() before the next one binds.
void checkSqlite(sqlite3* db, int rc, std::string_view what) {
    if (rc == SQLITE_OK || rc == SQLITE_ROW || rc == SQLITE_DONE) {
        return;
    }
    const char* message = db != nullptr ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
    // The low byte is the primary code, so extended forms match too: SQLITE_BUSY_SNAPSHOT is 517,
    // and 517 & 0xFF is 5, SQLITE_BUSY.
    if ((rc & 0xFF) == SQLITE_BUSY) {
        throw DbBusy(std::string(what) + ": " + message);
    }
    // A file or file system made read-only, or a full disk, refuses writes for
    // a while, as a database that is down does. (A file moved away does not
    // come back: that one stays an error.)
    if (((rc & 0xFF) == SQLITE_READONLY && rc != SQLITE_READONLY_DBMOVED) || rc == SQLITE_FULL) {
        throw DbUnavailable(std::string(what) + ": " + message);
    }
    throw DbError(std::string(what) + ": " + message);
}

SqliteStatement::SqliteStatement(sqlite3* db, std::string_view sql) : db_(db) {
    checkSqlite(db_,
                sqlite3_prepare_v3(db_, sql.data(), static_cast<int>(sql.size()),
                                   SQLITE_PREPARE_PERSISTENT, &stmt_, nullptr),
                "prepare");
}

SqliteStatement::~SqliteStatement() {
    sqlite3_finalize(stmt_);
}

SqliteStatement& SqliteStatement::bind(int index, std::int64_t value) {
    checkSqlite(db_, sqlite3_bind_int64(stmt_, index, value), "bind");
    return *this;
}

SqliteStatement& SqliteStatement::bindText(int index, std::string_view text) {
    // SQLITE_TRANSIENT makes SQLite copy the text, so the caller's buffer may be gone before
    // step().
    checkSqlite(
        db_,
        sqlite3_bind_text64(stmt_, index, text.data(), text.size(), SQLITE_TRANSIENT, SQLITE_UTF8),
        "bind");
    return *this;
}

bool SqliteStatement::step() {
    const int rc = sqlite3_step(stmt_);
    checkSqlite(db_, rc, "step");
    return rc == SQLITE_ROW;
}

std::int64_t SqliteStatement::int64(int column) const {
    return sqlite3_column_int64(stmt_, column);
}

std::string SqliteStatement::bytes(int column) const {
    const void* data = sqlite3_column_blob(stmt_, column);
    const int size = sqlite3_column_bytes(stmt_, column);
    return data != nullptr ? std::string(static_cast<const char*>(data), size) : std::string();
}

void SqliteStatement::reset() {
    // The result is ignored: sqlite3_reset() repeats the error of the last step, which step() has
    // already thrown.
    sqlite3_reset(stmt_);
    sqlite3_clear_bindings(stmt_);
}

} // namespace scores
