/*
 * Prepares one operation for register allocation, resetting its registers and moving the use
 * cursors that tell where a value is read next.
 */
#include "linker/dyncl/AllocationStep.h"

#include "linker/dyncl/sse/SseOperationFlags.h"

#include <stdexcept>
#include <string>

namespace Dyx::Linker::Detail::DynCl {

bool beginAllocationStep(std::vector<Operation>& ops, uint32_t index, uint32_t flags, const char* backend)
{
    Operation& r = ops[index];
    if (flags & OpFlag::Unavailable) {
        throw std::logic_error(std::string(backend) + " register allocation: operation code " +
                               std::to_string(r.opcode) + " is not available on this backend");
    }
    // Cleared before the early return, so a load without code keeps no old register either.
    r.destRegister = noOperation;
    r.sourceRegister = {noOperation, noOperation, noOperation};
    r.location = noOperation;
    if (r.code() == OpCode::Load && r.lastUse == noOperation) {
        r.flags |= RecordFlag::NoCode;
        return false;
    }
    r.useCursor = r.firstUse;
    for (uint32_t k = 0; k < 3; ++k) {
        // If two slots name the same operand, the later slot's next use stands.
        if ((flags & (OpFlag::ReadsOperand0 << k)) && r.operand[k] != noOperation)
            ops[r.operand[k]].useCursor = r.nextUse[k];
    }
    return true;
}

} // namespace Dyx::Linker::Detail::DynCl
