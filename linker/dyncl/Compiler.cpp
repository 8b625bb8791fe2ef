/*
 * Drives the compile-then-emit cycle of one backend over the shared CompileUnit. Several compile
 * calls may append operations before one generateCode hands the accumulated list to the backend's
 * traits. The m_generated flag separates the cycles: the first compile call after an emission
 * empties the operations and caches, while the constant entries stay for the link's pool.
 */
#include "linker/dyncl/Compiler.h"

#include "linker/dyncl/CompileUnit.h"
#include "linker/dyncl/translation/NodeTranslation.h"

#include <algorithm>
#include <type_traits>

namespace Dyx::Linker::Detail::DynCl {

template <class Backend>
Compiler<Backend>::Compiler(CompileUnit& unit, const ContextPair& context, uint32_t defaultWidth,
                            const Descriptor& descriptor)
    : CompilerBase(unit, context, defaultWidth)
    , m_descriptor(&descriptor)
    , m_registerCount(Backend::registerCount(descriptor))
{
}

template <class Backend>
void Compiler<Backend>::startCompilation()
{
    // A compilation after generateCode is a new function: it must not see the operations
    // and caches of the one already emitted.
    if (!m_generated)
        return;
    clearEmitterWords();
    resetState();
    m_generated = false;
}

template <class Backend>
void Compiler<Backend>::compileSeedConstant(int32_t value, bool replace)
{
    startCompilation();
    seedConstant(value, replace);
}

template <class Backend>
void Compiler<Backend>::compileSeedFunction(const Vuv::ParameterBlockReader& function, bool replace)
{
    startCompilation();
    // Value-only mode keeps integer literals as raw integers, which suits the integer add in
    // storeSeed. The translation has to finish before seedFromTranslation, which reads the last
    // component of its order.
    beginFunction(0, 0, true);
    translateFunction(*this, function);
    seedFromTranslation(replace);
}

template <class Backend>
void Compiler<Backend>::compileFunction(const Vuv::ParameterBlockReader& function, int32_t purpose, int32_t outputBase)
{
    startCompilation();
    beginFunction(static_cast<uint32_t>(purpose), static_cast<uint32_t>(outputBase), false);
    translateFunction(*this, function);
}

template <class Backend>
void Compiler<Backend>::compileOutputConstant(const std::array<uint32_t, 4>& lanes, uint32_t width, uint32_t slot)
{
    startCompilation();
    outputConstant(lanes, width, slot);
}

template <class Backend>
void Compiler<Backend>::generateCode(PieceWriter& code)
{
    // A repeated call with no compile in between drops the list already emitted, so the backend
    // then starts from an empty one.
    if (m_generated) {
        clearEmitterWords();
        resetState();
    }
    m_registerDemand = std::max(m_registerDemand, Backend::generateCode(*this, code));
    m_generated = true;
}

template <class Backend>
uint32_t Compiler<Backend>::operationFlags(OpCode code) const
{
    return Backend::operationFlags(code);
}

template <class Backend>
bool Compiler<Backend>::available(OpCode code) const
{
    return Backend::available(*m_descriptor, code);
}

template <class Backend>
const CpuTarget* Compiler<Backend>::cpuTarget() const
{
    return Backend::cpuTarget(*m_descriptor);
}

template <class Backend>
bool Compiler<Backend>::gatherReadsIndexLane() const
{
    return std::is_same_v<Backend, BackendNEON>;
}

// The header declares these instantiations extern and the member bodies are visible only here, so
// a new backend needs a line in both places.
template class Compiler<BackendSSE>;
template class Compiler<BackendD3D1x>;
template class Compiler<BackendNEON>;
template class Compiler<BackendGLSL>;

} // namespace Dyx::Linker::Detail::DynCl
