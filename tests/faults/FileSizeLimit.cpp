// SPDX-License-Identifier: GPL-3.0-or-later
#include "FileSizeLimit.h"

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string>

namespace faults {

// Lowers the soft file size limit with SIGXFSZ already ignored; the destructor restores the saved
// limit and signal action.
FileSizeLimit::FileSizeLimit(std::size_t bytes) {
    if (::getrlimit(RLIMIT_FSIZE, &saved_) != 0)
        throw std::runtime_error(std::string("getrlimit: ") + std::strerror(errno));
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    ::sigaction(SIGXFSZ, &ignore, &savedAction_);
    // The hard limit stays as saved, so even an unprivileged process can raise the soft one back.
    rlimit capped = saved_;
    capped.rlim_cur = static_cast<rlim_t>(bytes);
    if (::setrlimit(RLIMIT_FSIZE, &capped) != 0) {
        ::sigaction(SIGXFSZ, &savedAction_, nullptr);
        throw std::runtime_error(std::string("setrlimit: ") + std::strerror(errno));
    }
}

// The limit goes back first, so SIGXFSZ stays ignored while the cap holds.
FileSizeLimit::~FileSizeLimit() {
    ::setrlimit(RLIMIT_FSIZE, &saved_);
    ::sigaction(SIGXFSZ, &savedAction_, nullptr);
}

} // namespace faults
