#pragma once

#include "server/ScorePage.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/address.hpp>
#include <boost/asio/steady_timer.hpp>
#include <chrono>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

namespace scores {

// Puts the ScorePage on the event loop. Submissions that complete in the same
// turn of the loop are committed together in one transaction after it: each
// reply still waits for its own commit, but concurrent players share its cost.
//
// While another connection holds the database's write lock, the batch is tried
// again on a timer instead of waiting inside SQLite, so the loop keeps serving
// every other request; submissions arriving meanwhile join the batch. After
// BusyPatience they are answered 503.
class CommitBatcher {
public:
    using Reply = std::function<void(Response)>;

    static constexpr std::chrono::milliseconds RetryDelay{5};
    static constexpr std::chrono::seconds BusyPatience{5};

    CommitBatcher(boost::asio::io_context& io, ScorePage& page);

    // Answers request from client through reply: at once, or once its
    // submission is committed.
    void handle(const Request& request, const boost::asio::ip::address& client, Reply reply);

private:
    void flush();

    boost::asio::io_context& io_;
    ScorePage& page_;
    boost::asio::steady_timer retry_;
    bool flushDue_ = false;
    std::optional<std::chrono::steady_clock::time_point> busySince_;
    std::vector<std::pair<PendingSubmission, Reply>> waiting_;
};

} // namespace scores
