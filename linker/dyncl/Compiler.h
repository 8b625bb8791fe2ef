#pragma once
// The compiler of one backend (`Compiler<Backend>`) and the backend traits it is made with.

#include "linker/dyncl/CompilerBase.h"
#include "linker/dyncl/CpuTarget.h"
#include "linker/dyncl/shaders/ShaderTarget.h"

#include <cstdint>

namespace Dyx::Linker::Detail::DynCl {

template <class Backend>
class Compiler;

// Backend traits: the descriptor a compiler of the backend is made with and the few facts
// and steps that differ per backend.
struct BackendSSE {
    using Descriptor = CpuTarget;

    static uint32_t registerCount(const CpuTarget& target);
    static uint32_t operationFlags(OpCode code);
    static bool available(const CpuTarget& target, OpCode code);
    static const CpuTarget* cpuTarget(const CpuTarget& target) { return &target; }
    // Register allocation and emission; returns the register demand (registers and spill slots).
    static uint32_t generateCode(Compiler<BackendSSE>& compiler, PieceWriter& code);
};

// The NEON backend: ARM64 code with Advanced SIMD for the NEON CPU engines (32 registers).
struct BackendNEON {
    using Descriptor = CpuTarget;

    static uint32_t registerCount(const CpuTarget& target);
    static uint32_t operationFlags(OpCode code);
    static bool available(const CpuTarget& target, OpCode code);
    static const CpuTarget* cpuTarget(const CpuTarget& target) { return &target; }
    static uint32_t generateCode(Compiler<BackendNEON>& compiler, PieceWriter& code);
};

// Direct3D 10/11 pixel shaders in their DXBC container (pixel processors of the D3D11
// engines).
struct BackendD3D1x {
    using Descriptor = ShaderTarget;

    static uint32_t registerCount(const ShaderTarget&) { return 4096; }
    static uint32_t operationFlags(OpCode code);
    static bool available(const ShaderTarget& target, OpCode code);
    static const CpuTarget* cpuTarget(const ShaderTarget&) { return nullptr; }
    // Register allocation and the blob; returns the registers used.
    static uint32_t generateCode(Compiler<BackendD3D1x>& compiler, PieceWriter& code);
};

// GLSL fragment shaders in the dynamic-code blob (pixel processors of the other GPU engines);
// the target's mode selects the Vulkan form (1) or the OpenGL 3 form (0).
struct BackendGLSL {
    using Descriptor = ShaderTarget;

    static uint32_t registerCount(const ShaderTarget& target);
    static uint32_t operationFlags(OpCode code);
    static bool available(const ShaderTarget& target, OpCode code);
    static const CpuTarget* cpuTarget(const ShaderTarget&) { return nullptr; }
    // Register allocation and the blob; returns the registers used.
    static uint32_t generateCode(Compiler<BackendGLSL>& compiler, PieceWriter& code);
};

// A compiler for one backend. The template only binds the backend's descriptor and its few
// fields; the work is in the non-template CompilerBase and in the backend's traits
// (members in Compiler.cpp, instantiated there for each backend).
template <class Backend>
class Compiler final : public CompilerBase
{
public:
    using Descriptor = typename Backend::Descriptor;

    Compiler(CompileUnit& unit, const ContextPair& context, uint32_t defaultWidth, const Descriptor& descriptor);

    void compileSeedConstant(int32_t value, bool replace) override;
    void compileSeedFunction(const Vuv::ParameterBlockReader& function, bool replace) override;
    void compileFunction(const Vuv::ParameterBlockReader& function, int32_t purpose, int32_t outputBase) override;
    void compileOutputConstant(const std::array<uint32_t, 4>& lanes, uint32_t width, uint32_t slot) override;
    void generateCode(PieceWriter& code) override;

    uint32_t operationFlags(OpCode code) const override;
    bool available(OpCode code) const override;
    const CpuTarget* cpuTarget() const override;
    bool gatherReadsIndexLane() const override;

    const Descriptor& descriptor() const { return *m_descriptor; }
    uint32_t registerCount() const { return m_registerCount; }

private:
    void startCompilation();

    const Descriptor* m_descriptor;
    bool m_generated = false;
    uint32_t m_registerCount;
};

extern template class Compiler<BackendSSE>;
extern template class Compiler<BackendD3D1x>;
extern template class Compiler<BackendNEON>;
extern template class Compiler<BackendGLSL>;

} // namespace Dyx::Linker::Detail::DynCl
