// SPDX-License-Identifier: GPL-3.0-or-later
#include "store/ScoreFile.h"

#include "store/IniText.h"
#include "store/SafeWrite.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace store {

namespace {

using safe::Fd;
using safe::OpenFor;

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

} // namespace

WriteError::WriteError(const std::filesystem::path& file)
    : std::runtime_error("Unable to write to " + file.string()), file_(file) {}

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

ScoreFile::Lock ScoreFile::lock() const {
    const std::optional<std::filesystem::path> target = WriteTarget(file_);
    if (!target)
        throw WriteError(file_);
    Lock held;
    held.target_ = *target;
    held.dir_ = safe::LockDirectory(target->parent_path());
    if (!held.dir_.ok())
        throw WriteError(file_);
    return held;
}

void ScoreFile::WriteString(std::string_view section, std::string_view key,
                            std::string_view value) {
    WriteString(lock(), section, key, value);
}

void ScoreFile::WriteString(const Lock& held, std::string_view section, std::string_view key,
                            std::string_view value) {
    const std::filesystem::path dir = held.target_.parent_path();
    const std::string name = held.target_.filename().string();
    const int dirFd = held.dir_.get();

    FileText current = ReadAll(dirFd, name.c_str());
    const bool exists = current.ok;
    if (!exists && current.error != ENOENT)
        throw WriteError(file_); // present but unreadable: rewriting would lose it
    // A read-only file stays unwritten, as it would if rewritten in place.
    if (exists && ::faccessat(dirFd, name.c_str(), W_OK, AT_EACCESS) != 0)
        throw WriteError(file_);

    const std::string_view text = current.view();
    IniText::Edit edit;
    try {
        edit = IniText::PlanSetValue(text, section, key, value);
    } catch (const std::bad_alloc&) {
        throw WriteError(file_);
    }
    // A new scores.ini is the player's alone; an existing one keeps its mode.
    if (!safe::ReplaceFile(
            dirFd, dir, name,
            {text.substr(0, edit.offset), edit.insert, text.substr(edit.offset + edit.erase)},
            exists ? std::optional<mode_t>(current.mode) : std::nullopt))
        throw WriteError(file_);
}

} // namespace store
