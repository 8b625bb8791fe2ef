// The NEON backend's traits: ARM64 code for the NEON CPU engines.
#include "linker/dyncl/CompileUnit.h"
#include "linker/dyncl/Compiler.h"
#include "linker/dyncl/neon/NeonCodeGeneration.h"
#include "linker/dyncl/neon/NeonOperationFlags.h"
#include "linker/dyncl/neon/NeonRegisterAllocator.h"
#include "linker/dyncl/sse/SseOperationFlags.h"

namespace Dyx::Linker::Detail::DynCl {

uint32_t BackendNEON::registerCount(const CpuTarget&)
{
    return neonRegisterCount;
}

uint32_t BackendNEON::operationFlags(OpCode code)
{
    return neonOperationFlags(code);
}

bool BackendNEON::available(const CpuTarget&, OpCode code)
{
    return !(neonOperationFlags(code) & OpFlag::Unavailable);
}

uint32_t BackendNEON::generateCode(Compiler<BackendNEON>& compiler, PieceWriter& code)
{
    CompileUnit& unit = compiler.unit();
    NeonCode words;
    const NeonCodeResult result =
        generateNeonCode(compiler.usageFlags(), unit.operations, unit.registerPool, unit.moves, words);
    appendNeonCode(code, words);
    return result.registerDemand;
}

} // namespace Dyx::Linker::Detail::DynCl
