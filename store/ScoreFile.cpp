// SPDX-License-Identifier: GPL-3.0-or-later
#include "store/ScoreFile.h"

#include "store/IniText.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <memory>
#include <optional>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace store {

namespace {

// Owns one file descriptor; closing a locked directory releases its lock.
class Fd {
public:
    explicit Fd(int fd = -1) : fd_(fd) {}
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    ~Fd() {
        if (fd_ >= 0)
            ::close(fd_);
    }
    int get() const { return fd_; }
    bool ok() const { return fd_ >= 0; }
    // Closes now and reports whether the last buffered error was clean.
    bool close() {
        const int fd = fd_;
        fd_ = -1;
        return ::close(fd) == 0;
    }

private:
    int fd_;
};

int OpenFor(int dirFd, const char* name, int flags, mode_t mode = 0) {
    int fd;
    do {
        fd = ::openat(dirFd, name, flags | O_CLOEXEC, mode);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

// A whole file in a buffer that is filled by read(2) without being cleared
// first, which matters for a large file.
struct FileText {
    bool ok = false; // false when it cannot be read as a regular file
    int error = 0;   // errno of the failure
    mode_t mode = 0;
    std::unique_ptr<char[]> data;
    std::size_t size = 0;

    std::string_view view() const { return {data.get(), size}; }
};

// O_NONBLOCK keeps a FIFO in the file's place from hanging the game.
FileText ReadAll(int dirFd, const char* name) {
    FileText out;
    Fd fd(OpenFor(dirFd, name, O_RDONLY | O_NONBLOCK));
    if (!fd.ok()) {
        out.error = errno;
        return out;
    }
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) {
        out.error = EINVAL;
        return out;
    }
    // One spare byte shows the end without a second pass; a file that grows
    // meanwhile is read to its end.
    std::size_t capacity = static_cast<std::size_t>(st.st_size) + 1;
    out.data.reset(new char[capacity]);
    for (;;) {
        if (out.size == capacity) {
            capacity *= 2;
            std::unique_ptr<char[]> larger(new char[capacity]);
            std::memcpy(larger.get(), out.data.get(), out.size);
            out.data = std::move(larger);
        }
        const ssize_t n = ::read(fd.get(), out.data.get() + out.size, capacity - out.size);
        if (n == 0)
            break;
        if (n < 0) {
            if (errno == EINTR)
                continue;
            out.error = errno;
            out.data.reset();
            out.size = 0;
            return out;
        }
        out.size += static_cast<std::size_t>(n);
    }
    out.ok = true;
    out.mode = st.st_mode & 07777;
    return out;
}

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

// The file a write replaces: scores.ini itself, or the file its symbolic
// link names (through further links, relative ones from their own
// directory), so that the link stays. Nothing for a loop of links, or for a
// link to a missing file: its directories may lie anywhere, and are not ours
// to make.
std::optional<std::filesystem::path> WriteTarget(std::filesystem::path file) {
    constexpr int MaxLinks = 40; // as the kernel follows
    for (int links = 0; links <= MaxLinks; ++links) {
        std::error_code ec;
        const std::filesystem::file_status status = std::filesystem::symlink_status(file, ec);
        if (!std::filesystem::is_symlink(status)) {
            if (links > 0 && !std::filesystem::exists(status))
                return std::nullopt;
            return file;
        }
        const std::filesystem::path named = std::filesystem::read_symlink(file, ec);
        if (ec)
            return std::nullopt;
        file = named.is_absolute() ? named : file.parent_path() / named;
    }
    return std::nullopt;
}

// Creates the missing directories of dir, private to the player: the data
// directory of an installed game is made on its first write.
bool MakeDirectories(const std::filesystem::path& dir) {
    std::error_code ec;
    if (dir.empty() || std::filesystem::is_directory(dir, ec))
        return true;
    if (const std::filesystem::path parent = dir.parent_path();
        parent != dir && !MakeDirectories(parent))
        return false;
    return ::mkdir(dir.c_str(), 0700) == 0 || errno == EEXIST;
}

} // namespace

WriteError::WriteError(const std::filesystem::path& file)
    : std::runtime_error("Unable to write to " + file.string()) {}

ScoreFile::ScoreFile(std::filesystem::path file) : file_(std::move(file)) {
    std::error_code ec;
    std::filesystem::path absolute = std::filesystem::absolute(file_, ec);
    if (!ec)
        file_ = std::move(absolute);
}

std::string ScoreFile::ReadString(std::string_view section, std::string_view key,
                                  std::string_view def) const {
    try {
        // The rename in WriteString is atomic, so a read sees one whole file.
        const FileText file = ReadAll(AT_FDCWD, file_.c_str());
        if (!file.ok)
            return std::string(def);
        std::optional<std::string> value = IniText::FindValue(file.view(), section, key);
        return value ? std::move(*value) : std::string(def);
    } catch (const std::exception&) {
        return std::string(def); // out of memory for a huge file
    }
}

void ScoreFile::WriteString(std::string_view section, std::string_view key,
                            std::string_view value) {
    const std::optional<std::filesystem::path> target = WriteTarget(file_);
    if (!target)
        throw WriteError(file_);
    const std::filesystem::path dir = target->parent_path();
    const std::string name = target->filename().string();
    if (!MakeDirectories(dir))
        throw WriteError(file_);

    // The directory is locked, not the file: the file is replaced by every write.
    Fd dirFd(OpenFor(AT_FDCWD, dir.c_str(), O_RDONLY | O_DIRECTORY));
    if (!dirFd.ok() || !LockWithin(dirFd.get()))
        throw WriteError(file_);

    RemoveStaleTemps(dir, name);

    FileText current = ReadAll(dirFd.get(), name.c_str());
    const bool exists = current.ok;
    if (!exists && current.error != ENOENT)
        throw WriteError(file_); // present but unreadable: rewriting would lose it
    // A read-only file stays unwritten, as it would if rewritten in place.
    if (exists && ::faccessat(dirFd.get(), name.c_str(), W_OK, AT_EACCESS) != 0)
        throw WriteError(file_);

    const std::string_view text = current.view();
    IniText::Edit edit;
    try {
        edit = IniText::PlanSetValue(text, section, key, value);
    } catch (const std::bad_alloc&) {
        throw WriteError(file_);
    }

    std::string tempName;
    int tempFd = -1;
    for (int attempt = 0; attempt < 8 && tempFd < 0; ++attempt) {
        tempName = TempName(name, attempt);
        // A new scores.ini is the player's alone; an existing one keeps its mode.
        tempFd = OpenFor(dirFd.get(), tempName.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
        if (tempFd < 0 && errno != EEXIST)
            break;
    }
    if (tempFd < 0)
        throw WriteError(file_);
    Fd temp(tempFd);

    const bool written = (!exists || ::fchmod(temp.get(), current.mode) == 0) &&
                         WriteAll(temp.get(), text.substr(0, edit.offset)) &&
                         WriteAll(temp.get(), edit.insert) &&
                         WriteAll(temp.get(), text.substr(edit.offset + edit.erase)) &&
                         ::fsync(temp.get()) == 0 && temp.close();
    if (!written || ::renameat(dirFd.get(), tempName.c_str(), dirFd.get(), name.c_str()) != 0) {
        ::unlinkat(dirFd.get(), tempName.c_str(), 0);
        throw WriteError(file_);
    }
    // Makes the rename itself durable; some file systems cannot sync a directory.
    if (::fsync(dirFd.get()) != 0 && errno != EINVAL)
        throw WriteError(file_);
}

} // namespace store
