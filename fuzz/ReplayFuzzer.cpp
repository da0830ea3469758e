// SPDX-License-Identifier: GPL-3.0-or-later
// The replay reader and the re-run on any bytes: a clear verdict, no crash,
// work in proportion to the file. A file that reads writes back to the same
// bytes; a re-run takes at most one step per byte of its body; a verified
// file's score is the re-run's.
#include "core/Replay.h"
#include "fuzz/Check.h"

#include <cstddef>
#include <cstdint>
#include <span>

using fuzz::Require;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> file(data, size);
    core::replay::ReadResult read = core::replay::readReplay(file);
    Require(read.replay.has_value() != !read.error.empty(), "a reason exactly when refused");
    if (!read.replay)
        return 0;
    const auto written = core::replay::writeReplay(*read.replay);
    Require(written.size() == size && std::equal(written.begin(), written.end(), data),
            "a file that reads writes back to its bytes");

    const std::size_t body = read.replay->body.size();
    core::replay::Rerun rerun(std::move(*read.replay));
    std::size_t steps = 0;
    while (rerun.step())
        ++steps;
    Require(steps <= body + 1, "one step per record at most");

    const core::replay::Verdict verdict = core::replay::verify(file);
    Require(verdict.verified == verdict.reason.empty(), "a reason exactly when refused");
    if (verdict.verified)
        Require(verdict.header && verdict.header->score == verdict.rerunScore,
                "a verified score is the re-run's");
    return 0;
}
