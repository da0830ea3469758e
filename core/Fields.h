// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <string>

namespace core {

// Visits the plain fields of a form and its parts, each by name, always in
// the same order: a record of a run saves and restores them without
// knowing them one by one.
class FieldVisitor {
public:
    virtual ~FieldVisitor() = default;
    virtual void field(const char* name, bool& value) = 0;
    virtual void field(const char* name, std::int32_t& value) = 0;
    virtual void field(const char* name, double& value) = 0;
    virtual void field(const char* name, std::string& value) = 0;
};

} // namespace core
