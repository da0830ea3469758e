// SPDX-License-Identifier: GPL-3.0-or-later
#include "store/SafeWrite.h"

#include <cerrno>
#include <chrono>
#include <ctime>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace store::safe {

namespace {

bool WriteAll(int fd, std::string_view text) {
    while (!text.empty()) {
        const ssize_t n = ::write(fd, text.data(), text.size());
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        text.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

std::string TempPrefix(const std::string& name) {
    return "." + name + ".tmp-";
}

// Unique among live writers, which hold the lock one at a time; the pid and
// the clock keep it clear of files that other programs might leave.
std::string TempName(const std::string& name, int attempt) {
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return TempPrefix(name) + std::to_string(::getpid()) + "-" + std::to_string(now.tv_sec) +
           std::to_string(now.tv_nsec) + "-" + std::to_string(attempt);
}

// Temp files of a writer that was killed before its rename. Called under the
// lock, when no other temp file can be in use.
void RemoveStaleTemps(const std::filesystem::path& dir, const std::string& name) {
    const std::string prefix = TempPrefix(name);
    std::error_code ec;
    for (std::filesystem::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string entry = it->path().filename().string();
        if (entry.starts_with(prefix))
            std::filesystem::remove(it->path(), ec);
    }
}

// Another program (or another local user who can read the directory) may
// hold the lock for ever; the game waits this long, then fails the write.
constexpr auto LockWait = std::chrono::seconds(5);

// Polls for the directory's exclusive lock, more and more slowly, until LockWait has passed.
bool LockWithin(int dirFd) {
    const auto giveUp = std::chrono::steady_clock::now() + LockWait;
    auto pause = std::chrono::milliseconds(1);
    for (;;) {
        if (::flock(dirFd, LOCK_EX | LOCK_NB) == 0)
            return true;
        if (errno != EWOULDBLOCK && errno != EINTR)
            return false;
        if (std::chrono::steady_clock::now() >= giveUp)
            return false;
        std::this_thread::sleep_for(pause);
        pause = std::min(pause * 2, std::chrono::milliseconds(10));
    }
}

} // namespace

Fd::~Fd() {
    if (fd_ >= 0)
        ::close(fd_);
}

Fd& Fd::operator=(Fd&& other) noexcept {
    if (this != &other) {
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = other.fd_;
        other.fd_ = -1;
    }
    return *this;
}

bool Fd::close() {
    const int fd = fd_;
    fd_ = -1;
    return ::close(fd) == 0;
}

int OpenFor(int dirFd, const char* name, int flags, mode_t mode) {
    int fd;
    do {
        fd = ::openat(dirFd, name, flags | O_CLOEXEC, mode);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

bool MakeDirectories(const std::filesystem::path& dir) {
    std::error_code ec;
    if (dir.empty() || std::filesystem::is_directory(dir, ec))
        return true;
    if (const std::filesystem::path parent = dir.parent_path();
        parent != dir && !MakeDirectories(parent))
        return false;
    return ::mkdir(dir.c_str(), 0700) == 0 || errno == EEXIST;
}

Fd LockDirectory(const std::filesystem::path& dir) {
    if (!MakeDirectories(dir))
        return Fd();
    // The directory is locked, not a file: the files are replaced by every write.
    Fd dirFd(OpenFor(AT_FDCWD, dir.c_str(), O_RDONLY | O_DIRECTORY));
    if (!dirFd.ok() || !LockWithin(dirFd.get()))
        return Fd();
    return dirFd;
}

bool ReplaceFile(int dirFd, const std::filesystem::path& dir, const std::string& name,
                 std::initializer_list<std::string_view> parts, std::optional<mode_t> mode) {
    RemoveStaleTemps(dir, name);

    std::string tempName;
    int tempFd = -1;
    for (int attempt = 0; attempt < 8 && tempFd < 0; ++attempt) {
        tempName = TempName(name, attempt);
        tempFd = OpenFor(dirFd, tempName.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
        if (tempFd < 0 && errno != EEXIST)
            break;
    }
    if (tempFd < 0)
        return false;
    Fd temp(tempFd);

    bool written = !mode || ::fchmod(temp.get(), *mode) == 0;
    for (const std::string_view part : parts)
        written = written && WriteAll(temp.get(), part);
    written = written && ::fsync(temp.get()) == 0 && temp.close();
    if (!written || ::renameat(dirFd, tempName.c_str(), dirFd, name.c_str()) != 0) {
        ::unlinkat(dirFd, tempName.c_str(), 0);
        return false;
    }
    // Makes the rename itself durable; some file systems cannot sync a directory.
    return ::fsync(dirFd) == 0 || errno == EINVAL;
}

} // namespace store::safe
