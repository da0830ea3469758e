// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "server/Storage.h"

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// The storage's calls waited for on the caller's thread, for tests and
// benchmarks; the server itself never waits for them.

// How long a waited call gives the database.
inline constexpr std::chrono::milliseconds SyncBound{4500};

// Throws what the storage fails with.
std::vector<scores::RecordOutcome>
recordSync(scores::Storage& storage, const std::vector<const scores::SubmissionRequest*>& batch,
           std::int64_t unixMs);
scores::Leaderboard leaderboardSync(scores::Storage& storage, scores::BoardQuery query);
std::vector<scores::ReplayOutcome> storeReplaysSync(scores::Storage& storage,
                                                    std::vector<scores::ReplayUpload> uploads,
                                                    std::int64_t unixMs);
std::optional<scores::StoredReplay> replaySync(scores::Storage& storage, std::string digest);
