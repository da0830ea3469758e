// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <sys/types.h>
#include <vector>

// The skarrow-scores executable run as a child process on an ephemeral
// loopback port; its port is read from the line it prints once it listens.
// What it writes to stderr goes to a file beside the database.
class ChildServer {
public:
    // settings: the settings.ini to read; by default one that does not exist.
    // options: more command-line options, such as {"--max-connections", "50"}.
    // softFiles, hardFiles: when not 0, the open-file limits the child starts with.
    explicit ChildServer(const std::filesystem::path& db, std::filesystem::path settings = {},
                         const std::vector<std::string>& options = {}, std::uint64_t softFiles = 0,
                         std::uint64_t hardFiles = 0);
    ~ChildServer();
    ChildServer(const ChildServer&) = delete;
    ChildServer& operator=(const ChildServer&) = delete;

    std::uint16_t port() const { return port_; }
    pid_t pid() const { return pid_; }
    // The most memory the process has held so far (VmHWM), in KiB.
    long peakRssKiB() const;
    // Everything the server has written to stderr so far.
    std::string log() const;
    // SIGKILL, then reaps the child.
    void kill();
    void signal(int number);
    // Waits up to timeoutMs for the child to exit; returns its exit status, or
    // -1 when it did not exit by itself (it is killed then) or a signal ended it.
    int wait(int timeoutMs = 20'000);

private:
    pid_t pid_ = -1;
    std::uint16_t port_ = 0;
    std::filesystem::path log_;
};
