/*
 * Collects submissions from handle() in waiting_ and commits them together in flush(), then hands
 * out the replies by position. flushDue_ stays set from the first submission until a batch is
 * answered, retries included, so later arrivals join the batch without posting a second flush.
 */
#include "server/CommitBatcher.h"

#include <boost/asio/post.hpp>

namespace scores {

CommitBatcher::CommitBatcher(boost::asio::io_context& io, ScorePage& page)
    : io_(io), page_(page), retry_(io) {}

void CommitBatcher::handle(const Request& request, const boost::asio::ip::address& client,
                           Reply reply) {
    auto prepared = page_.prepare(request, clientKey(client));
    if (auto* response = std::get_if<Response>(&prepared)) {
        reply(std::move(*response));
        return;
    }
    waiting_.emplace_back(std::move(std::get<PendingSubmission>(prepared)), std::move(reply));
    if (!flushDue_) {
        flushDue_ = true;
        // Runs after the handlers that are already due, so it collects their submissions too.
        boost::asio::post(io_, [this] { flush(); });
    }
}

void CommitBatcher::flush() {
    // These point into waiting_, which must not grow or be moved until commit() has returned.
    std::vector<const PendingSubmission*> pending;
    for (const auto& [submission, reply] : waiting_) {
        pending.push_back(&submission);
    }
    std::vector<Response> responses;
    try {
        responses = page_.commit(pending);
    } catch (const DbBusy&) {
        const auto now = std::chrono::steady_clock::now();
        // Set only at the first busy attempt, so the patience is measured over the whole run of
        // retries.
        if (!busySince_) {
            busySince_ = now;
        }
        if (now - *busySince_ < BusyPatience) {
            retry_.expires_after(RetryDelay);
            retry_.async_wait([this](boost::system::error_code error) {
                if (!error) {
                    flush();
                }
            });
            return;
        }
        responses = ScorePage::busy(pending);
    }
    busySince_.reset();
    flushDue_ = false;
    // The batch is moved out and the state reset first, because a reply may lead back into
    // handle() and add to waiting_.
    auto batch = std::move(waiting_);
    waiting_.clear();
    for (std::size_t i = 0; i < batch.size(); ++i) {
        batch[i].second(std::move(responses[i]));
    }
}

} // namespace scores
