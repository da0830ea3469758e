// SPDX-License-Identifier: GPL-3.0-or-later
#include "server/StorageFailure.h"

#include "server/DbError.h"

#include <boost/beast/http/field.hpp>

namespace scores {

namespace {

// Turns a storage exception into a log line and a client's HTTP reply. The exception is first
// reduced to a kind and its message; one table then gives both log() and reply() their wording for
// that kind, so the two cannot disagree. The message goes to the log alone, while the client gets
// the table's fixed text.
struct KindText {
    std::string_view logAs; // empty: not logged
    std::string_view reply;
    bool retryLater; // 503 with Retry-After, else 500
};

KindText textOf(StorageFailure::Kind kind) {
    switch (kind) {
    case StorageFailure::Kind::Busy:
        return {{}, "The score database is busy; please try again in a minute", true};
    case StorageFailure::Kind::Unsure:
        return {" unsure",
                "The score database did not answer in time, so your submission may have been "
                "stored; sending it again is safe",
                true};
    case StorageFailure::Kind::Unavailable:
        return {" unavailable",
                "The score database cannot be reached just now; please try again in a minute",
                true};
    // Leaves the switch for the return below, which is the one answer that is not 503.
    case StorageFailure::Kind::Failed:
        break;
    }
    return {" failed", "The score database failed; please try again later", false};
}

} // namespace

// Rethrows the exception to sort it by type. error must not be null: rethrowing a null pointer is
// undefined. The first matching handler wins, so std::exception has to stay after the specific
// types.
StorageFailure StorageFailure::of(std::exception_ptr error) {
    try {
        std::rethrow_exception(error);
    } catch (const DbBusy& e) {
        return {Kind::Busy, e.what()};
    } catch (const DbOutcomeUnknown& e) {
        return {Kind::Unsure, e.what()};
    } catch (const DbUnavailable& e) {
        return {Kind::Unavailable, e.what()};
    } catch (const std::exception& e) {
        return {Kind::Failed, e.what()};
    } catch (...) {
        return {Kind::Failed, "an unknown exception"};
    }
}

void StorageFailure::log(RepeatLog& log, std::string_view what, std::size_t count) const {
    const KindText text = textOf(kind);
    if (text.logAs.empty()) {
        return;
    }
    // The first argument leaves out count and message: three lost replays give "replay(s) not
    // stored unavailable", then "replay(s) not stored (3): " and the message.
    log.report(std::string(what) + std::string(text.logAs),
               std::string(what) + (count > 1 ? " (" + std::to_string(count) + ")" : "") + ": " +
                   message);
}

Response StorageFailure::reply(unsigned version) const {
    const KindText text = textOf(kind);
    auto response = refusal(text.retryLater ? http::status::service_unavailable
                                            : http::status::internal_server_error,
                            text.reply, version, false);
    if (text.retryLater) {
        // In seconds, matching the "in a minute" of the texts.
        response.set(http::field::retry_after, "60");
    }
    return response;
}

} // namespace scores
