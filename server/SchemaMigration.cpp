// SPDX-License-Identifier: GPL-3.0-or-later
#include "server/SchemaMigration.h"

namespace scores {

// Runs the steps newer than the stored version in list order: a database at 2 skips steps 1 and 2
// and starts at 3.
void migrateSchema(const SchemaSteps& engine) {
    engine.runScript(VersionTableSql);
    const std::int64_t found = engine.readVersion();
    std::int64_t version = found;
    for (const Migration& step : migrations()) {
        if (step.version <= version) {
            continue;
        }
        engine.runScript(step.sql(engine.engine));
        if (step.sealsPasswords) {
            engine.sealPasswords();
        }
        // Moving this along also skips a later entry whose number is equal or lower.
        version = step.version;
    }
    // Reached only after every step has succeeded, since an exception leaves the loop first.
    if (version != found) {
        engine.writeVersion(version);
    }
}

} // namespace scores
