// SPDX-License-Identifier: GPL-3.0-or-later
#include "server/Checkpointer.h"

#include "server/SqliteStatement.h"

#include <iostream>
#include <sqlite3.h>

namespace scores {

Checkpointer::Checkpointer(const std::filesystem::path& file, sqlite3* writer) : writer_(writer) {
    const int rc = sqlite3_open_v2(file.c_str(), &connection_,
                                   SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
    if (rc != SQLITE_OK) {
        const std::string message = sqlite3_errmsg(connection_);
        sqlite3_close_v2(connection_);
        throw DbError("Cannot open " + file.string() + " for checkpoints: " + message);
    }
    sqlite3_busy_timeout(connection_, 5000);
    // A connection learns that the file is in WAL mode on its first read; until
    // then a checkpoint does nothing.
    SqliteStatement(connection_, "PRAGMA journal_mode").step();
    sqlite3_wal_hook(writer_, &Checkpointer::onCommit, this);
    thread_ = std::thread([this] { run(); });
}

Checkpointer::~Checkpointer() {
    sqlite3_wal_hook(writer_, nullptr, nullptr);
    {
        std::lock_guard lock(mutex_);
        stop_ = true;
    }
    wake_.notify_one();
    thread_.join();
    sqlite3_close_v2(connection_);
}

// Runs after each of the writer's commits, on the event loop.
int Checkpointer::onCommit(void* self, sqlite3* writer, const char*, int frames) {
    auto* checkpointer = static_cast<Checkpointer*>(self);
    if (frames < FramesPerCheckpoint) {
        return SQLITE_OK;
    }
    if (frames >= FramesPerRestart) {
        // The log starts over only when a checkpoint has copied all of it before
        // the next write, which one running beside a busy writer never does.
        // Done here, between two transactions, it only has to copy what the
        // background checkpoints have not copied yet.
        sqlite3_wal_checkpoint_v2(writer, nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
        return SQLITE_OK;
    }
    std::unique_lock lock(checkpointer->mutex_, std::try_to_lock);
    // Busy means the checkpointer is between two checkpoints: it looks again anyway.
    if (lock.owns_lock() && !checkpointer->due_) {
        checkpointer->due_ = true;
        lock.unlock();
        checkpointer->wake_.notify_one();
    }
    return SQLITE_OK;
}

void Checkpointer::run() {
    std::unique_lock lock(mutex_);
    while (true) {
        wake_.wait(lock, [this] { return due_ || stop_; });
        if (stop_) {
            return;
        }
        due_ = false;
        lock.unlock();
        // PASSIVE copies what it can without blocking the writer; what is left
        // is copied at the next request.
        const int rc = sqlite3_wal_checkpoint_v2(connection_, nullptr, SQLITE_CHECKPOINT_PASSIVE,
                                                 nullptr, nullptr);
        if (rc != SQLITE_OK && rc != SQLITE_BUSY) {
            std::cerr << "skarrow-scores: checkpoint failed: " << sqlite3_errmsg(connection_)
                      << std::endl;
        }
        lock.lock();
        // Under steady load every commit asks again; a pause lets the log grow
        // by a useful amount between two checkpoints.
        wake_.wait_for(lock, Pause, [this] { return stop_; });
    }
}

} // namespace scores
