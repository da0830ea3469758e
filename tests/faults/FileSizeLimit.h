// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <csignal>
#include <cstddef>
#include <sys/resource.h>

namespace faults {

// Caps the size of every file this process writes for as long as it lives, as
// a full disk would: a write past the cap fails with EFBIG (SIGXFSZ, which
// would kill the process, is ignored meanwhile). Pipes and terminals are not
// affected, so the test's own output still flows.
class FileSizeLimit {
public:
    explicit FileSizeLimit(std::size_t bytes);
    ~FileSizeLimit();
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit saved_{};
    struct sigaction savedAction_ {};
};

} // namespace faults
