// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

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

private:
    std::filesystem::path file_;
};

} // namespace store
