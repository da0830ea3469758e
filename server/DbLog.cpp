// SPDX-License-Identifier: GPL-3.0-or-later
#include "server/DbLog.h"

#include <ostream>

namespace scores {

// An inner "\r\n" becomes two blanks, as characters are replaced one for one. Text of nothing but
// blanks and line breaks gives an empty line.
std::string oneLine(std::string_view text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) {
        text.remove_suffix(1);
    }
    std::string line(text);
    for (char& c : line) {
        if (c == '\n' || c == '\r' || c == '\t') {
            c = ' ';
        }
    }
    return line;
}

RepeatLog::RepeatLog(std::ostream& out, std::chrono::milliseconds every)
    : out_(out), every_(every) {}

void RepeatLog::report(std::string_view kind, std::string_view line) {
    const std::lock_guard lock(mutex_);
    const auto now = std::chrono::steady_clock::now();
    ++total_;
    // Five reports of one kind within the interval write one line and hide four; the next one
    // after it is written with "4 more times".
    if (kind == kind_ && now - shown_ < every_) {
        ++hidden_;
        return;
    }
    std::string text = "skarrow-scores: " + oneLine(line);
    if (hidden_ > 0 && kind == kind_) {
        text += " (" + std::to_string(hidden_) + " more times since it was last shown)";
    } else if (hidden_ > 0) {
        text = "skarrow-scores: the message before came " + std::to_string(hidden_) +
               " more times\n" + text;
    }
    out_ << text << std::endl;
    kind_ = kind;
    shown_ = now;
    hidden_ = 0;
}

void RepeatLog::resolved(std::string_view line) {
    const std::lock_guard lock(mutex_);
    if (total_ > 0 && !line.empty()) {
        out_ << "skarrow-scores: " << oneLine(line) << " after " << total_ << " failure(s)"
             << std::endl;
    }
    // Forgetting the kind lets the same failure be written immediately if it comes back, without
    // waiting for the interval.
    kind_.clear();
    hidden_ = 0;
    total_ = 0;
}

std::int64_t RepeatLog::failures() const {
    const std::lock_guard lock(mutex_);
    return total_;
}

} // namespace scores
