// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <chrono>
#include <cstdint>
#include <iosfwd>
#include <mutex>
#include <string>
#include <string_view>

namespace scores {

// One line of text for the log: trailing line breaks dropped and inner ones
// made blanks, as libpq's messages need.
std::string oneLine(std::string_view text);

// A log for failures that can repeat thousands of times a second (a database
// that is down): a failure is written once, the same kind again only after
// `every`, with the count of those not written; resolved() ends the run and
// says how many there were. Thread-safe.
class RepeatLog {
public:
    explicit RepeatLog(std::ostream& out,
                       std::chrono::milliseconds every = std::chrono::seconds(10));

    // kind: what makes two failures the same (the message minus its details).
    void report(std::string_view kind, std::string_view line);
    // The failures of any kind are over: writes line (when not empty) with
    // the count of the failures since the run began.
    void resolved(std::string_view line);
    // Failures in the current run, shown or not.
    std::int64_t failures() const;

private:
    std::ostream& out_;
    std::chrono::milliseconds every_;
    mutable std::mutex mutex_;
    std::string kind_;
    std::chrono::steady_clock::time_point shown_{};
    std::int64_t hidden_ = 0;
    std::int64_t total_ = 0;
};

} // namespace scores
