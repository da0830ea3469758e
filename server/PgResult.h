// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "server/PgFailure.h"
#include "server/StorageRules.h"

#include <memory>
#include <string>

struct pg_result;

namespace scores {

// Owns a result of libpq's; clears it when it goes.
struct PgResultClear {
    void operator()(pg_result* result) const;
};
using PgResultPtr = std::unique_ptr<pg_result, PgResultClear>;

// The rows of a result, each column as bytes (bytea unescaped), NULL as nullopt.
SqlResult decoded(const pg_result* result);

// One bytea cell, unescaped.
std::string byteaAt(const pg_result* result, int row, int column);

// What a failed result means for its batch.
Failure failureOf(const pg_result* result);

} // namespace scores
