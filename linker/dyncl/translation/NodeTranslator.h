#pragma once

// The translation of one function graph into operations, shared by NodeTranslation.cpp
// (node kinds, loops, variables, branches) and RandomAndSampling.cpp (random numbers and
// texture sampling). Internal to the compiler.

#include "linker/dyncl/translation/Lowering.h"

#include <cstdint>
#include <map>
#include <vector>

namespace Dyx::Vuv {
class ParameterBlockReader;
struct ParameterEntry;
} // namespace Dyx::Vuv

namespace Dyx::Linker::Detail::DynCl {

class CompilerBase;
struct ComponentEntry;
struct ComponentGroup;

class NodeTranslator
{
public:
    NodeTranslator(CompilerBase& compiler, const Vuv::ParameterBlockReader& function);

    void run();

private:
    enum class LoopState : uint8_t { Pending, Open, Closed };
    struct Loop {
        uint32_t first;   // lowest node index of the body
        uint32_t last;    // the loop node
        LoopState state;
    };

    void numberStateVariables();
    void translateEntry(ComponentEntry& entry);
    uint32_t lowerNode(ComponentEntry& entry, const Vuv::ParameterEntry& node, uint32_t component);
    void openLoops(uint32_t nodeIndex);
    void closeLoop(uint32_t nodeIndex);
    void breakOutOfLoop(uint32_t condition, uint32_t nodeIndex);

    uint32_t in(const ComponentEntry& entry, uint32_t k);
    uint32_t readParameter(const Vuv::ParameterEntry& node, uint32_t uid, uint32_t component);
    uint32_t accessVariable(ComponentEntry& entry, const Vuv::ParameterEntry& node, uint32_t slotClass, bool write);
    uint32_t branchMask(const ComponentEntry& entry);
    uint32_t arithmetic(const Vuv::ParameterEntry& node, ComponentEntry& entry);
    uint32_t quotientOrRemainder(const Vuv::ParameterEntry& node, uint32_t a, uint32_t b);
    uint32_t integerMultiply(uint32_t a, uint32_t b);
    uint32_t arcTangent(uint32_t x, uint32_t y);
    uint32_t crossProduct(const ComponentEntry& entry, const Vuv::ParameterEntry& node, uint32_t component);
    uint32_t tangent(uint32_t angle);
    uint32_t polar(ComponentEntry& entry, uint32_t component);
    bool lacksSinCos() const;
    // The value class of selects and exponentials on typed backends (0 elsewhere).
    uint32_t typedClass(const Vuv::ParameterEntry& node) const;

    // Random numbers and texture sampling (RandomAndSampling.cpp).
    void initRandomState(uint32_t stateVariable);
    uint32_t randomValue(const ComponentEntry& entry, uint32_t scale);
    uint32_t sampledComponent(ComponentEntry& entry, const Vuv::ParameterEntry& node, uint32_t component);
    uint32_t sampleTexture(ComponentGroup& group, const Vuv::ParameterEntry& node);
    // Gray texels widened to four components, or a colour texel averaged to one.
    uint32_t adjustSampledTexel(uint32_t texel, const ComponentGroup& group, bool color);
    uint32_t fetchTexelsFiltered(uint32_t coordinates, bool color, uint32_t format, bool bilinear, bool clamped);
    uint32_t fetchTexel(uint32_t offsets, uint32_t lane, bool color, uint32_t format);

    CompilerBase& m_compiler;
    Lowering m_lower;
    const Vuv::ParameterBlockReader& m_function;
    std::vector<Loop> m_loops;                 // in opening order: outer loops first
    std::map<uint32_t, uint32_t> m_loopCounters; // loop node -> counter state variable
};

} // namespace Dyx::Linker::Detail::DynCl
