// SPDX-License-Identifier: GPL-3.0-or-later
#include "TestServer.h"

#include <sqlite3.h>
#include <stdexcept>

// Runs a score server on a background thread for tests and opens separate SQLite connections to
// query its database or block its writes. Port 0 lets the system pick a free port, which is read
// back before the thread, the last member, starts running the initialised members.
TestServer::TestServer(scores::ConnectionLimits limits, scores::StorageLimits storage,
                       const boost::asio::ip::address& address, scores::VerifierLimits replays,
                       bool verifiedOnly)
    : db_(dbPath(), storage),
      server_(io_, {address, 0}, db_,
              {scoresend::DefaultScore1SendMask, scoresend::DefaultScore2SendMask}, limits, replays,
              verifiedOnly),
      port_(server_.endpoint().port()), thread_([this] { io_.run(); }) {}

scores::StorageLimits TestServer::manyRegistrations() {
    scores::StorageLimits limits;
    limits.registrationsPerClient = 1'000'000;
    return limits;
}

TestServer::~TestServer() {
    io_.stop();
    // The join must finish before the members are destroyed, since the thread still uses them
    // until run() returns.
    thread_.join();
}

std::string queryDb(const std::filesystem::path& db, const std::string& sql) {
    sqlite3* connection = nullptr;
    if (sqlite3_open_v2(db.c_str(), &connection, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
        sqlite3_close(connection);
        throw std::runtime_error("cannot open " + db.string());
    }
    sqlite3_busy_timeout(connection, 5000);
    sqlite3_stmt* statement = nullptr;
    std::string result;
    // A statement that yields no row, such as a plain UPDATE, also takes the error branch.
    if (sqlite3_prepare_v2(connection, sql.c_str(), -1, &statement, nullptr) == SQLITE_OK &&
        sqlite3_step(statement) == SQLITE_ROW) {
        const auto* text = sqlite3_column_text(statement, 0);
        // Copied here because finalizing the statement frees the text.
        result = text != nullptr ? reinterpret_cast<const char*>(text) : "";
    } else {
        result = std::string("error: ") + sqlite3_errmsg(connection);
    }
    sqlite3_finalize(statement);
    sqlite3_close(connection);
    return result;
}

DbWriteLock::DbWriteLock(const std::filesystem::path& db) {
    // IMMEDIATE takes the write lock now, not at the first write; with no busy timeout, a lock
    // held elsewhere throws at once.
    if (sqlite3_open_v2(db.c_str(), &connection_, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK ||
        sqlite3_exec(connection_, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) != SQLITE_OK) {
        const std::string why = sqlite3_errmsg(connection_);
        // The destructor does not run after a throwing constructor.
        sqlite3_close(connection_);
        throw std::runtime_error("cannot lock " + db.string() + ": " + why);
    }
}

DbWriteLock::~DbWriteLock() {
    sqlite3_exec(connection_, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(connection_);
}
