// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "server/Checkpointer.h"
#include "server/PassKey.h"
#include "server/SqliteStatement.h"
#include "server/Storage.h"
#include "server/StorageRules.h"

#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace scores {

// The score database in one SQLite file in WAL mode with synchronous=NORMAL,
// which keeps every committed transaction through a crash of the process
// (SIGKILL included); only a power cut or an OS crash can lose the last ones.
// The rules of a submission are StorageRules'; this class runs their
// statements on the caller's thread, since a local file answers in
// microseconds, and a Checkpointer copies the log into the file in the
// background. The file and its key file (FILE.key) are made readable by the
// owner only.
class SqliteStorage : public Storage, private SqlRunner {
public:
    // Opens or creates the file, brings its tables up to date and checks that
    // it can be written. Throws DbError.
    explicit SqliteStorage(const std::filesystem::path& file, StorageLimits limits = {});
    ~SqliteStorage() override;
    SqliteStorage(const SqliteStorage&) = delete;
    SqliteStorage& operator=(const SqliteStorage&) = delete;

    // Each calls done before it returns. A batch fails with DbBusy at once,
    // instead of waiting, while another connection holds the write lock; the
    // caller tries again later. It fails with DbError when the file was
    // deleted or replaced since it was opened.
    void recordAsync(Batch batch, std::int64_t unixMs, Clock::time_point deadline,
                     RecordDone done) override;
    void leaderboardAsync(BoardQuery query, Clock::time_point deadline, BoardDone done) override;
    void storeReplaysAsync(Uploads uploads, std::int64_t unixMs, Clock::time_point deadline,
                           ReplaysDone done) override;
    void replayAsync(std::string digest, Clock::time_point deadline, ReplayDone done) override;

private:
    std::vector<SqlResult> transaction(const std::vector<SqlCall>& calls) override;
    std::vector<SqlResult> run(const std::vector<SqlCall>& calls);
    void execScript(std::string_view sql);
    void migrate();
    void sealPasswords();
    void checkNotMoved();

    struct Closer {
        void operator()(sqlite3* db) const;
    };
    struct Prepared {
        sqlite3_stmt* stmt = nullptr;
        std::vector<int> slots; // the index of $1, $2, ... (0: not used)
    };
    std::filesystem::path file_;
    StorageLimits limits_;
    std::unique_ptr<sqlite3, Closer> db_;
    std::unique_ptr<PassKey> passKey_;
    std::unique_ptr<Checkpointer> checkpointer_;
    std::unique_ptr<SqliteStatement> begin_, commit_, rollback_;
    std::vector<Prepared> prepared_;
    KnownNames known_;
    std::uint64_t batches_ = 0;
};

} // namespace scores
