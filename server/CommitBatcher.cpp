#include "server/CommitBatcher.h"

#include <boost/asio/post.hpp>

namespace scores {

CommitBatcher::CommitBatcher(boost::asio::io_context& io, ScorePage& page) : io_(io), page_(page) {}

void CommitBatcher::handle(const Request& request, Reply reply) {
    auto prepared = page_.prepare(request);
    if (auto* response = std::get_if<Response>(&prepared)) {
        reply(std::move(*response));
        return;
    }
    if (waiting_.empty()) {
        // Runs after the handlers that are already due, so it collects their submissions too.
        boost::asio::post(io_, [this] { flush(); });
    }
    waiting_.emplace_back(std::move(std::get<PendingSubmission>(prepared)), std::move(reply));
}

void CommitBatcher::flush() {
    auto batch = std::move(waiting_);
    waiting_.clear();
    std::vector<const PendingSubmission*> pending;
    for (const auto& [submission, reply] : batch) {
        pending.push_back(&submission);
    }
    auto responses = page_.commit(pending);
    for (std::size_t i = 0; i < batch.size(); ++i) {
        batch[i].second(std::move(responses[i]));
    }
}

} // namespace scores
