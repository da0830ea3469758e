// SPDX-License-Identifier: GPL-3.0-or-later
#include "server/SqliteStorage.h"

#include "common/Latin1.h"
#include "server/Schema.h"
#include "server/SchemaMigration.h"

#include <algorithm>
#include <fcntl.h>
#include <optional>
#include <sqlite3.h>
#include <unistd.h>

namespace scores {

namespace {

constexpr std::string_view Pragmas = R"sql(
PRAGMA journal_mode = WAL;
PRAGMA synchronous = NORMAL;
PRAGMA busy_timeout = 5000;
PRAGMA mmap_size = 268435456;
PRAGMA journal_size_limit = 67108864;
)sql";

// Calls done with what work returns, or with what it throws.
template <class Done, class Work> void answer(Done& done, Work work) {
    // Declared outside the try so that the successful done() runs outside it as well: if done()
    // itself throws, that is not caught here and done() is not called a second time.
    decltype(work()) value;
    try {
        value = work();
    } catch (...) {
        done({}, std::current_exception());
        return;
    }
    done(std::move(value), nullptr);
}

// Reads on a WAL database wait only while a checkpoint restarts the log or a
// crashed writer's log is recovered: rare and short.
constexpr int ReadBusyTimeoutMs = 100;
// Rolls back unless committed, so a throw anywhere inside leaves nothing stored.
class Transaction {
public:
    Transaction(SqliteStatement& begin, SqliteStatement& commit, SqliteStatement& rollback)
        : commit_(commit), rollback_(rollback) {
        SqliteStatementUse use(begin);
        use->step();
    }
    ~Transaction() {
        if (open_) {
            SqliteStatementUse use(rollback_);
            try {
                use->step();
            } catch (const DbError&) {
                // SQLite has already rolled back on the error that brought us here.
            }
        }
    }
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;

    void commit() {
        SqliteStatementUse use(commit_);
        use->step();
        // Cleared only once COMMIT has succeeded: a COMMIT that fails throws above, and the
        // destructor then still tries to roll back.
        open_ = false;
    }

private:
    SqliteStatement& commit_;
    SqliteStatement& rollback_;
    bool open_ = true;
};

} // namespace

void SqliteStorage::Closer::operator()(sqlite3* db) const {
    sqlite3_close_v2(db);
}

SqliteStorage::SqliteStorage(const std::filesystem::path& file, StorageLimits limits)
    : file_(file), limits_(limits) {
    // SQLite would make a new file readable by all; its log and shared-memory
    // files take the mode of the database file.
    if (const int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600); fd >= 0) {
        ::close(fd);
    }
    sqlite3* raw = nullptr;
    const int rc =
        sqlite3_open_v2(file.c_str(), &raw,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
    // Owned before the check: SQLite usually returns a handle even when opening fails, and it must
    // be closed after its message has been read.
    db_.reset(raw);
    checkSqlite(db_.get(), rc, "Cannot open " + file.string());
    // SQLite falls back to reading when the file cannot be written.
    if (sqlite3_db_readonly(db_.get(), "main") != 0) {
        throw DbError("Cannot open " + file.string() + " for writing");
    }
    // checkSqlite() needs the extended codes to tell SQLITE_READONLY_DBMOVED from the other
    // read-only errors.
    sqlite3_extended_result_codes(db_.get(), 1);
    // Run outside a transaction, because SQLite cannot switch to WAL inside one.
    execScript(Pragmas);
    // The key file sits beside the database, scores.db.key for scores.db, and is loaded before
    // migrate(), which may seal passwords with it.
    passKey_ = std::make_unique<PassKey>(PassKey::fromFile(file.string() + ".key"));

    auto prepare = [this](const std::string& sql) {
        return std::make_unique<SqliteStatement>(db_.get(), sql);
    };
    begin_ = prepare("BEGIN IMMEDIATE");
    commit_ = prepare("COMMIT");
    rollback_ = prepare("ROLLBACK");
    // Has to come before the statements below are prepared: SQLite refuses to prepare SQL that
    // names tables or columns that do not exist yet.
    migrate();

    const auto& variants = sqlVariants();
    prepared_.resize(variants.size());
    for (std::size_t i = 0; i < variants.size(); ++i) {
        const std::string& sql = variants[i].sqlite;
        if (sql.empty()) {
            continue;
        }
        Prepared& one = prepared_[i];
        checkSqlite(db_.get(),
                    sqlite3_prepare_v3(db_.get(), sql.data(), static_cast<int>(sql.size()),
                                       SQLITE_PREPARE_PERSISTENT, &one.stmt, nullptr),
                    "prepare " + variants[i].name);
        // SQLite treats $1 as a name and numbers names by first appearance, so SQL that mentions
        // $2 before $1 gives the slots 2, 1. The search stops at the first missing number: in a
        // statement with $1 and $3 but no $2, $3 would never be bound.
        for (int n = 1;; ++n) {
            const int slot =
                sqlite3_bind_parameter_index(one.stmt, ("$" + std::to_string(n)).c_str());
            if (slot == 0) {
                break;
            }
            one.slots.push_back(slot);
        }
    }
    checkpointer_ = std::make_unique<Checkpointer>(file, db_.get());
    sqlite3_busy_timeout(db_.get(), ReadBusyTimeoutMs);
}

SqliteStorage::~SqliteStorage() {
    // The checkpointer was given this connection, so it goes before the statements and the
    // connection do.
    checkpointer_.reset();
    for (auto& one : prepared_) {
        sqlite3_finalize(one.stmt);
    }
}

void SqliteStorage::execScript(std::string_view sql) {
    const char* next = sql.data();
    const char* const end = sql.data() + sql.size();
    while (next < end) {
        sqlite3_stmt* stmt = nullptr;
        const char* tail = nullptr;
        checkSqlite(db_.get(),
                    sqlite3_prepare_v2(db_.get(), next, static_cast<int>(end - next), &stmt, &tail),
                    "prepare schema");
        if (stmt == nullptr) {
            break; // only blanks were left
        }
        int rc = SQLITE_ROW;
        while (rc == SQLITE_ROW) {
            rc = sqlite3_step(stmt);
        }
        // Finalized before the check, so that a throw does not leak the statement.
        sqlite3_finalize(stmt);
        checkSqlite(db_.get(), rc, "set up schema");
        next = tail;
    }
}

// Brings the tables to the latest version in one transaction, so that a
// failure half-way leaves the file as it was.
void SqliteStorage::migrate() {
    Transaction transaction(*begin_, *commit_, *rollback_);
    migrateSchema({
        Engine::Sqlite,
        [this](std::string_view sql) { execScript(sql); },
        [this] {
            SqliteStatement read(db_.get(), ReadVersionSql);
            read.step();
            return read.int64(0);
        },
        [this](std::int64_t version) {
            execScript("DELETE FROM schema_version");
            SqliteStatement write(db_.get(), "INSERT INTO schema_version (version) VALUES (?1)");
            write.bind(1, version).step();
        },
        [this] { sealPasswords(); },
    });
    transaction.commit();
}

void SqliteStorage::sealPasswords() {
    // Collected first and updated afterwards, so that the SELECT is finished before the rows it
    // reads are changed. Hashes already sealed are left out, so a second pass seals nothing twice.
    std::vector<std::pair<std::int64_t, std::string>> unsealed;
    {
        SqliteStatement rows(db_.get(), "SELECT id, pass_hash FROM players");
        while (rows.step()) {
            if (PassKey::isUnsealed(rows.bytes(1))) {
                unsealed.emplace_back(rows.int64(0), rows.bytes(1));
            }
        }
    }
    SqliteStatement update(db_.get(), "UPDATE players SET pass_hash = ?2 WHERE id = ?1");
    for (const auto& [id, wireHash] : unsealed) {
        SqliteStatementUse use(update);
        use->bind(1, id).bindText(2, passKey_->seal(wireHash));
        use->step();
    }
}

// A server whose file was deleted or replaced would go on writing to a file
// no one will ever open again: every later acknowledgement would be a lie.
void SqliteStorage::checkNotMoved() {
    int moved = 0;
    checkSqlite(db_.get(), sqlite3_file_control(db_.get(), "main", SQLITE_FCNTL_HAS_MOVED, &moved),
                "check the database file");
    if (moved != 0) {
        throw DbError(file_.string() +
                      " was deleted or replaced while the server ran; restart the server");
    }
}

namespace {

// Gathers all rows of a statement whose values are already bound. NULL becomes an empty element
// and an integer its decimal text, so 42 arrives as the two characters 4 and 2; other types arrive
// as their bytes.
SqlResult step(sqlite3* db, sqlite3_stmt* stmt, std::string_view name) {
    SqlResult result;
    for (;;) {
        const int rc = sqlite3_step(stmt);
        if (rc == SQLITE_DONE) {
            break;
        }
        checkSqlite(db, rc, name);
        SqlRow row;
        const int columns = sqlite3_column_count(stmt);
        for (int c = 0; c < columns; ++c) {
            switch (sqlite3_column_type(stmt, c)) {
            case SQLITE_NULL:
                row.emplace_back();
                break;
            case SQLITE_INTEGER:
                row.emplace_back(std::to_string(sqlite3_column_int64(stmt, c)));
                break;
            default: {
                // A zero-length blob yields a null pointer and becomes an empty string, which
                // stays distinct from NULL. The data is fetched before its size because fetching
                // may convert the value and change its length.
                const void* data = sqlite3_column_blob(stmt, c);
                const int size = sqlite3_column_bytes(stmt, c);
                row.emplace_back(data != nullptr ? std::string(static_cast<const char*>(data), size)
                                                 : std::string());
            }
            }
        }
        result.rows.push_back(std::move(row));
    }
    return result;
}

} // namespace

std::vector<SqlResult> SqliteStorage::run(const std::vector<SqlCall>& calls) {
    std::vector<SqlResult> results;
    results.reserve(calls.size());
    for (const SqlCall& call : calls) {
        const std::size_t variant = variantOf(call);
        const Prepared& one = prepared_[variant];
        if (one.stmt == nullptr) {
            // An empty result keeps the results in step with the calls, position by position.
            results.emplace_back();
            continue;
        }
        sqlite3* db = db_.get();
        const std::string_view name = sqlVariants()[variant].name;
        for (std::size_t n = 0; n < one.slots.size() && n < call.params.size(); ++n) {
            const SqlParam& param = call.params[n];
            const int slot = one.slots[n];
            int rc = SQLITE_OK;
            switch (param.kind) {
            case SqlParam::Kind::Null:
                rc = sqlite3_bind_null(one.stmt, slot);
                break;
            case SqlParam::Kind::Int:
                rc = sqlite3_bind_int64(one.stmt, slot, param.number);
                break;
            case SqlParam::Kind::Text:
                // SQLITE_STATIC avoids a copy: the bytes belong to calls, which outlives the step,
                // and Reset drops the pointers before the next call is handled.
                rc = sqlite3_bind_text64(one.stmt, slot, param.bytes.data(), param.bytes.size(),
                                         SQLITE_STATIC, SQLITE_UTF8);
                break;
            case SqlParam::Kind::Blob:
                // A null pointer would bind NULL instead of an empty blob.
                rc = sqlite3_bind_blob64(one.stmt, slot,
                                         param.bytes.empty() ? "" : param.bytes.data(),
                                         param.bytes.size(), SQLITE_STATIC);
                break;
            }
            checkSqlite(db, rc, name);
        }
        // Takes effect also when step() throws. A read left unfinished would hold its snapshot
        // open and keep a checkpoint from restarting the log.
        struct Reset {
            sqlite3_stmt* stmt;
            ~Reset() {
                sqlite3_reset(stmt);
                sqlite3_clear_bindings(stmt);
            }
        } reset{one.stmt};
        results.push_back(step(db, one.stmt, name));
    }
    return results;
}

std::vector<SqlResult> SqliteStorage::transaction(const std::vector<SqlCall>& calls) {
    // Waiting here would stall the event loop: the caller retries instead.
    sqlite3_busy_timeout(db_.get(), 0);
    std::optional<Transaction> transaction;
    try {
        transaction.emplace(*begin_, *commit_, *rollback_);
    } catch (...) {
        // The zero timeout covers BEGIN alone and is undone on both paths; left in place, later
        // reads would fail at once on a brief lock.
        sqlite3_busy_timeout(db_.get(), ReadBusyTimeoutMs);
        throw;
    }
    sqlite3_busy_timeout(db_.get(), ReadBusyTimeoutMs);
    auto results = run(calls);
    // Checked while the transaction is still open, so a moved file rolls the batch back and its
    // results never reach the caller.
    checkNotMoved();
    transaction->commit();
    return results;
}

void SqliteStorage::recordAsync(Batch batch, std::int64_t unixMs, Clock::time_point,
                                RecordDone done) {
    std::vector<RecordOutcome> outcomes;
    try {
        outcomes = recordBatch(*this, {*passKey_, limits_, known_, batches_}, *batch, unixMs);
    } catch (...) {
        done({}, std::current_exception());
        return;
    }
    done(std::move(outcomes), nullptr);
}

void SqliteStorage::leaderboardAsync(BoardQuery query, Clock::time_point, BoardDone done) {
    // A read on a WAL database waits for no writer.
    answer(done, [&] { return boardFrom(run(boardCalls(query))); });
}

// Goes through transaction(), so the uploads are stored together or not at all, and a write lock
// held elsewhere reaches done as an exception without a wait.
void SqliteStorage::storeReplaysAsync(Uploads uploads, std::int64_t unixMs, Clock::time_point,
                                      ReplaysDone done) {
    answer(done,
           [&] { return replayOutcomes(transaction(replayCalls(*uploads, limits_, unixMs))); });
}

// Reads through run() without taking the write lock; a brief lock is waited for up to
// ReadBusyTimeoutMs.
void SqliteStorage::replayAsync(std::string digest, Clock::time_point, ReplayDone done) {
    answer(done, [&] { return storedReplayFrom(run(replayByDigestCalls(digest))); });
}

} // namespace scores
