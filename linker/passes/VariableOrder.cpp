/*
 * Replays the recorded uses of a function for the current node, in their recorded order. The
 * variable table holds the last writer of each slot, with 0xFFFFFFFF for none, and a read turns
 * that writer into a dependency.
 */
#include "linker/dyncl/translation/FunctionContext.h"
#include "linker/passes/PassContext.h"

namespace Dyx::Linker::Detail::DynCl {

void FunctionContext::recordFunctionUses(const FunctionUses& uses)
{
    for (uint32_t uid : uses.inputUids)
        recordInputUse(uid);
    for (const VariableAccess& access : uses.variableAccesses)
        accessVariable(access.value != 0, access.slot);
}

void FunctionContext::accessVariable(bool isWrite, uint16_t slot)
{
    VariableTable& table = *variables;
    if (isWrite) {
        if (slot >= table.size())
            table.resize(size_t(slot) + 1, 0xFFFFFFFF);
        table[slot] = globalIndex();
        return;
    }
    if (slot >= table.size() || table[slot] == 0xFFFFFFFF) {
        pass->settings->addMessage(0, VariableGetBeforeSet,
                                   "variable GET before being SET, possible cache injection issue");
        return;
    }
    // A node reading back what it wrote itself needs no dependency on itself: the engine
    // would see a cycle.
    const uint32_t writer = table[slot];
    // Only the last dependency is compared, so reads from writers 3, 3, 5, 3 append 3, 5, 3.
    if (writer != globalIndex() && (dependencies->empty() || dependencies->back() != writer))
        dependencies->push_back(writer);
}

} // namespace Dyx::Linker::Detail::DynCl
