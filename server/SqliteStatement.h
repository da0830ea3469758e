// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "server/DbError.h"

#include <cstdint>
#include <string>
#include <string_view>

struct sqlite3;
struct sqlite3_stmt;

namespace scores {

// Throws DbError with SQLite's message when rc is not one of the success codes;
// DbBusy when the database is locked by another connection.
void checkSqlite(sqlite3* db, int rc, std::string_view what);

// One prepared statement. Values are only ever bound, never spliced into SQL.
// Call order per use: bind..., step() until false (or as far as needed), reset().
class SqliteStatement {
public:
    SqliteStatement(sqlite3* db, std::string_view sql);
    ~SqliteStatement();
    SqliteStatement(const SqliteStatement&) = delete;
    SqliteStatement& operator=(const SqliteStatement&) = delete;

    // Parameters count from 1.
    SqliteStatement& bind(int index, std::int64_t value);
    SqliteStatement& bindText(int index, std::string_view text);

    // True while there is a row to read.
    bool step();
    // Columns count from 0.
    std::int64_t int64(int column) const;
    std::string bytes(int column) const;

    // Ends the current use and clears the bindings; cheap, and safe to call twice.
    void reset();

private:
    sqlite3* db_;
    sqlite3_stmt* stmt_ = nullptr;
};

// Resets a statement when the scope that used it ends, however it ends.
class SqliteStatementUse {
public:
    explicit SqliteStatementUse(SqliteStatement& statement) : statement_(statement) {}
    ~SqliteStatementUse() { statement_.reset(); }
    SqliteStatementUse(const SqliteStatementUse&) = delete;
    SqliteStatementUse& operator=(const SqliteStatementUse&) = delete;

    SqliteStatement* operator->() { return &statement_; }

private:
    SqliteStatement& statement_;
};

} // namespace scores
