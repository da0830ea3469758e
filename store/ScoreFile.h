// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "store/SafeWrite.h"

#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>

namespace store {

// Raised by a write that could not be carried out; what() is
// "Unable to write to " followed by the file's full path.
class WriteError : public std::runtime_error {
public:
    explicit WriteError(const std::filesystem::path& file);
    // The file that could not be written.
    const std::filesystem::path& file() const { return file_; }

private:
    std::filesystem::path file_;
};

// One INI file, read and written one value per call with the semantics of the
// Windows profile-string functions. Text is 8-bit (Latin-1) bytes throughout.
// Nothing is cached: every call goes to the file.
class ScoreFile {
public:
    explicit ScoreFile(std::filesystem::path file);

    const std::filesystem::path& FileName() const { return file_; }

    // The stored value, or def when the file, section or key is missing or unreadable.
    std::string ReadString(std::string_view section, std::string_view key,
                           std::string_view def) const;

    // Locks the file's directory (waiting a few seconds at most), re-reads the
    // file, changes that one line and replaces the file atomically. A missing
    // directory is created (mode 0700) and a new file gets mode 0600; a
    // symbolic link is kept and the file it names replaced. Throws WriteError.
    void WriteString(std::string_view section, std::string_view key, std::string_view value);

    // The lock every write of the file takes: its directory's, held while
    // this lives, so that other files beside it can be written with it
    // (the replays). Throws WriteError.
    class Lock {
    public:
        // The file a write replaces: the one a symbolic link names.
        const std::filesystem::path& target() const { return target_; }

    private:
        friend class ScoreFile;
        Lock() = default;
        std::filesystem::path target_;
        safe::Fd dir_;
    };
    Lock lock() const;
    // WriteString under a lock already held (a second one would wait for it).
    void WriteString(const Lock& held, std::string_view section, std::string_view key,
                     std::string_view value);

private:
    std::filesystem::path file_;
};

} // namespace store
