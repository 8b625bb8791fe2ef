#pragma once
// The variables a function reads and writes, replayed for every node reusing the function.

#include <cstdint>
#include <vector>

namespace Dyx::Linker::Detail::DynCl {

class FunctionContext;

// One variable access of a function: value is nonzero for a write, 0 for a read; slot is
// the variable's slot within its graph.
struct VariableAccess
{
    uint32_t value = 0;
    uint16_t slot = 0;

    bool operator==(const VariableAccess&) const = default;
};

// What a function reads and the variables it touches, filled while the function is
// written and replayed for every node that reuses the function.
struct FunctionUses
{
    std::vector<uint32_t> inputUids;
    std::vector<VariableAccess> variableAccesses;
};

// What the function compilers work through: the uses of the function being written and the
// context of the node it belongs to.
struct ContextPair
{
    FunctionUses* uses = nullptr;
    FunctionContext* context = nullptr;
};

} // namespace Dyx::Linker::Detail::DynCl

namespace Dyx::Linker::Detail {

// Appends uid to the uses' input list unless it equals the last element.
inline void appendIfNotLast(DynCl::FunctionUses& uses, uint32_t uid)
{
    if (uses.inputUids.empty() || uses.inputUids.back() != uid)
        uses.inputUids.push_back(uid);
}

} // namespace Dyx::Linker::Detail
