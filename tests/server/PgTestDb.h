// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>

// A new, empty database on the test PostgreSQL server that
// postgres-server.sh started (its socket directory in SKARROW_TEST_PG_DIR),
// dropped again at the end.
class PgTestDb {
public:
    PgTestDb();
    ~PgTestDb();
    PgTestDb(const PgTestDb&) = delete;
    PgTestDb& operator=(const PgTestDb&) = delete;

    // False when no test server runs: the test is skipped.
    static bool available();
    const std::string& uri() const { return uri_; }
    // The first column of the first row of sql as text, or "error: ...".
    std::string query(const std::string& sql) const;
    void exec(const std::string& sql) const;

    // A connection of its own that has run sql and stays open (with any
    // transaction sql began) until it is destroyed.
    class Session {
    public:
        Session(const std::string& uri, const std::string& sql);
        ~Session();
        Session(const Session&) = delete;
        Session& operator=(const Session&) = delete;

    private:
        struct pg_conn* conn_;
    };

private:
    std::string name_;
    std::string uri_;
};

// A PostgreSQL server of the test's own (postgres-server.sh in a directory of
// its own), for tests that pause, stop or restart it without disturbing the
// others. Stopped and removed at the end, resumed first if paused.
class PrivatePostgres {
public:
    PrivatePostgres();
    ~PrivatePostgres();
    PrivatePostgres(const PrivatePostgres&) = delete;
    PrivatePostgres& operator=(const PrivatePostgres&) = delete;

    std::string uri(const std::string& database) const;
    // The first column of the first row of sql as text, or "error: ...".
    std::string query(const std::string& database, const std::string& sql) const;

    // SIGSTOP to the server and all its processes: connections are accepted
    // by the kernel and never answered. resume() sends SIGCONT.
    void pause();
    void resume();
    // Stops the server (fast shutdown: connections are cut), and starts it again.
    void down();
    void up();

private:
    void script(const std::string& action) const;
    void signalAll(int signal);

    std::string dir_;
    bool paused_ = false;
};
