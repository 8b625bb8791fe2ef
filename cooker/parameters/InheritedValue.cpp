/*
 * Scans a map for a Volatile program and stops at the first; constant values never make it stale.
 */
#include "cooker/parameters/InheritedValue.h"

namespace Zelk::Cooker::Detail {

bool isStale(const InheritedValueMap& values)
{
    for (const auto& [identifier, value] : values)
        if (value.program && (value.program->flags & DynamicProgram::Volatile))
            return true;
    return false;
}

} // namespace Zelk::Cooker::Detail
