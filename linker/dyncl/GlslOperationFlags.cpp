#include "linker/dyncl/GlslOperationFlags.h"

#include "linker/dyncl/OperationSet.h"
#include "linker/dyncl/SseOperationFlags.h"

#include <algorithm>
#include <array>

namespace Dyx::Linker::Detail::DynCl {

namespace {

constexpr std::array<uint8_t, 21> glslUnavailableCodes = {4,  5,  6,  7,  9,  10, 11, 12, 13, 15, 16,
                                                          18, 20, 21, 22, 37, 48, 64, 65, 66, 67};
constexpr std::array<uint8_t, 3> glslFoldedCodes = {0, 1, 14};
constexpr std::array<uint8_t, 12> glslCommutativeCodes = {23, 25, 26, 33, 35, 46, 49, 50, 51, 56, 62, 63};

template <std::size_t N>
bool glslListed(const std::array<uint8_t, N>& codes, uint32_t code)
{
    return std::find(codes.begin(), codes.end(), code) != codes.end();
}

} // namespace

uint32_t glslOperationFlags(OpCode code)
{
    const auto index = static_cast<uint32_t>(code);
    if (index >= opCodeCount || glslListed(glslUnavailableCodes, index))
        return OpFlag::Unavailable;
    const OperationFacts& facts = operationFacts(code);
    uint32_t flags = 0;
    for (uint32_t k = 0; k < facts.sources; ++k)
        flags |= OpFlag::ReadsOperand0 << k;
    if (facts.definesValue)
        flags |= OpFlag::DefinesValue;
    if (code == OpCode::Store || code == OpCode::BreakIfNonZero || code == OpCode::LoopBegin ||
        code == OpCode::LoopEnd)
        flags |= OpFlag::SideEffect;
    if (glslListed(glslFoldedCodes, index))
        flags |= OpFlag::NoCode;
    if (glslListed(glslCommutativeCodes, index))
        flags |= OpFlag::Commutative;
    return flags;
}

} // namespace Dyx::Linker::Detail::DynCl
