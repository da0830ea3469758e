// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <filesystem>
#include <stdexcept>

namespace faults {

// Raised when this process may not mount (not root, or no CAP_SYS_ADMIN).
class MountRefused : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A small tmpfs mounted over a directory for as long as it lives: a disk that
// the test can fill up or turn read-only. Whatever the directory held is
// hidden meanwhile.
class SmallDisk {
public:
    // Throws MountRefused when mounting is not allowed, std::runtime_error otherwise.
    SmallDisk(const std::filesystem::path& dir, std::size_t bytes);
    ~SmallDisk();
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;

    // Takes every free byte with a filler file, so that the next write fails
    // with ENOSPC; empty() gives them back.
    void fill();
    void empty();
    // Remounts read-only (as a file system does after an error), and back.
    void setReadOnly(bool readOnly);

    static constexpr const char* FillerName = "filler";

private:
    std::filesystem::path dir_;
};

} // namespace faults
