#pragma once

#include <string_view>
#include <vector>

namespace scores {

enum class Engine { Sqlite, Postgres };

// One step of the schema, in each engine's dialect. Both engines run the same
// steps in the same order from the version they find in schema_version (0 when
// the table is missing: a new database, or one made before versions were kept).
struct Migration {
    int version;
    std::string_view sqlite;
    std::string_view postgres;
    // After the SQL: seal every password hash that is still the wire hash.
    bool sealsPasswords = false;

    std::string_view sql(Engine engine) const {
        return engine == Engine::Sqlite ? sqlite : postgres;
    }
};

const std::vector<Migration>& migrations();

// Creates schema_version when missing; the one statement both engines run first.
inline constexpr std::string_view VersionTableSql =
    "CREATE TABLE IF NOT EXISTS schema_version (version INTEGER NOT NULL)";
inline constexpr std::string_view ReadVersionSql =
    "SELECT COALESCE(MAX(version), 0) FROM schema_version";

} // namespace scores
