// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "server/Schema.h"

#include <cstdint>
#include <functional>
#include <string_view>

namespace scores {

// What an engine supplies to migrateSchema(), each run inside the one
// transaction the engine holds (under its lock) around the call.
struct SchemaSteps {
    Engine engine;
    // Runs a script of one or more statements.
    std::function<void(std::string_view sql)> runScript;
    // The version in schema_version (0 when empty).
    std::function<std::int64_t()> readVersion;
    // Makes version the one row of schema_version.
    std::function<void(std::int64_t version)> writeVersion;
    // Seals every password hash that is still the wire hash.
    std::function<void()> sealPasswords;
};

// Brings the tables from the version they are at to the last of migrations(),
// creating schema_version when missing; writes the version only when it moved.
void migrateSchema(const SchemaSteps& engine);

} // namespace scores
