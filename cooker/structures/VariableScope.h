#pragma once
// Named variables of function graphs with their register slots, in chained scopes.

#include "cooker/structures/ParamValue.h"

#include <cstdint>
#include <map>
#include <string>

namespace Zelk::Cooker::Detail {

// One named variable of a scope: its first register slot and its type.
struct VariableSlot
{
    std::uint32_t slot = 0; // a 16-bit slot number
    std::uint32_t type = 0;
    ParamValue value;
    std::uint64_t extra = 0;
    bool known = false; // value holds the variable's value at cook time
};

// Named variables with slot numbers, chained to an enclosing scope. Slots are numbered
// across the whole chain, so an inner variable never reuses a slot of an outer scope.
struct VariableScope
{
    std::map<std::string, VariableSlot> entries;
    VariableScope* parent = nullptr;
    std::uint16_t slotCount = 0;
    // Typed requests made from inner scopes do not reach past this scope.
    bool isolating = false;

    // The first attachment wins: a scope that has a parent keeps it and its flag.
    void attachParent(VariableScope* scope, bool isolate);
};

// Finds the variable named name from the innermost scope outwards. Type code 0 asks for a
// pure lookup. A typed request does not reach past an isolating scope (null then, nothing
// declared); when the name is nowhere it declares the variable in the innermost scope on
// the next free slot of the chain.
VariableSlot* lookupVariable(VariableScope* innermost, const std::string& name, std::uint32_t typeCode);

} // namespace Zelk::Cooker::Detail
