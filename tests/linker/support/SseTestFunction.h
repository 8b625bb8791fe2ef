#pragma once

// A function of the SSE backend built operation by operation through the compiler's own
// appenders, compiled, checked with the structural verifier and made executable.

#include "linker/dyncl/CompileUnit.h"
#include "linker/dyncl/Compiler.h"
#include "linker/dyncl/sse/SseCodeGeneration.h"
#include "tests/linker/support/SseExecutionHarness.h"
#include "tests/linker/support/X86StructuralVerifier.h"

#include <memory>
#include <string>
#include <vector>

namespace Dyx::Linker::Detail::DynCl {

class SseTestFunction
{
public:
    SseTestFunction(uint32_t mode, uint32_t sse41)
        : m_target{sse41, mode}, m_compiler(m_unit, ContextPair{}, 1, m_target)
    {
    }

    CompilerBase& c() { return m_compiler; }
    CompileUnit& unit() { return m_unit; }
    const CpuTarget& target() const { return m_target; }

    // Allocation and emission with the compiler's usage flags plus extraUsage; the
    // structural problems of the code (none expected) are kept in problems().
    const X86Code& compile(uint32_t extraUsage = 0)
    {
        m_code = X86Code();
        m_result = generateSseCode(SseCodeRequest{m_target, m_compiler.usageFlags() | extraUsage, 1}, m_unit.operations,
                                   m_unit.constants, m_unit.registerPool, m_unit.moves, m_code);
        m_problems = verifyX86Function(m_code.bytes(), {m_target.mode, m_target.sse41 == 1, m_result.frameBytes});
        return m_code;
    }
    const SseCodeResult& result() const { return m_result; }
    const std::vector<std::string>& problems() const { return m_problems; }
    std::unique_ptr<SseExecutable> executable(const SseSlotLayout& layout = {}) const
    {
        return std::make_unique<SseExecutable>(m_code, m_unit.constants, layout);
    }

private:
    CompileUnit m_unit;
    CpuTarget m_target;
    Compiler<BackendSSE> m_compiler;
    X86Code m_code;
    SseCodeResult m_result;
    std::vector<std::string> m_problems;
};

} // namespace Dyx::Linker::Detail::DynCl
