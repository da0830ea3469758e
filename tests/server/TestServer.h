// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "server/HttpConnection.h"
#include "server/ScoreServer.h"
#include "server/SqliteStorage.h"
#include "submit/ServerSettings.h"
#include "support/TempDir.h"

#include <boost/asio/io_context.hpp>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <thread>

using testing_support::TempDir;

// The score server running in this process on an ephemeral loopback port, with
// a new database in a temp directory and the game's default transport masks.
// Every client is on loopback, so by default one address may register any
// number of names; tests of that limit pass their own.
class TestServer {
public:
    explicit TestServer(
        scores::ConnectionLimits limits = {}, scores::StorageLimits storage = manyRegistrations(),
        const boost::asio::ip::address& address = boost::asio::ip::make_address("127.0.0.1"),
        scores::VerifierLimits replays = {}, bool verifiedOnly = false);
    static scores::StorageLimits manyRegistrations();
    ~TestServer();

    std::uint16_t port() const { return port_; }
    std::filesystem::path dbPath() const { return dir_.path() / "scores.db"; }

private:
    TempDir dir_;
    scores::SqliteStorage db_;
    boost::asio::io_context io_;
    scores::ScoreServer server_;
    std::uint16_t port_;
    std::thread thread_;
};

// The first column of the first row of sql, read on a connection of its own.
std::string queryDb(const std::filesystem::path& db, const std::string& sql);

struct sqlite3;

// Holds the write lock of a SQLite score database, as another writer would,
// until destroyed: submissions wait meanwhile, pages are still served.
class DbWriteLock {
public:
    explicit DbWriteLock(const std::filesystem::path& db);
    ~DbWriteLock();
    DbWriteLock(const DbWriteLock&) = delete;
    DbWriteLock& operator=(const DbWriteLock&) = delete;

private:
    sqlite3* connection_ = nullptr;
};
