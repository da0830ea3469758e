// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "submit/Resolver.h"

#include <condition_variable>
#include <mutex>

namespace testing_support {

// A name server that never answers: every look-up blocks until release().
// The client leaves the look-up behind at its deadline, on a thread that
// holds this object; release() lets that thread end.
class StalledResolver final : public scoresend::Resolver {
public:
    StalledResolver() = default;
    // The first `answered` look-ups find 127.0.0.1 at once; the name server
    // stalls only after them.
    explicit StalledResolver(int answered) : answered_(answered) {}

    Result resolve(const std::string&, std::uint16_t) override {
        std::unique_lock lock(mutex_);
        if (++asked_ <= answered_)
            return {{"127.0.0.1"}, {}};
        released_.wait(lock, [this] { return free_; });
        return {{}, "released"};
    }

    void release() {
        const std::lock_guard lock(mutex_);
        free_ = true;
        released_.notify_all();
    }

    int asked() {
        const std::lock_guard lock(mutex_);
        return asked_;
    }

private:
    std::mutex mutex_;
    std::condition_variable released_;
    bool free_ = false;
    int asked_ = 0;
    int answered_ = 0;
};

} // namespace testing_support
