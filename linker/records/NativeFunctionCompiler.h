#pragma once
// The platform's CPU compiler driven for one native function: seed, outputs, code.

#include "linker/dyncl/CpuTarget.h"
#include "linker/dyncl/translation/FunctionUses.h"
#include "linker/passes/FunctionTable.h"

#include <array>
#include <cstdint>
#include <memory>

namespace Dyx::Vuv {
class ParameterBlockReader;
}

namespace Dyx::Linker::Detail {

class ParamCursor;
struct SeedPlan;

namespace DynCl {
class CompilerBase;
class FunctionContext;
} // namespace DynCl

// The CPU compiler of the link's platform for one native function: the node's seed, one
// or more outputs (a function or a constant each), then the code appended to the link's
// code piece at a multiple of 16 bytes.
class NativeFunctionCompiler
{
public:
    // SSE code for x86 hosts, NEON code for ARM64 hosts.
    NativeFunctionCompiler(DynCl::FunctionContext& context, DynCl::FunctionUses& uses);
    ~NativeFunctionCompiler();

    void applySeed(const ParamCursor& where, const SeedPlan& plan);
    void compileFunction(const Dyx::Vuv::ParameterBlockReader& function, uint32_t kind, uint32_t slot);
    void compileConstant(const std::array<uint32_t, 4>& lanes, uint32_t width, uint32_t slot);
    // The code piece and the offset of the function's code in it.
    FunctionPieceRef emitCode();

private:
    DynCl::FunctionContext& m_context;
    DynCl::ContextPair m_pair;
    DynCl::CpuTarget m_target;
    std::unique_ptr<DynCl::CompilerBase> m_compiler;
};

// The CPU target of a code-generation level: SSE4.1 word above bit 8, mode in the low byte.
DynCl::CpuTarget cpuTargetOfLevel(uint32_t codeGenLevel);

} // namespace Dyx::Linker::Detail
