#pragma once
// The compiler's target-independent part: operation list, constant caches, operation appenders.

#include "linker/dyncl/translation/ComponentGraph.h"
#include "linker/dyncl/translation/FunctionUses.h"
#include "linker/dyncl/OpCode.h"
#include "linker/dyncl/Operation.h"
#include "linker/dyncl/sse/SseMemoryOperands.h"

#include <array>
#include <cstdint>

namespace Dyx::Vuv {
class ParameterBlockReader;
}

namespace Dyx::Linker::Detail {
class PieceWriter;
}

namespace Dyx::Linker::Detail::DynCl {

class CompileUnit;
struct CpuTarget;

// Usage flags a compilation collects for its emitter.
namespace Usage {
inline constexpr uint32_t Constants = 0x1;     // a constant entry was created
inline constexpr uint32_t Random = 0x40;       // set together with Slots
inline constexpr uint32_t Slots = 0x80;        // a parameter, input or state variable is read
inline constexpr uint32_t Loop = 0x100;
inline constexpr uint32_t LoopCounter = 0x180; // a loop keeps an iteration counter
} // namespace Usage

// The target-independent part of the dynamic code compiler: the operation list of the
// shared compile unit, the special-value and constant caches, and the appenders that the
// translation, lowering, random and sampling code build operations with. A backend derives
// through Compiler<Backend> (Compiler.h) and implements the five entry points.
class CompilerBase
{
public:
    static constexpr uint32_t specialValueCount = 57;

    CompilerBase(CompileUnit& unit, const ContextPair& context, uint32_t defaultWidth);
    CompilerBase(const CompilerBase&) = delete;
    CompilerBase& operator=(const CompilerBase&) = delete;
    virtual ~CompilerBase();

    // Entry points, in slot order.
    // Adds (or with replace sets) the seed: MemSeed slot 0 += value.
    virtual void compileSeedConstant(int32_t value, bool replace) = 0;
    // The same with the value of a one-component function.
    virtual void compileSeedFunction(const Vuv::ParameterBlockReader& function, bool replace) = 0;
    // Output component j goes to MemOutput slot outputBase + j.
    virtual void compileFunction(const Vuv::ParameterBlockReader& function, int32_t purpose, int32_t outputBase) = 0;
    virtual void compileOutputConstant(const std::array<uint32_t, 4>& lanes, uint32_t width, uint32_t slot) = 0;
    // Register allocation and emission of everything compiled so far into the code piece.
    virtual void generateCode(PieceWriter& code) = 0;

    // Backend facts for translations and lowerings.
    // The backend's operation flag word of a code (OpFlag of SseOperationFlags.h).
    virtual uint32_t operationFlags(OpCode code) const = 0;
    // Whether the backend emits the code itself (not unavailable, SSE4.1 when needed).
    virtual bool available(OpCode code) const = 0;
    // The CPU target of the SSE and Neon backends; null on shader backends.
    virtual const CpuTarget* cpuTarget() const = 0;
    // Whether a Gather reads the index lane its immediate names (NEON) rather than lane 0.
    virtual bool gatherReadsIndexLane() const { return false; }
    // Shader backends (D3D1x, GLSL) declare every slot and parameter a function touches in
    // the unit's slot table; the CPU backends address memory directly.
    bool shaderBackend() const { return cpuTarget() == nullptr; }
    // Typed lanes (GLSL): values carry a class, and bit casts are operations of their own.
    bool typedValues() const { return available(OpCode::AsInt); }
    // Claims (row, column) of the slot table on shader backends; nothing elsewhere.
    void claimSlot(uint32_t row, uint32_t column, uint32_t first, uint32_t second, uint16_t flags);

    // Appenders. Every one returns the index of the operation holding the value.
    uint32_t appendOperation(OpCode code, uint32_t width, uint32_t operand0 = noOperation,
                             uint32_t operand1 = noOperation, uint32_t operand2 = noOperation,
                             uint32_t immediate = 0, uint32_t flags = 0);
    uint32_t loadSlot(uint32_t width, MemoryKind kind, uint32_t slot, uint32_t flags = 0);
    uint32_t storeSlot(uint32_t width, MemoryKind kind, uint32_t value, uint32_t slot);
    uint32_t zeroValue();
    uint32_t allOnesValue();
    // Cached load of built-in constant k, widened to at least width.
    uint32_t namedConstant(uint32_t k, uint32_t width);
    // A constant vector (raw bits; lanes beyond width repeat cyclically): built-in constants
    // for 0, 0.25, 0.5, 1 and 2 splats, else a (reused) constant entry.
    uint32_t constantVector(const std::array<uint32_t, 4>& lanes, uint32_t width);
    uint32_t splatConstant(uint32_t bits, uint32_t width);
    // A literal of an assembly value type: booleans become masks, integers floats outside
    // value-only mode.
    uint32_t literalConstant(const uint32_t* bits, uint32_t typeCode, uint32_t width);
    // The value feeding input k of an entry; the zero value when unconnected.
    uint32_t operandValue(const ComponentEntry& entry, uint32_t k);

    // Empties the caches and the unit's work lists; constant entries made before stay but
    // are not reused.
    void resetState();
    // Loop scopes: constants used inside a loop body are loaded inside it.
    void restartConstantScope();

    CompileUnit& unit() { return m_unit; }
    const CompileUnit& unit() const { return m_unit; }
    const ContextPair& context() const { return m_context; }
    uint32_t defaultWidth() const { return m_defaultWidth; }
    uint32_t usageFlags() const { return m_usageFlags; }
    void addUsage(uint32_t bits) { m_usageFlags |= bits; }
    uint32_t& loopDepth() { return m_loopDepth; }
    uint64_t& pendingLoops() { return m_pendingLoops; }
    // Numbers the function's state variables (random state, loop counters) from 0.
    uint32_t newStateVariable() { return m_stateVariables++; }
    uint32_t stateVariableCount() const { return m_stateVariables; }
    // Texture descriptors of the function context (sampling nodes); empty by default.
    const TextureView& textures() const { return m_textures; }
    void setTextures(const TextureView& textures) { m_textures = textures; }
    uint32_t registerDemand() const { return m_registerDemand; }

protected:
    // FunctionState for a translation; resets the component groups.
    void beginFunction(uint32_t purpose, uint32_t outputBase, bool valueOnly);
    // value (+ the current seed unless replace) stored to MemSeed slot 0.
    void storeSeed(uint32_t value, bool replace);
    // The shared bodies of the entry points (the function translation is the backend's).
    void seedConstant(int32_t value, bool replace);
    // After a seed function's translation: its output value becomes the seed.
    void seedFromTranslation(bool replace);
    void outputConstant(const std::array<uint32_t, 4>& lanes, uint32_t width, uint32_t slot);
    // Clears what a second generateCode must not see of the first.
    void clearEmitterWords();
    uint32_t specialMask(uint32_t entry, OpCode code);

    CompileUnit& m_unit;
    ContextPair m_context;
    uint32_t m_defaultWidth;
    std::array<uint32_t, specialValueCount> m_special{};
    uint32_t m_poolSearchStart = 0;
    uint32_t m_registerDemand = 0;   // high-water mark of registers and spill slots
    uint32_t m_usageFlags = 0;
    uint32_t m_loopDepth = 0;
    uint64_t m_pendingLoops = 0;
    uint32_t m_stateVariables = 0;
    TextureView m_textures;
};

} // namespace Dyx::Linker::Detail::DynCl
