// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <thread>

struct sqlite3;

namespace scores {

// Copies the write-ahead log back into the database file on a thread and a
// connection of its own, so that the event loop never waits for the disk: its
// commits only append to the log. Replaces SQLite's automatic checkpoint on the
// writer connection, which would run after every commit once the log is long.
class Checkpointer {
public:
    // Frames in the log that start a checkpoint (SQLite's own default).
    static constexpr int FramesPerCheckpoint = 1000;
    // Frames in the log at which the writer finishes the checkpoint itself, so
    // that the log starts over: about 40 MB with 4 KiB pages.
    static constexpr int FramesPerRestart = 10000;
    // The least time between two checkpoints.
    static constexpr std::chrono::milliseconds Pause{20};

    // Opens a second connection to file and watches writer's commits.
    // Throws DbError. Destroy before closing writer.
    Checkpointer(const std::filesystem::path& file, sqlite3* writer);
    ~Checkpointer();
    Checkpointer(const Checkpointer&) = delete;
    Checkpointer& operator=(const Checkpointer&) = delete;

private:
    static int onCommit(void* self, sqlite3* db, const char* schema, int frames);
    void run();

    sqlite3* writer_;
    sqlite3* connection_ = nullptr;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool due_ = false;
    bool stop_ = false;
    std::thread thread_;
};

} // namespace scores
