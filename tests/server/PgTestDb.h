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
