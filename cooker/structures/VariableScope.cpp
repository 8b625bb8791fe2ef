#include "cooker/structures/VariableScope.h"

#include "cooker/structures/TypeCodes.h"

#include <algorithm>

namespace Zelk::Cooker::Detail {

void VariableScope::attachParent(VariableScope* scope, bool isolate)
{
    if (parent)
        return;
    parent = scope;
    isolating = isolate;
}

VariableSlot* lookupVariable(VariableScope* innermost, const std::string& name, std::uint32_t typeCode)
{
    std::uint16_t next = 0;
    bool reachable = true;
    for (VariableScope* scope = innermost; scope; scope = scope->parent) {
        next = std::max(next, scope->slotCount);
        auto it = scope->entries.find(name);
        if (it != scope->entries.end())
            return typeCode == 0 || reachable ? &it->second : nullptr;
        if (scope->isolating)
            reachable = false;
    }
    if (typeCode == 0 || !innermost)
        return nullptr;
    VariableSlot& slot = innermost->entries[name];
    slot.slot = next;
    slot.type = typeCode;
    innermost->slotCount = static_cast<std::uint16_t>(next + componentCount(typeCode));
    return &slot;
}

} // namespace Zelk::Cooker::Detail
