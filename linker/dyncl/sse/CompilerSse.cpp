// The SSE backend's traits: x86 code for the CPU engines.
#include "linker/dyncl/CompileUnit.h"
#include "linker/dyncl/Compiler.h"
#include "linker/dyncl/sse/SseCodeGeneration.h"
#include "linker/dyncl/sse/SseOperationFlags.h"

namespace Dyx::Linker::Detail::DynCl {

uint32_t BackendSSE::registerCount(const CpuTarget& target)
{
    return target.is64Bit() ? 16 : 8;
}

uint32_t BackendSSE::operationFlags(OpCode code)
{
    return sseOperationFlags(code);
}

bool BackendSSE::available(const CpuTarget& target, OpCode code)
{
    return sseAvailable(code, target.sse41 == 1);
}

uint32_t BackendSSE::generateCode(Compiler<BackendSSE>& compiler, PieceWriter& code)
{
    CompileUnit& unit = compiler.unit();
    X86Code x86;
    const SseCodeResult result = generateSseCode(
        SseCodeRequest{compiler.descriptor(), compiler.usageFlags(), compiler.defaultWidth()}, unit.operations,
        unit.constants, unit.registerPool, unit.moves, x86);
    appendX86Code(code, x86);
    return result.registerDemand;
}

} // namespace Dyx::Linker::Detail::DynCl
