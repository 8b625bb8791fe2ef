#include "linker/dyncl/neon/NeonOperationFlags.h"

#include "linker/dyncl/OperationSet.h"
#include "linker/dyncl/sse/SseOperationFlags.h"

namespace Dyx::Linker::Detail::DynCl {

uint32_t neonOperationFlags(OpCode code)
{
    switch (code) {
    case OpCode::Sar:
    case OpCode::Shr:
    case OpCode::AsInt:
    case OpCode::AsFloat:
    case OpCode::Ln:
    case OpCode::Log2:
    case OpCode::Exp2:
    case OpCode::Sin:
    case OpCode::Cos:
    case OpCode::Atan2:
    case OpCode::Sample:
        return OpFlag::Unavailable;
    case OpCode::SelectItem:
    case OpCode::LoopBegin:
    case OpCode::LoopEnd:
        return OpFlag::SideEffect;
    default:
        break;
    }
    if (static_cast<uint32_t>(code) >= opCodeCount)
        return OpFlag::Unavailable;
    const OperationFacts& facts = operationFacts(code);
    return facts.definesValue ? factFlags(facts) : factFlags(facts) | OpFlag::SideEffect;
}

} // namespace Dyx::Linker::Detail::DynCl
