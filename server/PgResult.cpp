// SPDX-License-Identifier: GPL-3.0-or-later
#include "server/PgResult.h"

#include "server/DbLog.h"

#include <libpq-fe.h>

namespace scores {

namespace {

// Turns libpq results into SqlResult rows and Failure values that hold their own copies, so they
// outlive the PGresult. Values are read as text, and bytea columns, known by their type's Oid, are
// unescaped into raw bytes.
constexpr Oid ByteaOid = 17;

std::string unescaped(const char* value) {
    std::size_t size = 0;
    unsigned char* raw = PQunescapeBytea(reinterpret_cast<const unsigned char*>(value), &size);
    // Built with the size, since the bytes may include zeros; libpq allocated raw, so PQfreemem
    // releases it.
    std::string out(reinterpret_cast<const char*>(raw), size);
    PQfreemem(raw);
    return out;
}

std::optional<std::string> cell(const PGresult* result, int row, int column) {
    // Tested first because PQgetvalue gives an empty string for a null too.
    if (PQgetisnull(result, row, column) != 0) {
        return std::nullopt;
    }
    const char* value = PQgetvalue(result, row, column);
    if (PQftype(result, column) != ByteaOid) {
        return std::string(value, PQgetlength(result, row, column));
    }
    return unescaped(value);
}

} // namespace

void PgResultClear::operator()(pg_result* result) const {
    PQclear(result);
}

SqlResult decoded(const PGresult* result) {
    SqlResult out;
    const int rows = PQntuples(result);
    const int columns = PQnfields(result);
    for (int r = 0; r < rows; ++r) {
        SqlRow row;
        for (int c = 0; c < columns; ++c) {
            row.push_back(cell(result, r, c));
        }
        out.rows.push_back(std::move(row));
    }
    return out;
}

std::string byteaAt(const PGresult* result, int row, int column) {
    return unescaped(PQgetvalue(result, row, column));
}

Failure failureOf(const PGresult* result) {
    const char* code = PQresultErrorField(result, PG_DIAG_SQLSTATE);
    // Without an SQLSTATE the empty code matches no prefix, so the kind is Error.
    return failureOf(code != nullptr ? code : "", oneLine(PQresultErrorMessage(result)));
}

} // namespace scores
