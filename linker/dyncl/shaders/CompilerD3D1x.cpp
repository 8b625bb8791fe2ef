// The D3D1x backend's traits: pixel shaders for the Direct3D 10/11 engines.
#include "linker/dyncl/CompileUnit.h"
#include "linker/dyncl/Compiler.h"
#include "linker/dyncl/shaders/ShaderOperationFlags.h"
#include "linker/dyncl/shaders/DxbcEmitter.h"
#include "linker/dyncl/translation/FunctionContext.h"
#include "linker/dyncl/shaders/ShaderRegisterAllocator.h"
#include "linker/dyncl/sse/SseOperationFlags.h"
#include "linker/passes/PassContext.h"

#include <algorithm>

namespace Dyx::Linker::Detail::DynCl {

uint32_t BackendD3D1x::operationFlags(OpCode code)
{
    return d3d1xOperationFlags(code);
}

bool BackendD3D1x::available(const ShaderTarget&, OpCode code)
{
    return !(d3d1xOperationFlags(code) & OpFlag::Unavailable);
}

uint32_t BackendD3D1x::generateCode(Compiler<BackendD3D1x>& compiler, PieceWriter& code)
{
    CompileUnit& unit = compiler.unit();
    DxbcBlobRequest request;
    request.registerCount = allocateShaderRegisters(unit, &d3d1xOperationFlags);
    request.usageFlags = compiler.usageFlags();
    // Textures t0 .. t(n - 1): the node's sampled inputs, or without a node every slot sampled.
    const FunctionContext* context = compiler.context().context;
    if (context && context->scratch) {
        request.textureCount = uint32_t(context->scratch->samplerOrder.size());
    } else {
        for (const Operation& op : unit.operations)
            if (op.code() == OpCode::Sample)
                request.textureCount = std::max(request.textureCount, op.immediate + 1);
    }
    DxbcEmitter emitter(unit, request);
    for (const Operation& op : unit.operations)
        if (!(op.flags & RecordFlag::NoCode))
            emitter.emit(op);
    emitter.finish(code);
    return request.registerCount;
}

} // namespace Dyx::Linker::Detail::DynCl
