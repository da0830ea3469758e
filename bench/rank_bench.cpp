// SPDX-License-Identifier: GPL-3.0-or-later
// What a submission costs at rank 1 and at the last rank, with 10,000,
// 100,000 and 1,000,000 players, on SQLite and on PostgreSQL: the time of
// recordSync for one submission (for PostgreSQL: the hand-over to the
// storage's thread, one round trip, and the way back), median and p99 of
// Repeats submissions each. Ranks are counted from rank_counts, so both
// should cost about the same whatever the rank.
//
// The players are made in one bulk statement (a recursive CTE on SQLite,
// generate_series on PostgreSQL) with the rank-count triggers set aside, and
// the counts built once from the bests, as the migration does.
//
// Usage: rank_bench SQLITE_DIR POSTGRES_SOCKET_DIR [MAX_PLAYERS]
//   (POSTGRES_SOCKET_DIR of a server where user skarrow may create databases;
//   bench/rank_bench.sh starts a throw-away one.)
#include "server/Schema.h"
#include "server/Storage.h"
#include "tests/server/StorageCalls.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <libpq-fe.h>
#include <sqlite3.h>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
constexpr int Repeats = 300;
constexpr std::int32_t MaxScore = 21474836;

const std::string RankCountsSql = "DELETE FROM rank_counts;" + std::string(scores::CountRanksSql);

void sqliteExec(sqlite3* db, const std::string& sql) {
    char* error = nullptr;
    if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
        const std::string message = error != nullptr ? error : "?";
        sqlite3_free(error);
        throw std::runtime_error("sqlite: " + message);
    }
}

// Players 2..MaxScore-1 in best1, so that a best of MaxScore is rank 1 and a
// best of 1 the last rank.
void seedSqlite(const std::filesystem::path& file, long players) {
    sqlite3* db = nullptr;
    sqlite3_open(file.c_str(), &db);
    std::vector<std::string> triggers;
    {
        sqlite3_stmt* stmt = nullptr;
        // Only the rank triggers are set aside; the others stay as they are.
        sqlite3_prepare_v2(db,
                           "SELECT sql FROM sqlite_master WHERE type = 'trigger' "
                           "AND name LIKE 'players_rank_%'",
                           -1, &stmt, nullptr);
        while (sqlite3_step(stmt) == SQLITE_ROW) {
            triggers.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0)));
        }
        sqlite3_finalize(stmt);
    }
    sqliteExec(db, "BEGIN");
    sqliteExec(db, "DROP TRIGGER players_rank_insert; DROP TRIGGER players_rank_update; "
                   "DROP TRIGGER players_rank_delete");
    sqliteExec(db, "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " +
                       std::to_string(players) +
                       ") INSERT INTO players (name, name_key, pass_hash, registered, best1, "
                       "best1_at, best2, best2_at) SELECT CAST('seed' || i AS BLOB), "
                       "CAST('seed' || i AS BLOB), 'x', 0, 2 + abs(random()) % " +
                       std::to_string(MaxScore - 3) + ", i, abs(random()) % 2000000, i FROM n");
    sqliteExec(db, RankCountsSql);
    for (const auto& trigger : triggers) {
        sqliteExec(db, trigger);
    }
    sqliteExec(db, "COMMIT");
    sqliteExec(db, "ANALYZE");
    sqlite3_close(db);
}

void pgExec(const std::string& uri, const std::string& sql) {
    PGconn* conn = PQconnectdb(uri.c_str());
    PGresult* result = PQexec(conn, sql.c_str());
    const auto status = PQresultStatus(result);
    const std::string message = PQresultErrorMessage(result);
    PQclear(result);
    PQfinish(conn);
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) {
        throw std::runtime_error("postgres: " + message);
    }
}

void seedPostgres(const std::string& uri, long players) {
    pgExec(uri, "ALTER TABLE players DISABLE TRIGGER USER");
    pgExec(uri, "INSERT INTO players (name, name_key, pass_hash, registered, best1, best1_at, "
                "best2, best2_at) SELECT convert_to('seed' || i, 'LATIN1'), "
                "convert_to('seed' || i, 'LATIN1'), 'x', 0, 2 + (random() * " +
                    std::to_string(MaxScore - 4) +
                    ")::int, i, (random() * 2000000)::int, i FROM generate_series(1, " +
                    std::to_string(players) + ") AS i");
    pgExec(uri, RankCountsSql);
    pgExec(uri, "ALTER TABLE players ENABLE TRIGGER USER");
    pgExec(uri, "VACUUM ANALYZE players");
    pgExec(uri, "VACUUM ANALYZE rank_counts");
    pgExec(uri, "CHECKPOINT");
}

struct Timing {
    double median = 0;
    double p99 = 0;
    std::int64_t rank = 0;
};

struct Player {
    scores::SubmissionRequest request;
    std::vector<double> ms;
    std::int64_t rank = 0;
};

Player player(scores::Storage& storage, const std::string& user, std::int32_t score) {
    Player p;
    p.request.submission.user = user;
    p.request.submission.passHash = "ZqBench0Hash.";
    p.request.submission.realName = user;
    p.request.submission.score1 = score;
    p.request.client = "192.0.2.1";
    p.request.sessionToken = recordSync(storage, {&p.request}, 1'000'000).front().newSession;
    return p;
}

Timing summary(Player& p) {
    std::sort(p.ms.begin(), p.ms.end());
    return {p.ms[p.ms.size() / 2], p.ms[p.ms.size() * 99 / 100], p.rank};
}

// The two players take turns, so that whatever else the machine does falls on both alike.
std::pair<Timing, Timing> time(scores::Storage& storage) {
    Player top = player(storage, "top", MaxScore);
    Player bottom = player(storage, "bottom", 1);
    std::int64_t at = 1'000'000;
    for (int i = 0; i < Repeats + 20; ++i) {
        for (Player* p : {&top, &bottom}) {
            const auto started = Clock::now();
            const auto outcome = recordSync(storage, {&p->request}, ++at).front();
            if (i >= 20) { // the first ones warm the caches
                p->ms.push_back(
                    std::chrono::duration<double, std::milli>(Clock::now() - started).count());
            }
            p->rank = outcome.standings[0].rank;
        }
    }
    return {summary(top), summary(bottom)};
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: rank_bench SQLITE_DIR POSTGRES_SOCKET_DIR [MAX_PLAYERS]\n");
        return 2;
    }
    const std::filesystem::path dir = argv[1];
    const std::string pgDir = argv[2];
    const long most = argc > 3 ? std::stol(argv[3]) : 1'000'000;
    std::printf("%-10s %10s %16s %16s %16s %16s %8s\n", "engine", "players", "rank 1 p50 ms",
                "rank 1 p99 ms", "last p50 ms", "last p99 ms", "last/1");
    for (long players = 10'000; players <= most; players *= 10) {
        for (const bool postgres : {false, true}) {
            const std::string name = "rank" + std::to_string(players);
            std::string where;
            if (postgres) {
                const std::string admin = "postgresql:///postgres?host=" + pgDir + "&user=skarrow";
                pgExec(admin, "DROP DATABASE IF EXISTS " + name);
                pgExec(admin, "CREATE DATABASE " + name);
                where = "postgresql:///" + name + "?host=" + pgDir + "&user=skarrow";
            } else {
                where = (dir / (name + ".db")).string();
                std::filesystem::remove(where);
            }
            scores::StorageLimits limits;
            limits.submissionsPerPlayer = 1'000'000;
            openStorage(where, limits).reset(); // makes the tables
            if (postgres) {
                seedPostgres(where, players);
            } else {
                seedSqlite(where, players);
            }
            const auto storage = scores::openStorage(where, limits);
            const auto [first, last] = time(*storage);
            std::printf("%-10s %10ld %16.3f %16.3f %16.3f %16.3f %8.2f   (ranks %lld and %lld)\n",
                        postgres ? "PostgreSQL" : "SQLite", players, first.median, first.p99,
                        last.median, last.p99, last.median / first.median,
                        static_cast<long long>(first.rank), static_cast<long long>(last.rank));
            std::fflush(stdout);
        }
    }
    return 0;
}
