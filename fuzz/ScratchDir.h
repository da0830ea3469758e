// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "fuzz/Check.h"

#include <cstdlib>
#include <filesystem>
#include <string>

namespace fuzz {

// A new directory for one fuzzer run: under $TMPDIR when it is set (the fuzz
// script points it at a directory of its own and removes that afterwards,
// crashes included), else on tmpfs when there is one, since the code under
// test syncs its writes.
inline std::filesystem::path MakeScratchDir() {
    namespace fs = std::filesystem;
    const char* tmp = std::getenv("TMPDIR");
    const fs::path base = tmp != nullptr && *tmp != '\0' ? fs::path(tmp)
                          : fs::is_directory("/dev/shm") ? fs::path("/dev/shm")
                                                         : fs::temp_directory_path();
    std::string pattern = (base / "skarrow-fuzz-XXXXXX").string();
    Require(::mkdtemp(pattern.data()) != nullptr, "no scratch directory");
    return pattern;
}

} // namespace fuzz
