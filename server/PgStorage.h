#pragma once

#include "server/PassKey.h"
#include "server/Storage.h"

#include <memory>
#include <string>
#include <vector>

struct pg_conn;

namespace scores {

// The score database on a PostgreSQL server, for several identical server
// processes behind a load balancer: nothing about players, ranks or sessions
// is kept in the process, so any process answers any request alike. A new
// name is registered with INSERT ... ON CONFLICT DO NOTHING, so that of two
// processes registering it at once exactly one hash wins; ranks are counted
// from an index on each best. Every statement is prepared once per connection.
class PgStorage : public Storage {
public:
    // uri: a libpq connection URI (postgresql://...). Connects, and creates or
    // brings the tables up to date under an advisory lock, so that processes
    // starting together migrate once. Throws DbError.
    explicit PgStorage(const std::string& uri, StorageLimits limits = {});
    ~PgStorage() override;
    PgStorage(const PgStorage&) = delete;
    PgStorage& operator=(const PgStorage&) = delete;

    // A batch that meets another process's transaction in a deadlock is tried
    // again from the start, a few times. Throws DbBusy (nothing stored) when a
    // row it needs stays locked by another connection for 50 ms.
    std::vector<RecordOutcome> record(const std::vector<const SubmissionRequest*>& batch,
                                      std::int64_t unixMs) override;
    Leaderboard leaderboard(int limit) override;

    class Result;
    struct Param;

private:
    void connect();
    void prepareAll();
    Result run(const char* name, const std::vector<Param>& params);
    void exec(const std::string& sql);
    void migrate();
    std::vector<RecordOutcome> recordOnce(const std::vector<const SubmissionRequest*>& batch,
                                          std::int64_t unixMs);
    RecordOutcome recordOne(const SubmissionRequest& request, std::int64_t unixMs);
    void pruneSessions(std::int64_t unixMs);

    std::string uri_;
    StorageLimits limits_;
    pg_conn* conn_ = nullptr;
    std::unique_ptr<PassKey> passKey_;
    std::int64_t sessionsSincePrune_ = 0;
};

} // namespace scores
