#include "linker/dyncl/shaders/ShaderOperationFlags.h"

#include "linker/dyncl/OperationSet.h"
#include "linker/dyncl/sse/SseOperationFlags.h"

#include <algorithm>
#include <span>

namespace Dyx::Linker::Detail::DynCl {

namespace {

struct ShaderCodeLists {
    std::span<const uint8_t> unavailable;
    std::span<const uint8_t> folded;
};

// Both shader backends reorder the same commutative codes.
constexpr uint8_t shaderCommutativeCodes[] = {23, 25, 26, 33, 35, 46, 49, 50, 51, 56, 62, 63};

bool shaderCodeListed(std::span<const uint8_t> codes, uint32_t code)
{
    return std::find(codes.begin(), codes.end(), code) != codes.end();
}

uint32_t shaderOperationFlags(OpCode code, const ShaderCodeLists& lists)
{
    const auto index = static_cast<uint32_t>(code);
    if (index >= opCodeCount || shaderCodeListed(lists.unavailable, index))
        return OpFlag::Unavailable;
    uint32_t flags = factFlags(operationFacts(code));
    if (code == OpCode::Store || code == OpCode::BreakIfNonZero || code == OpCode::LoopBegin ||
        code == OpCode::LoopEnd)
        flags |= OpFlag::SideEffect;
    if (shaderCodeListed(lists.folded, index))
        flags |= OpFlag::NoCode;
    if (shaderCodeListed(shaderCommutativeCodes, index))
        flags |= OpFlag::Commutative;
    return flags;
}

} // namespace

uint32_t d3d1xOperationFlags(OpCode code)
{
    static constexpr uint8_t unavailable[] = {5,  6,  7,  10, 11, 12, 13, 20, 21, 22, 24,
                                              31, 32, 37, 38, 43, 47, 48, 64, 65, 66, 67};
    static constexpr uint8_t folded[] = {0, 1, 14, 44, 45};
    return shaderOperationFlags(code, {unavailable, folded});
}

uint32_t glslOperationFlags(OpCode code)
{
    static constexpr uint8_t unavailable[] = {4,  5,  6,  7,  9,  10, 11, 12, 13, 15, 16,
                                              18, 20, 21, 22, 37, 48, 64, 65, 66, 67};
    static constexpr uint8_t folded[] = {0, 1, 14};
    return shaderOperationFlags(code, {unavailable, folded});
}

} // namespace Dyx::Linker::Detail::DynCl
