// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <filesystem>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>

// What every write of the data directory shares (scores.ini and the replays
// beside it): the directory's lock, and a file replaced through a temporary
// file that is synced and renamed over it, so that a crash or a full disk
// never leaves a torn file.
namespace store::safe {

// Owns one file descriptor; closing a locked directory releases its lock.
class Fd {
public:
    explicit Fd(int fd = -1) : fd_(fd) {}
    Fd(Fd&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    Fd& operator=(Fd&& other) noexcept;
    ~Fd();
    int get() const { return fd_; }
    bool ok() const { return fd_ >= 0; }
    // Closes now and reports whether the last buffered error was clean.
    bool close();

private:
    int fd_;
};

// openat(2) with O_CLOEXEC, retried on EINTR.
int OpenFor(int dirFd, const char* name, int flags, mode_t mode = 0);

// Creates the missing directories of dir, private to the player (0700).
bool MakeDirectories(const std::filesystem::path& dir);

// The directory `dir` opened and exclusively locked (flock), waiting a few
// seconds at most; an invalid Fd when it cannot be. Every writer of the
// directory's files takes this one lock, one at a time.
Fd LockDirectory(const std::filesystem::path& dir);

// Replaces the file `name` in the locked directory `dirFd` (at `dir`) with
// the concatenated `parts`: a new temporary file (0600, or `mode`), synced,
// renamed over it, and the rename synced. Removes the temporary files a
// killed writer left. False on any failure; the old file is then untouched.
bool ReplaceFile(int dirFd, const std::filesystem::path& dir, const std::string& name,
                 std::initializer_list<std::string_view> parts,
                 std::optional<mode_t> mode = std::nullopt);

} // namespace store::safe
