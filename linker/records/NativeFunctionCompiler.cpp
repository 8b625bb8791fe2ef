/*
 * Drives one backend compiler through a native function. The seed and the outputs are compiled
 * first, then emitCode has the compiler generate the code into the link's shared code piece and
 * hands back the place where it starts. The backend is chosen once in the constructor, and later
 * calls go through the common base.
 */
#include "linker/records/NativeFunctionCompiler.h"

#include "linker/core/LinkSettings.h"
#include "linker/dyncl/Compiler.h"
#include "linker/dyncl/translation/FunctionContext.h"
#include "linker/output/PieceWriter.h"
#include "linker/passes/PassContext.h"
#include "linker/records/FunctionWriter.h"
#include "linker/records/ParamCursor.h"
#include "package/io/assembly/ParameterBlockReader.h"

namespace Dyx::Linker::Detail {

// Level 0x0103 splits into 1 and 3.
DynCl::CpuTarget cpuTargetOfLevel(uint32_t codeGenLevel)
{
    return DynCl::CpuTarget{codeGenLevel >> 8, codeGenLevel & 0xFF};
}

// m_pair keeps the addresses of uses and context, so both must outlive this object.
NativeFunctionCompiler::NativeFunctionCompiler(DynCl::FunctionContext& context, DynCl::FunctionUses& uses)
    : m_context(context)
    , m_pair{&uses, &context}
    , m_target(cpuTargetOfLevel(context.pass->settings->codeGenLevel()))
{
    // ARM64 hosts (the NEON engine and the GPU engines' host side) run NEON code.
    if (isArm64Target(*context.pass->settings))
        m_compiler = std::make_unique<DynCl::Compiler<DynCl::BackendNEON>>(context.pass->compileUnit, m_pair, 1, m_target);
    else
        m_compiler = std::make_unique<DynCl::Compiler<DynCl::BackendSSE>>(context.pass->compileUnit, m_pair, 1, m_target);
}

NativeFunctionCompiler::~NativeFunctionCompiler() = default;

void NativeFunctionCompiler::applySeed(const ParamCursor& where, const SeedPlan& plan)
{
    // The compiler's flag says the opposite of the link's: replace = not inherit.
    if (plan.call == SeedPlan::Function) {
        // The plan holds a pointer into the data block while the cursor wants an offset, hence the
        // subtraction.
        Dyx::Vuv::ParameterBlockReader seed;
        readFunctionBlock(where.at(uint32_t(plan.function - m_context.data->data)), seed);
        m_compiler->compileSeedFunction(seed, !plan.inherit);
    } else if (plan.call == SeedPlan::Constant) {
        m_compiler->compileSeedConstant(int32_t(plan.value), !plan.inherit);
    }
}

void NativeFunctionCompiler::compileFunction(const Dyx::Vuv::ParameterBlockReader& function, uint32_t kind,
                                             uint32_t slot)
{
    m_compiler->compileFunction(function, int32_t(kind), int32_t(slot));
}

void NativeFunctionCompiler::compileConstant(const std::array<uint32_t, 4>& lanes, uint32_t width, uint32_t slot)
{
    m_compiler->compileOutputConstant(lanes, width, slot);
}

FunctionPieceRef NativeFunctionCompiler::emitCode()
{
    PassContext& pass = *m_context.pass;
    PieceWriter& code = pass.codeWriter;
    const uint32_t offset = uint32_t(code.position());
    m_compiler->generateCode(code);
    // At position 40 this gives 8 bytes, at 48 none: the outer remainder turns a full 16 into 0.
    // Code appended next then starts aligned.
    const uint64_t padding = (16 - code.position() % 16) % 16;
    code.reserve(padding);
    for (uint64_t i = 0; i < padding; ++i)
        code.put8(0);
    return FunctionPieceRef{pass.codePiece, offset};
}

} // namespace Dyx::Linker::Detail
