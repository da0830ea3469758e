#pragma once

#include "server/ScorePage.h"

#include <boost/asio/io_context.hpp>
#include <functional>
#include <utility>
#include <vector>

namespace scores {

// Puts the ScorePage on the event loop. Submissions that complete in the same
// turn of the loop are committed together in one transaction after it: each
// reply still waits for its own commit, but concurrent players share its cost.
class CommitBatcher {
public:
    using Reply = std::function<void(Response)>;

    CommitBatcher(boost::asio::io_context& io, ScorePage& page);

    // Answers request through reply: at once, or once its submission is committed.
    void handle(const Request& request, Reply reply);

private:
    void flush();

    boost::asio::io_context& io_;
    ScorePage& page_;
    std::vector<std::pair<PendingSubmission, Reply>> waiting_;
};

} // namespace scores
