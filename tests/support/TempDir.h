// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <sys/types.h>

namespace testing_support {

// A fresh directory under the system's temp dir, removed with its contents.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(std::string_view name) const { return path_ / name; }

private:
    std::filesystem::path path_;
};

// Whole-file helpers for the tests' own look at the bytes.
std::string ReadBytes(const std::filesystem::path& file);
void WriteBytes(const std::filesystem::path& file, std::string_view bytes);

// Makes a directory read-only for as long as it lives: no file can be created,
// renamed or removed in it. Root ignores permission bits, so for root the
// directory is also marked immutable (ext4 and most local file systems).
class ReadOnlyDir {
public:
    explicit ReadOnlyDir(const std::filesystem::path& dir);
    ~ReadOnlyDir();
    ReadOnlyDir(const ReadOnlyDir&) = delete;
    ReadOnlyDir& operator=(const ReadOnlyDir&) = delete;

private:
    void setImmutable(bool on);
    std::filesystem::path dir_;
    bool immutable_ = false;
};

// Which file a path names and when it was last written: it changes whenever
// the file is replaced or written.
struct Stamp {
    ino_t inode;
    std::int64_t modified;
    bool operator==(const Stamp&) const = default;
};
Stamp stampOf(const std::filesystem::path& file);

} // namespace testing_support
