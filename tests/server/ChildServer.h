#pragma once

#include <cstdint>
#include <filesystem>
#include <sys/types.h>

// The skarrow-scores executable run as a child process on an ephemeral
// loopback port; its port is read from the line it prints once it listens.
class ChildServer {
public:
    // settings: the settings.ini to read; by default one that does not exist.
    explicit ChildServer(const std::filesystem::path& db, std::filesystem::path settings = {});
    ~ChildServer();
    ChildServer(const ChildServer&) = delete;
    ChildServer& operator=(const ChildServer&) = delete;

    std::uint16_t port() const { return port_; }
    // SIGKILL, then reaps the child.
    void kill();

private:
    pid_t pid_ = -1;
    std::uint16_t port_ = 0;
};
