// The GLSL backend's traits: fragment shader text for the GPU engines other than Direct3D.
#include "linker/dyncl/CompileUnit.h"
#include "linker/dyncl/Compiler.h"
#include "linker/dyncl/shaders/GlslEmitter.h"
#include "linker/dyncl/shaders/ShaderOperationFlags.h"
#include "linker/dyncl/shaders/ShaderRegisterAllocator.h"
#include "linker/dyncl/sse/SseOperationFlags.h"

namespace Dyx::Linker::Detail::DynCl {

uint32_t BackendGLSL::registerCount(const ShaderTarget&)
{
    return 65536;
}

uint32_t BackendGLSL::operationFlags(OpCode code)
{
    return glslOperationFlags(code);
}

bool BackendGLSL::available(const ShaderTarget&, OpCode code)
{
    return !(glslOperationFlags(code) & OpFlag::Unavailable);
}

uint32_t BackendGLSL::generateCode(Compiler<BackendGLSL>& compiler, PieceWriter& code)
{
    CompileUnit& unit = compiler.unit();
    const uint32_t registers = allocateShaderRegisters(unit, glslOperationFlags);
    writeGlslBlob(compiler.descriptor(), unit, registers, compiler.usageFlags(), code);
    return registers;
}

} // namespace Dyx::Linker::Detail::DynCl
